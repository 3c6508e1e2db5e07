// The loopback file server over real sockets: ranged answers, HEAD, keep-alive, the
// header cap, a stalled client beside a working one, and a huge file served in ranges
// without the process growing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "coquille/serveur_fichiers.h"

namespace ulma {
namespace {
namespace serveur_fichiers_test {

namespace fs = std::filesystem;

struct Reponse {
  int statut = 0;
  std::map<std::string, std::string> entetes;  // names in lower case
  std::string corps;
  std::uint64_t octets = 0;  // body bytes received (also when not kept)
};

class Client {
 public:
  explicit Client(int port) {
    s_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connecte_ = ::connect(s_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() { ::close(s_); }
  bool connecte() const { return connecte_; }

  bool envoyer(const std::string& t) {
    std::size_t n = 0;
    while (n < t.size()) {
      const ssize_t k = ::send(s_, t.data() + n, t.size() - n, MSG_NOSIGNAL);
      if (k <= 0) return false;
      n += static_cast<std::size_t>(k);
    }
    return true;
  }

  // Waits at most `ms` for bytes; false on time-out, end or error.
  bool recevoir(int ms) {
    pollfd p{s_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char b[65536];
    const ssize_t n = ::recv(s_, b, sizeof b, 0);
    if (n <= 0) return false;
    tampon_.append(b, static_cast<std::size_t>(n));
    return true;
  }

  // Whether the server has closed the connection (within `ms`).
  bool ferme(int ms) {
    pollfd p{s_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char b[1];
    return ::recv(s_, b, 1, MSG_PEEK) <= 0;
  }

  // One response; the body is kept up to `garder` bytes, the rest only counted.
  std::optional<Reponse> lire(bool tete_seule = false, std::size_t garder = 1 << 20, int ms = 15000) {
    while (tampon_.find("\r\n\r\n") == std::string::npos) {
      if (!recevoir(ms)) return std::nullopt;
    }
    const auto fin = tampon_.find("\r\n\r\n");
    const std::string tete = tampon_.substr(0, fin);
    tampon_.erase(0, fin + 4);
    Reponse r;
    r.statut = std::atoi(tete.substr(9, 3).c_str());
    std::size_t pos = tete.find("\r\n");
    while (pos != std::string::npos) {
      const std::size_t debut = pos + 2;
      pos = tete.find("\r\n", debut);
      const std::string l = tete.substr(debut, pos == std::string::npos ? std::string::npos : pos - debut);
      std::string nom = l.substr(0, l.find(':'));
      for (char& c : nom) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.entetes[nom] = l.substr(l.find(':') + 2);
    }
    if (tete_seule) return r;
    const std::uint64_t longueur = std::stoull(r.entetes.count("content-length") ? r.entetes["content-length"] : "0");
    while (r.octets < longueur) {
      if (tampon_.empty() && !recevoir(ms)) return std::nullopt;
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(tampon_.size(), longueur - r.octets));
      if (r.corps.size() < garder) r.corps.append(tampon_, 0, std::min(n, garder - r.corps.size()));
      tampon_.erase(0, n);
      r.octets += n;
    }
    return r;
  }

  std::size_t en_trop() const { return tampon_.size(); }

 private:
  int s_ = -1;
  bool connecte_ = false;
  std::string tampon_;
};

long rss_kio() {
  std::ifstream f("/proc/self/status");
  std::string l;
  while (std::getline(f, l)) {
    if (l.rfind("VmRSS:", 0) == 0) return std::atol(l.c_str() + 6);
  }
  return -1;
}

class ServeurFichiers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char modele[] = "/tmp/ulma-serveur-XXXXXX";
    racine = ::mkdtemp(modele);
    std::string contenu(1 << 20, '\0');
    for (std::size_t i = 0; i < contenu.size(); ++i) contenu[i] = static_cast<char>(i % 253);
    std::ofstream(racine / "un.wav", std::ios::binary) << contenu;
    auto b = demarrer_serveur_fichiers();
    ASSERT_TRUE(b.ok()) << b.erreur().message;
    base = *b;
    // "http://127.0.0.1:PORT/TOKEN"
    const auto deux_points = base.find(':', 7);
    const auto barre = base.find('/', deux_points);
    port = std::atoi(base.substr(deux_points + 1, barre - deux_points - 1).c_str());
    hote = base.substr(7, barre - 7);
    jeton = base.substr(barre + 1);
  }
  static void TearDownTestSuite() { fs::remove_all(racine); }

  static std::string requete(const std::string& methode, const fs::path& p, const std::string& plus = "") {
    return methode + " /" + jeton + p.string() + " HTTP/1.1\r\nHost: " + hote + "\r\n" + plus + "\r\n";
  }

  static inline fs::path racine;
  static inline std::string base, hote, jeton;
  static inline int port = 0;
};

TEST_F(ServeurFichiers, LaBaseEstLocaleAvecUnJetonDe128Bits) {
  EXPECT_EQ(base.rfind("http://127.0.0.1:", 0), 0u);
  ASSERT_EQ(jeton.size(), 32u);
  EXPECT_EQ(jeton.find_first_not_of("0123456789abcdef"), std::string::npos);
  auto encore = demarrer_serveur_fichiers();
  ASSERT_TRUE(encore.ok());
  EXPECT_EQ(*encore, base);
}

TEST_F(ServeurFichiers, PlageHeadEtDeuxRequetesSurUneConnexion) {
  Client c(port);
  ASSERT_TRUE(c.connecte());
  ASSERT_TRUE(c.envoyer(requete("GET", racine / "un.wav", "Range: bytes=1000-1999\r\nOrigin: ulma://localhost\r\n")));
  auto r = c.lire();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->statut, 206);
  EXPECT_EQ(r->entetes["content-range"], "bytes 1000-1999/1048576");
  EXPECT_EQ(r->entetes["content-length"], "1000");
  EXPECT_EQ(r->entetes["content-type"], "audio/wav");
  EXPECT_EQ(r->entetes["accept-ranges"], "bytes");
  EXPECT_EQ(r->entetes["access-control-allow-origin"], "ulma://localhost");
  ASSERT_EQ(r->corps.size(), 1000u);
  for (std::size_t i = 0; i < 1000; ++i) ASSERT_EQ(r->corps[i], static_cast<char>((1000 + i) % 253));

  // HEAD: the length of what GET would send, and no body (the next answer follows at once).
  ASSERT_TRUE(c.envoyer(requete("HEAD", racine / "un.wav")));
  r = c.lire(true);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->statut, 200);
  EXPECT_EQ(r->entetes["content-length"], "1048576");

  ASSERT_TRUE(c.envoyer(requete("GET", racine / "un.wav")));
  r = c.lire();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->statut, 200);
  EXPECT_EQ(r->octets, 1048576u);
  EXPECT_EQ(c.en_trop(), 0u);

  // Two requests sent together are answered in order.
  ASSERT_TRUE(c.envoyer(requete("GET", racine / "un.wav", "Range: bytes=0-9\r\n") +
                        requete("GET", racine / "absent.wav")));
  r = c.lire();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->statut, 206);
  EXPECT_EQ(r->corps.size(), 10u);
  r = c.lire();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->statut, 404);
  EXPECT_EQ(r->entetes["content-length"], "0");

  // Connection: close ends it after the answer.
  ASSERT_TRUE(c.envoyer(requete("GET", racine / "un.wav", "Range: bytes=0-0\r\nConnection: close\r\n")));
  r = c.lire();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->entetes["connection"], "close");
  EXPECT_TRUE(c.ferme(5000));
}

TEST_F(ServeurFichiers, RefusDesMauvaisDemandeurs) {
  const std::string c = "/" + jeton + (racine / "un.wav").string();
  struct Cas {
    std::string texte;
    int statut;
  };
  const Cas cas[] = {
      {"GET " + c + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n\r\n", 403},
      {"GET " + c + " HTTP/1.1\r\n\r\n", 403},
      {"GET /" + std::string(32, '0') + (racine / "un.wav").string() + " HTTP/1.1\r\nHost: " + hote + "\r\n\r\n", 403},
      {"GET " + c + " HTTP/1.1\r\nHost: " + hote + "\r\nOrigin: http://evil.example\r\n\r\n", 403},
      {"OPTIONS " + c + " HTTP/1.1\r\nHost: " + hote + "\r\nOrigin: ulma://localhost\r\n\r\n", 204},
      {"GET " + c + " HTTP/1.1\r\nHost: " + hote + "\r\nContent-Length: 3\r\n\r\nabc", 400},
      {"GARBAGE\r\n\r\n", 400},
      {"GET " + c + " HTTP/1.1\r\nHost: " + hote + "\r\nSans-deux-points\r\n\r\n", 400},
  };
  for (const auto& k : cas) {
    SCOPED_TRACE(k.texte);
    Client cl(port);
    ASSERT_TRUE(cl.envoyer(k.texte));
    auto r = cl.lire();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->statut, k.statut);
    EXPECT_EQ(r->entetes["access-control-allow-origin"], k.statut == 400 ? "" : "ulma://localhost");
  }
}

TEST_F(ServeurFichiers, EntetesTropGrands) {
  // Just under the cap is served; 20 KiB, sent at once or in pieces, and 1 MiB answer 431.
  {
    Client c(port);
    ASSERT_TRUE(c.envoyer(requete("GET", racine / "un.wav", "X-Remplissage: " + std::string(15 * 1024, 'a') + "\r\n" +
                                                                "Range: bytes=0-0\r\n")));
    auto r = c.lire();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->statut, 206);
  }
  // 17 KiB: the whole head fits in the reads that cross the cap, and is still too big.
  for (std::size_t taille : {std::size_t{17 * 1024}, std::size_t{20 * 1024}, std::size_t{1 << 20}}) {
    for (bool morceaux : {false, true}) {
      SCOPED_TRACE(std::to_string(taille) + (morceaux ? " in pieces" : " at once"));
      Client c(port);
      const std::string t = requete("GET", racine / "un.wav", "X-Remplissage: " + std::string(taille, 'a') + "\r\n");
      if (morceaux) {
        for (std::size_t i = 0; i < t.size(); i += 1000) {
          if (!c.envoyer(t.substr(i, 1000))) break;  // the server may stop reading
        }
      } else {
        c.envoyer(t);
      }
      auto r = c.lire();
      ASSERT_TRUE(r) << "no answer";
      EXPECT_EQ(r->statut, 431);
      EXPECT_TRUE(c.ferme(5000));
    }
  }
}

TEST_F(ServeurFichiers, UnClientQuiSArreteNeBloquePasLesAutres) {
  Client lent(port);
  ASSERT_TRUE(lent.envoyer("GET /" + jeton + (racine / "un.wav").string() + " HTTP/1.1\r\nHo"));
  // Idle connections that never sent anything, one less than the 8 workers with the slow one.
  std::vector<std::unique_ptr<Client>> muets;
  for (int i = 0; i < 6; ++i) muets.push_back(std::make_unique<Client>(port));
  Client rapide(port);
  ASSERT_TRUE(rapide.envoyer(requete("GET", racine / "un.wav", "Range: bytes=0-99\r\n")));
  auto r = rapide.lire(false, 1 << 20, 3000);
  ASSERT_TRUE(r) << "a stalled client held the server";
  EXPECT_EQ(r->statut, 206);
  // The slow one finishes its request later and is served too.
  ASSERT_TRUE(lent.envoyer("st: " + hote + "\r\nRange: bytes=0-9\r\n\r\n"));
  r = lent.lire(false, 1 << 20, 3000);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->statut, 206);
}

// Connections that send nothing wait in the poll loop, not in a worker: more silent
// clients than workers still leave room for the page's reads.
TEST_F(ServeurFichiers, DesConnexionsMuettesNOccupentPasLesTravailleurs) {
  std::vector<std::unique_ptr<Client>> muets;
  for (int i = 0; i < 12; ++i) muets.push_back(std::make_unique<Client>(port));
  Client rapide(port);
  ASSERT_TRUE(rapide.envoyer(requete("GET", racine / "un.wav", "Range: bytes=0-99\r\n")));
  auto r = rapide.lire(false, 1 << 20, 3000);
  ASSERT_TRUE(r) << "idle connections held every worker";
  EXPECT_EQ(r->statut, 206);
}

// Clients that send their heads one byte at a time, more of them than workers, and more
// silent connections than the server keeps: the page's reads are still answered at once.
TEST_F(ServeurFichiers, LesLentsEtLesMuetsNeRetardentPasLaPage) {
  const std::string tete = "GET /x HTTP/1.1\r\nHost: " + hote + "\r\n\r\n";
  std::vector<std::unique_ptr<Client>> lents;
  for (int i = 0; i < 20; ++i) {
    lents.push_back(std::make_unique<Client>(port));
    ASSERT_TRUE(lents.back()->envoyer(tete.substr(0, 1)));
  }
  // One more byte for every client every 300 ms, for at most 12 s, until the test ends.
  struct Goutte {
    std::atomic<bool> fin{false};
    std::thread fil;
    ~Goutte() {
      fin = true;
      fil.join();
    }
  } goutte;
  goutte.fil = std::thread([&] {
    for (std::size_t k = 1; k < tete.size() - 2 && k < 40 && !goutte.fin; ++k) {
      for (auto& l : lents) l->envoyer(tete.substr(k, 1));
      for (int i = 0; i < 30 && !goutte.fin; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    Client page(port);
    ASSERT_TRUE(page.envoyer(requete("GET", racine / "un.wav", "Range: bytes=0-99\r\n")));
    auto r = page.lire(false, 1 << 20, 3000);
    ASSERT_TRUE(r) << "slow clients held the server";
    EXPECT_EQ(r->statut, 206);
  }
  std::vector<std::unique_ptr<Client>> muets;
  for (int i = 0; i < 300; ++i) muets.push_back(std::make_unique<Client>(port));
  Client page(port);
  ASSERT_TRUE(page.envoyer(requete("GET", racine / "un.wav", "Range: bytes=0-99\r\n")));
  auto r = page.lire(false, 1 << 20, 3000);
  EXPECT_TRUE(r) << "silent connections kept the page's out";
}

// Clients that leave while their file is being sent (the page cancels a read at each
// seek): the server goes on, and so does the process.
TEST_F(ServeurFichiers, UnClientQuiPartPendantLEnvoi) {
  const fs::path gros = racine / "gros.wav";
  { std::ofstream(gros, std::ios::binary) << "RIFF"; }
  fs::resize_file(gros, 256ull << 20);
  for (int i = 0; i < 4; ++i) {
    Client c(port);
    ASSERT_TRUE(c.envoyer(requete("GET", gros, "Range: bytes=0-268435455\r\n")));
    ASSERT_TRUE(c.recevoir(3000));
  }
  Client c(port);
  ASSERT_TRUE(c.envoyer(requete("GET", racine / "un.wav", "Range: bytes=0-99\r\n")));
  auto r = c.lire(false, 1 << 20, 3000);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->statut, 206);
  fs::remove(gros);
}

TEST_F(ServeurFichiers, UnFichierCreuxDeDeuxGioServiEnPlagesSansGrossir) {
  const fs::path creux = racine / "creux.wav";
  { std::ofstream(creux, std::ios::binary) << "RIFF"; }
  fs::resize_file(creux, 2ull << 30);
  const long avant = rss_kio();
  ASSERT_GT(avant, 0);
  Client c(port);
  for (std::uint64_t debut : {0ull, 1ull << 30, (2ull << 30) - (2ull << 20)}) {
    const std::uint64_t fin = debut + (2ull << 20) - 1;
    ASSERT_TRUE(c.envoyer(requete("GET", creux, "Range: bytes=" + std::to_string(debut) + "-" + std::to_string(fin) + "\r\n")));
    auto r = c.lire(false, 4);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->statut, 206);
    EXPECT_EQ(r->entetes["content-range"],
              "bytes " + std::to_string(debut) + "-" + std::to_string(fin) + "/" + std::to_string(2ull << 30));
    EXPECT_EQ(r->octets, 2u << 20);
  }
  const long apres = rss_kio();
  EXPECT_LT(apres - avant, 4 * 1024) << "RSS grew from " << avant << " to " << apres << " KiB";
  fs::remove(creux);
}

}  // namespace serveur_fichiers_test
}  // namespace
}  // namespace ulma
