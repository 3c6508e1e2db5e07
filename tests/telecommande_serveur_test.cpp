// The remote-control server over real loopback sockets: answers, the mailbox's bound,
// slow and silent peers, another user's connections, and a long run of requests; the
// desktop launcher written once by the first sync.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "coquille/boite_aux_lettres.h"
#include "outils_pilote.h"
#include "outils_sanitiseurs.h"
#include "plateforme/pair_local.h"
#include "telecommande/lanceur.h"
#include "telecommande/serveur.h"

namespace ulma {
namespace {
namespace telecommande_serveur_test {

using namespace std::chrono_literals;
using Liste = std::vector<std::string>;

int connecter(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Everything the server sends until it closes (at most `delai`).
std::string lire_tout(int fd, std::chrono::milliseconds delai = 10s) {
  std::string r;
  const auto fin = std::chrono::steady_clock::now() + delai;
  for (;;) {
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (reste.count() <= 0 || ::poll(&p, 1, static_cast<int>(reste.count())) <= 0) break;
    char t[4096];
    const ssize_t n = ::recv(fd, t, sizeof t, 0);
    if (n <= 0) break;
    r.append(t, static_cast<std::size_t>(n));
  }
  return r;
}

std::string demander(std::uint16_t port, std::string_view cible, std::string_view methode = "GET") {
  const int fd = connecter(port);
  if (fd < 0) return "connect failed";
  const std::string r = std::string(methode) + " " + std::string(cible) +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Ulma: 1\r\n\r\n";
  ::send(fd, r.data(), r.size(), MSG_NOSIGNAL);
  std::string reponse = lire_tout(fd);
  ::close(fd);
  return reponse;
}

struct Banc {
  BoiteAuxLettres boite;
  std::unique_ptr<ServeurTelecommande> serveur;
  explicit Banc(OptionsServeur o = {}) {
    o.port = 0;
    if (!o.etat) o.etat = [] { return std::string(R"({"pret":true,"lecture":false})"); };
    serveur = ServeurTelecommande::lancer(boite, std::move(o));
  }
  std::uint16_t port() const { return serveur->port(); }
};

TEST(ServeurTelecommande, RepondEtPosteLOrdre) {
  Banc b;
  ASSERT_TRUE(b.serveur);
  const auto r = demander(b.port(), "/aller?pct=50.0");
  EXPECT_TRUE(r.starts_with("HTTP/1.1 200 OK\r\n")) << r;
  EXPECT_TRUE(r.ends_with("\r\n\r\n{\"ok\":true}")) << r;
  EXPECT_EQ(b.boite.prendre_messages(), Liste{"t:aller:50"});
  EXPECT_TRUE(demander(b.port(), "/etat").ends_with(R"({"pret":true,"lecture":false})"));
  // A body after the head is not read, and the answer still arrives whole.
  const int fd = connecter(b.port());
  const std::string avec_corps = "POST /pause HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Ulma: 1\r\nContent-Length: 5000\r\n\r\n" +
                                 std::string(5000, 'x');
  ::send(fd, avec_corps.data(), avec_corps.size(), MSG_NOSIGNAL);
  EXPECT_TRUE(lire_tout(fd).ends_with("{\"ok\":true}"));
  ::close(fd);
  EXPECT_EQ(b.boite.prendre_messages(), Liste{"pause"});
}

TEST(ServeurTelecommande, FilePleineRepondUneErreur) {
  Banc b;
  for (std::size_t i = 0; i < kOrdresEnAttenteMax; ++i) {
    EXPECT_TRUE(demander(b.port(), "/suivant").starts_with("HTTP/1.1 200 ")) << i;
  }
  const auto r = demander(b.port(), "/suivant");
  EXPECT_TRUE(r.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << r;
  EXPECT_EQ(b.boite.prendre_messages().size(), kOrdresEnAttenteMax);
  EXPECT_TRUE(demander(b.port(), "/suivant").starts_with("HTTP/1.1 200 "));
}

TEST(ServeurTelecommande, PairsLentsOuMuetsNeBloquentPersonne) {
  OptionsServeur o;
  o.delai = 1500ms;
  Banc b(o);
  // 200 connections that send half a request and then nothing.
  std::vector<int> lents;
  for (int i = 0; i < 200; ++i) {
    const int fd = connecter(b.port());
    ASSERT_GE(fd, 0);
    ::send(fd, "GET /lec", 8, MSG_NOSIGNAL);
    lents.push_back(fd);
  }
  const auto debut = std::chrono::steady_clock::now();
  const auto r = demander(b.port(), "/lecture");
  EXPECT_TRUE(r.starts_with("HTTP/1.1 200 ")) << r;
  // Answered without waiting for any slow peer's time to run out.
  EXPECT_LT(std::chrono::steady_clock::now() - debut, o.delai);
  // A silent peer is closed unanswered once its time is up.
  EXPECT_EQ(lire_tout(lents.back(), 10s), "");
  for (int fd : lents) ::close(fd);
  EXPECT_EQ(b.boite.prendre_messages(), Liste{"lecture"});
}

long rss_ko() {
  std::ifstream f("/proc/self/status");
  std::string l;
  while (std::getline(f, l)) {
    if (l.starts_with("VmRSS:")) return std::stol(l.substr(6));
  }
  return -1;
}

TEST(ServeurTelecommande, DixMilleRequetesLaissentLaMemoireStable) {
  Banc b;
  for (int i = 0; i < 200; ++i) demander(b.port(), "/info");
  const long avant = rss_ko();
  for (int i = 0; i < 10000; ++i) {
    const auto r = demander(b.port(), i % 2 == 0 ? "/info" : "/muet");
    ASSERT_TRUE(r.starts_with("HTTP/1.1 200 ")) << i << r;
    if (i % 16 == 0) b.boite.prendre_messages();
  }
  EXPECT_TRUE(demander(b.port(), "/etat").starts_with("HTTP/1.1 200 "));
  // The address sanitizer keeps freed blocks aside (its quarantine), so the resident size
  // says nothing there; its leak check covers that build.
  // Loose: a leak of one request's buffers each time would be tens of megabytes.
  if (!essais::kSousSanitiseur) EXPECT_LT(rss_ko() - avant, 4096) << "kB";
}

TEST(ServeurTelecommande, UnAutreUtilisateurEstRefuse) {
  if (::geteuid() != 0) GTEST_SKIP() << "a connection from another uid needs root to start curl as that user";
  Banc b;
  const std::string url = "http://127.0.0.1:" + std::to_string(b.port()) + "/lecture";
  const auto curl = [&](bool autre) {
    const pid_t p = ::fork();
    if (p == 0) {
      const int nul = ::open("/dev/null", O_WRONLY);
      ::dup2(nul, 1);
      ::dup2(nul, 2);
      if (autre) {
        ::execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "curl", "-sf", "-m", "5",
                 "-H", "X-Ulma: 1", url.c_str(), static_cast<char*>(nullptr));
      } else {
        ::execlp("curl", "curl", "-sf", "-m", "5", "-H", "X-Ulma: 1", url.c_str(), static_cast<char*>(nullptr));
      }
      ::_exit(127);
    }
    int statut = 0;
    ::waitpid(p, &statut, 0);
    return WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
  };
  EXPECT_NE(curl(true), 0);
  EXPECT_TRUE(b.boite.prendre_messages().empty());
  EXPECT_EQ(curl(false), 0);
  EXPECT_EQ(b.boite.prendre_messages(), Liste{"lecture"});
}

sockaddr_in adresse(const char* ip, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

TEST(PairLocal, UidDuPairDeNotreConnexion) {
  // Our own connection to ourselves is found with our uid.
  const int ec = ::socket(AF_INET, SOCK_STREAM, 0);
  auto l = adresse("127.0.0.1", 0);
  ASSERT_EQ(::bind(ec, reinterpret_cast<sockaddr*>(&l), sizeof l), 0);
  socklen_t n = sizeof l;
  ::getsockname(ec, reinterpret_cast<sockaddr*>(&l), &n);
  ::listen(ec, 1);
  const int c = connecter(ntohs(l.sin_port));
  sockaddr_in p{};
  n = sizeof p;
  const int a = ::accept(ec, reinterpret_cast<sockaddr*>(&p), &n);
  EXPECT_EQ(uid_pair_tcp(l, p), ::geteuid());
  // A peer port that no socket has: not found.
  sockaddr_in autre = p;
  autre.sin_port = htons(static_cast<std::uint16_t>(ntohs(p.sin_port) ^ 1));
  EXPECT_EQ(uid_pair_tcp(l, autre), std::nullopt);
  ::close(a);
  ::close(c);
  ::close(ec);
}

namespace fs = std::filesystem;

std::string lire(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

fs::path dossier_temporaire() {
  std::string modele = "/tmp/ulma-lanceur-XXXXXX";
  return ::mkdtemp(modele.data());
}

TEST(Lanceur, LigneExecDuChemin) {
  struct Cas {
    std::string_view executable;
    std::optional<std::string_view> exec;
  };
  const Cas cas[] = {
      {"/usr/bin/ulma", R"(Exec="/usr/bin/ulma" %F)"},
      {"/opt/mon ulma/ulma", R"(Exec="/opt/mon ulma/ulma" %F)"},
      // Reserved inside quotes, then the backslash of the value doubled; "%" is not a field code.
      {R"(/o/a"b`c$d\e%f/ulma)", R"(Exec="/o/a\\"b\\`c\\$d\\\\e%%f/ulma" %F)"},
      {"ulma", std::nullopt},
      {"", std::nullopt},
      {"/o/deux\nlignes/ulma", std::nullopt},
      {"/o/tab\tulée/ulma", std::nullopt},
  };
  for (const auto& c : cas) {
    const auto t = texte_lanceur(c.executable);
    ASSERT_EQ(t.has_value(), c.exec.has_value()) << c.executable;
    if (!t) continue;
    EXPECT_EQ(t->rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(t->find(std::string("\n") + std::string(*c.exec) + "\n"), std::string::npos) << *t;
  }
}

TEST(Lanceur, EcritUneFoisSansJamaisRemplacer) {
  const fs::path d = dossier_temporaire();
  const fs::path apps = d / "share" / "applications";
  const fs::path entree = apps / "com.exemple.ulma.desktop";
  // A missing folder is made; the entry appears whole, with no temporary left beside it.
  EXPECT_EQ(installer_lanceur(apps.string(), "com.exemple.ulma", "/usr/bin/ulma"), EtatLanceur::Ecrit);
  EXPECT_EQ(lire(entree), *texte_lanceur("/usr/bin/ulma"));
  EXPECT_EQ(fs::status(entree).permissions() & fs::perms::all, fs::perms(0644));
  // A second run, or another program's path, leaves the entry as it is.
  EXPECT_EQ(installer_lanceur(apps.string(), "com.exemple.ulma", "/opt/ulma"), EtatLanceur::Present);
  EXPECT_EQ(lire(entree), *texte_lanceur("/usr/bin/ulma"));
  // The user's own entry, and even a dangling link of that name, are never replaced.
  { std::ofstream(apps / "com.exemple.autre.desktop") << "[Desktop Entry]\nName=Le mien\n"; }
  EXPECT_EQ(installer_lanceur(apps.string(), "com.exemple.autre", "/usr/bin/ulma"), EtatLanceur::Present);
  EXPECT_EQ(lire(apps / "com.exemple.autre.desktop"), "[Desktop Entry]\nName=Le mien\n");
  fs::create_symlink(d / "nulle-part", apps / "com.exemple.lien.desktop");
  EXPECT_EQ(installer_lanceur(apps.string(), "com.exemple.lien", "/usr/bin/ulma"), EtatLanceur::Present);
  EXPECT_FALSE(fs::exists(d / "nulle-part"));
  EXPECT_EQ(installer_lanceur(apps.string(), "com.exemple.refus", "relatif/ulma"), EtatLanceur::Refuse);
  EXPECT_FALSE(fs::exists(apps / "com.exemple.refus.desktop"));
  // A folder that cannot be written: a failure, nothing made.
  const fs::path ferme = d / "ferme";
  fs::create_directories(ferme);
  fs::permissions(ferme, fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() != 0) EXPECT_EQ(installer_lanceur(ferme.string(), "com.exemple.ulma", "/usr/bin/ulma"), EtatLanceur::Echec);
  fs::permissions(ferme, fs::perms::owner_all);
  std::vector<std::string> noms;
  for (const auto& e : fs::directory_iterator(apps)) noms.push_back(e.path().filename().string());
  std::sort(noms.begin(), noms.end());
  EXPECT_EQ(noms, (std::vector<std::string>{"com.exemple.autre.desktop", "com.exemple.lien.desktop", "com.exemple.ulma.desktop"}));
  fs::remove_all(d);
}

TEST(Lanceur, LaPremiereSynchroDuProgrammeLEcrit) {
  const fs::path d = dossier_temporaire();
  ::setenv("XDG_DATA_HOME", d.c_str(), 1);
  // A port of its own, so that this run's server meets no other.
  ::setenv("ULMA_TELECOMMANDE_PORT", std::to_string(20000 + ::getpid() % 20000).c_str(), 1);
  {
    essais::Pilote p;
    EXPECT_TRUE(p.appeler("telecommande_sync", {{"etat", "{}"}}).contains("ok"));
    EXPECT_TRUE(p.appeler("telecommande_sync", {{"etat", "{}"}}).contains("ok"));
  }
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("ULMA_TELECOMMANDE_PORT");
  const std::string t = lire(d / "applications" / "com.brisvanestudios.ulma.desktop");
  EXPECT_NE(t.find("Name=Ulma\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Exec=\"" ULMA_PILOTE "\" %F\n"), std::string::npos) << t;
  fs::remove_all(d);
}

}  // namespace telecommande_serveur_test
}  // namespace
}  // namespace ulma
