// Why this server is our own and not cpp-httplib (which the remote control could have
// shared): httplib reads the Range header itself before any handler runs, answering 416
// to values our rules serve whole (a malformed or reversed range is the whole file here),
// and slices the ranges itself, so the rules of `servir_fichier_protocole` could not
// stand; and its workers each wait on their connection, so a few slow or silent clients
// would hold every worker. Here connections wait in one poll loop, which also reads their
// request heads, and a worker is held only while an answer is sent.
#include "coquille/serveur_fichiers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "commun/texte.h"
#include "coquille/protocole.h"
#include "plateforme/fils.h"

namespace ulma {

namespace {

constexpr std::size_t kTravailleurs = 8;
constexpr std::size_t kFileMax = 64;               // accepted connections waiting for a worker
constexpr std::size_t kEntetesMax = 16 * 1024;     // request line and headers
constexpr int kDelaiTeteSecondes = 5;    // a request head must arrive whole within this, once begun,
                                         // and a new connection must have sent one by then
constexpr int kDelaiEnvoiSecondes = 10;  // a client that takes nothing for that long is dropped
constexpr int kInactiviteSecondes = 15;  // an idle keep-alive connection is closed after this
constexpr std::size_t kConnexionsMax = 256;
// Workers that may serve requests without this run's token at once: the others stay free
// for the page's.
constexpr std::size_t kTravailleursEtrangers = kTravailleurs / 2;
constexpr int kRequetesParConnexion = 200;

const char* raison(int statut) {
  switch (statut) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    default: return "Internal Server Error";
  }
}

bool envoyer_tout(int s, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t k = ::send(s, p, n, MSG_NOSIGNAL);
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

// Takes one request head (up to the blank line) out of what has arrived, which holds a
// whole head or more than the cap. 0: ok, else the status of the refusal.
int prendre_tete(std::string& tampon, RequeteHttp& r) {
  const auto fin = fin_tete_http(tampon);
  if (!fin || *fin > kEntetesMax) return 431;
  auto lue = analyser_tete_http(std::string_view(tampon).substr(0, *fin - 4));
  tampon.erase(0, *fin);
  if (!lue) return 400;
  r = std::move(*lue);
  return 0;
}

// A whole head has arrived, or more bytes than a head may have.
bool tete_prete(const std::string& tampon) { return fin_tete_http(tampon) || tampon.size() > kEntetesMax; }

bool repondre(int s, const ReponseHttp& rep, bool tete_seule, bool fermer) {
  std::string t = "HTTP/1.1 " + std::to_string(rep.statut) + " " + raison(rep.statut) + "\r\n";
  for (const auto& [k, v] : rep.entetes) t += k + ": " + v + "\r\n";
  t += "Content-Length: " + std::to_string(rep.fd >= 0 ? rep.longueur : 0) + "\r\n";
  t += "Cache-Control: no-store\r\n";
  if (fermer) t += "Connection: close\r\n";
  t += "\r\n";
  if (!envoyer_tout(s, t.data(), t.size())) return false;
  if (tete_seule || rep.fd < 0) return true;
  off_t position = static_cast<off_t>(rep.debut);
  std::uint64_t reste = rep.longueur;
  while (reste > 0) {
    const std::size_t bloc = static_cast<std::size_t>(std::min<std::uint64_t>(reste, 1u << 20));
    const ssize_t n = ::sendfile(s, rep.fd, &position, bloc);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // the file shrank or the client left: the connection ends short
    reste -= static_cast<std::uint64_t>(n);
  }
  return true;
}

struct Connexion {
  int fd = -1;
  std::string tampon;  // bytes read past the last request head
  int requetes = 0;
  bool page = false;   // its last request carried this run's token
  // Closed at this time: the head begun (or the first one, for a new connection) has not
  // arrived whole, or the connection has stayed idle since its last answer.
  std::chrono::steady_clock::time_point limite;
};

// Serves the requests a connection has ready. True: keep it (back to the idle set).
bool servir_connexion(Connexion& c, const ReglagesProtocole& reglages) {
  do {
    RequeteHttp r;
    const int lu = prendre_tete(c.tampon, r);
    if (lu > 0) {
      ReponseHttp rep;
      rep.statut = lu;
      repondre(c.fd, rep, false, true);
      return false;
    }
    // A request body is never used; one announced is refused rather than left in the way.
    const auto longueur = r.entete("Content-Length");
    if ((longueur && *longueur != "0") || r.entete("Transfer-Encoding")) {
      ReponseHttp rep;
      rep.statut = 400;
      repondre(c.fd, rep, false, true);
      return false;
    }
    ++c.requetes;
    const auto connexion = r.entete("Connection");
    const bool fermer = (connexion && egal_sans_casse_ascii(*connexion, "close")) || c.requetes >= kRequetesParConnexion;
    const ReponseHttp rep = servir_fichier_protocole(r, reglages);
    if (!repondre(c.fd, rep, r.methode == "HEAD", fermer) || fermer) return false;
  } while (tete_prete(c.tampon));  // pipelined requests already read
  return true;
}

// Whether the head that has arrived asks for one of this run's files: its target begins
// with the token.
bool de_la_page(const std::string& tampon, const std::string& jeton) {
  const auto ligne = std::string_view(tampon).substr(0, tampon.find('\r'));
  const auto espace = ligne.find(' ');
  if (espace == std::string_view::npos) return false;
  const auto cible = ligne.substr(espace + 1);
  return cible.size() > jeton.size() + 1 && cible[0] == '/' && cible.substr(1, jeton.size()) == jeton &&
         cible[jeton.size() + 1] == '/';
}

// Reads what a readable connection has sent, without waiting, at most past the head cap.
// False: the connection is over (closed by the client, or an error).
bool lire_disponible(Connexion& c, std::chrono::steady_clock::time_point maintenant) {
  while (c.tampon.size() <= kEntetesMax) {
    char morceau[4096];
    const ssize_t n = ::recv(c.fd, morceau, sizeof morceau, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0) return false;
    if (c.tampon.empty()) c.limite = maintenant + std::chrono::seconds(kDelaiTeteSecondes);
    c.tampon.append(morceau, static_cast<std::size_t>(n));
  }
  return true;
}

// Connections wait for their next request in one poll loop, never in a worker, and the
// loop reads their heads: a silent or slow client holds no worker, and a worker holds a
// connection only while its answer is sent. The page's requests go before the others'.
struct Serveur {
  int ecoute = -1;
  int reveil[2] = {-1, -1};  // workers hand connections back through this pipe
  ReglagesProtocole reglages;

  std::mutex mutex;  // guards prets_page, prets, etrangers and retours
  std::condition_variable attente;
  std::deque<Connexion> prets_page;  // a head of the page's arrived, waiting for a worker
  std::deque<Connexion> prets;       // another head arrived, waiting for a worker
  std::size_t etrangers = 0;         // workers serving one of `prets` now
  std::vector<Connexion> retours;    // served, back to the idle set
};

void travailleur(Serveur& sv) {
  // A client that leaves while its file is sent makes `sendfile` fail with EPIPE, whose
  // signal would end the process: blocked in this thread, it stays pending, harmless.
  sigset_t tuyau;
  sigemptyset(&tuyau);
  sigaddset(&tuyau, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &tuyau, nullptr);
  for (;;) {
    Connexion c;
    bool etranger = false;
    {
      std::unique_lock v(sv.mutex);
      sv.attente.wait(v, [&] {
        return !sv.prets_page.empty() || (!sv.prets.empty() && sv.etrangers < kTravailleursEtrangers);
      });
      etranger = sv.prets_page.empty();
      auto& file = etranger ? sv.prets : sv.prets_page;
      c = std::move(file.front());
      file.pop_front();
      if (etranger) ++sv.etrangers;
    }
    const bool garder = servir_connexion(c, sv.reglages);
    if (etranger) {
      std::lock_guard v(sv.mutex);
      --sv.etrangers;
    }
    if (etranger) sv.attente.notify_one();
    if (!garder) {
      ::close(c.fd);
      continue;
    }
    c.limite = std::chrono::steady_clock::now() + std::chrono::seconds(kInactiviteSecondes);
    {
      std::lock_guard v(sv.mutex);
      sv.retours.push_back(std::move(c));
    }
    const char octet = 1;
    [[maybe_unused]] auto n = ::write(sv.reveil[1], &octet, 1);
  }
}

void veilleur(Serveur& sv) {
  std::vector<Connexion> inactives;
  std::vector<pollfd> p;
  for (;;) {
    p.clear();
    p.push_back({sv.ecoute, POLLIN, 0});
    p.push_back({sv.reveil[0], POLLIN, 0});
    for (const auto& c : inactives) p.push_back({c.fd, POLLIN, 0});
    auto maintenant = std::chrono::steady_clock::now();
    int delai = -1;
    for (const auto& c : inactives) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(c.limite - maintenant).count();
      delai = delai < 0 ? static_cast<int>(std::max<long long>(ms, 0)) : std::min(delai, static_cast<int>(std::max<long long>(ms, 0)));
    }
    if (::poll(p.data(), p.size(), delai) < 0 && errno != EINTR) return;
    maintenant = std::chrono::steady_clock::now();

    std::vector<Connexion> vers_travailleurs;
    std::vector<Connexion> restent;
    for (std::size_t i = 0; i < inactives.size(); ++i) {
      Connexion& c = inactives[i];
      if (p[i + 2].revents != 0 && !lire_disponible(c, maintenant)) {
        ::close(c.fd);
      } else if (tete_prete(c.tampon)) {
        c.page = de_la_page(c.tampon, sv.reglages.jeton);
        vers_travailleurs.push_back(std::move(c));
      } else if (c.limite <= maintenant) {
        ::close(c.fd);
      } else {
        restent.push_back(std::move(c));
      }
    }
    inactives = std::move(restent);

    if (p[1].revents & POLLIN) {
      char vidange[64];
      while (::read(sv.reveil[0], vidange, sizeof vidange) > 0) {
      }
      std::lock_guard v(sv.mutex);
      for (auto& c : sv.retours) inactives.push_back(std::move(c));
      sv.retours.clear();
    }
    if (p[0].revents & POLLIN) {
      for (;;) {
        const int s = ::accept4(sv.ecoute, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (s < 0) break;
        // Served with blocking sends; heads are read without waiting, in this loop.
        ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) & ~O_NONBLOCK);
        timeval envoi{kDelaiEnvoiSecondes, 0};
        ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &envoi, sizeof envoi);
        if (inactives.size() >= kConnexionsMax) {
          // Full: the connection waiting longest that is not the page's makes room.
          auto plus_vieille = inactives.end();
          for (auto it = inactives.begin(); it != inactives.end(); ++it) {
            if (!it->page && (plus_vieille == inactives.end() || it->limite < plus_vieille->limite)) plus_vieille = it;
          }
          if (plus_vieille == inactives.end()) {
            ::close(s);
            continue;
          }
          ::close(plus_vieille->fd);
          inactives.erase(plus_vieille);
        }
        Connexion c;
        c.fd = s;
        c.limite = maintenant + std::chrono::seconds(kDelaiTeteSecondes);
        inactives.push_back(std::move(c));
      }
    }
    if (!vers_travailleurs.empty()) {
      std::unique_lock v(sv.mutex);
      for (auto& c : vers_travailleurs) {
        auto& file = c.page ? sv.prets_page : sv.prets;
        if (file.size() >= kFileMax) {
          ::close(c.fd);
          continue;
        }
        file.push_back(std::move(c));
      }
      v.unlock();
      sv.attente.notify_all();
    }
  }
}

Resultat<std::string> demarrer() {
  // Lives as long as the process, never destroyed: its workers wait on it until the end.
  static Serveur& sv = *new Serveur;
  sv.ecoute = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sv.ecoute < 0) return erreur(std::strerror(errno));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t l = sizeof a;
  if (::bind(sv.ecoute, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(sv.ecoute, 64) != 0 ||
      ::getsockname(sv.ecoute, reinterpret_cast<sockaddr*>(&a), &l) != 0) {
    const std::string e = std::strerror(errno);
    ::close(sv.ecoute);
    sv.ecoute = -1;
    return erreur(e);
  }
  const int port = ntohs(a.sin_port);
  sv.reglages.jeton = jeton_aleatoire();
  sv.reglages.hote = "127.0.0.1:" + std::to_string(port);
  if (::pipe2(sv.reveil, O_CLOEXEC | O_NONBLOCK) != 0) {
    const std::string e = std::strerror(errno);
    ::close(sv.ecoute);
    sv.ecoute = -1;
    return erreur(e);
  }
  ::fcntl(sv.ecoute, F_SETFL, ::fcntl(sv.ecoute, F_GETFL) | O_NONBLOCK);
  for (std::size_t i = 0; i < kTravailleurs; ++i) lancer_fil_nomme("ulma-fichiers", [] { travailleur(sv); }).detach();
  lancer_fil_nomme("ulma-fichiers-ve", [] { veilleur(sv); }).detach();
  return "http://" + sv.reglages.hote + "/" + sv.reglages.jeton;
}

}  // namespace

std::string jeton_aleatoire() {
  unsigned char o[16];
  std::size_t lu = 0;
  while (lu < sizeof o) {
    const ssize_t n = ::getrandom(o + lu, sizeof o - lu, 0);
    if (n > 0) lu += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string t;
  for (unsigned char c : o) {
    t.push_back(kHex[c >> 4]);
    t.push_back(kHex[c & 15]);
  }
  return t;
}

Resultat<std::string> demarrer_serveur_fichiers() {
  static const Resultat<std::string> base = demarrer();
  return base;
}

}  // namespace ulma
