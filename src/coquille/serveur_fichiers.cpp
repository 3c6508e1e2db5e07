#include "coquille/serveur_fichiers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "coquille/protocole.h"
#include "plateforme/fils.h"

namespace ulma {

namespace {

constexpr std::size_t kTravailleurs = 8;
constexpr std::size_t kFileMax = 64;               // accepted connections waiting for a worker
constexpr std::size_t kEntetesMax = 16 * 1024;     // request line and headers
constexpr int kDelaiLectureSecondes = 10;          // a client that sends nothing for that long is dropped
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

// Reads one request head (up to the blank line). 0: ok, -1: connection over, else a status.
int lire_tete(int s, std::string& tampon, RequeteHttp& r) {
  for (;;) {
    const auto fin = tampon.find("\r\n\r\n");
    if (fin != std::string::npos && fin + 4 > kEntetesMax) return 431;  // whole head read past the cap at once
    if (fin != std::string::npos) {
      const std::string tete = tampon.substr(0, fin);
      tampon.erase(0, fin + 4);
      std::size_t pos = tete.find("\r\n");
      const std::string ligne = tete.substr(0, pos);
      const auto e1 = ligne.find(' ');
      const auto e2 = ligne.rfind(' ');
      if (e1 == std::string::npos || e2 == e1 || ligne.compare(e2 + 1, 7, "HTTP/1.") != 0) return 400;
      r.methode = ligne.substr(0, e1);
      r.cible = ligne.substr(e1 + 1, e2 - e1 - 1);
      r.entetes.clear();
      while (pos != std::string::npos) {
        const std::size_t debut = pos + 2;
        pos = tete.find("\r\n", debut);
        const std::string l = tete.substr(debut, pos == std::string::npos ? std::string::npos : pos - debut);
        const auto deux_points = l.find(':');
        if (deux_points == std::string::npos || deux_points == 0) return 400;
        std::string v = l.substr(deux_points + 1);
        const auto a = v.find_first_not_of(" \t");
        const auto b = v.find_last_not_of(" \t");
        v = a == std::string::npos ? std::string() : v.substr(a, b - a + 1);
        r.entetes.emplace_back(l.substr(0, deux_points), std::move(v));
      }
      return 0;
    }
    if (tampon.size() > kEntetesMax) return 431;
    char morceau[4096];
    const ssize_t n = ::recv(s, morceau, sizeof morceau, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    tampon.append(morceau, static_cast<std::size_t>(n));
  }
}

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

void servir_connexion(int s, const ReglagesProtocole& reglages) {
  timeval delai{kDelaiLectureSecondes, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
  ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &delai, sizeof delai);
  std::string tampon;
  for (int i = 0; i < kRequetesParConnexion; ++i) {
    RequeteHttp r;
    const int lu = lire_tete(s, tampon, r);
    if (lu < 0) break;
    if (lu > 0) {
      ReponseHttp rep;
      rep.statut = lu;
      repondre(s, rep, false, true);
      break;
    }
    // A request body is never used; one announced is refused rather than left in the way.
    if (const auto longueur = r.entete("Content-Length"); longueur && *longueur != "0") {
      ReponseHttp rep;
      rep.statut = 400;
      repondre(s, rep, false, true);
      break;
    }
    const auto connexion = r.entete("Connection");
    const bool fermer = (connexion && *connexion == "close") || i + 1 == kRequetesParConnexion;
    const ReponseHttp rep = servir_fichier_protocole(r, reglages);
    if (!repondre(s, rep, r.methode == "HEAD", fermer) || fermer) break;
  }
  ::close(s);
}

struct Serveur {
  int ecoute = -1;
  ReglagesProtocole reglages;
  std::mutex mutex;  // guards file
  std::condition_variable attente;
  std::deque<int> file;
};

void travailleur(Serveur& sv) {
  for (;;) {
    int s;
    {
      std::unique_lock v(sv.mutex);
      sv.attente.wait(v, [&] { return !sv.file.empty(); });
      s = sv.file.front();
      sv.file.pop_front();
    }
    servir_connexion(s, sv.reglages);
  }
}

void accepteur(Serveur& sv) {
  for (;;) {
    const int s = ::accept4(sv.ecoute, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) continue;
      return;
    }
    std::unique_lock v(sv.mutex);
    if (sv.file.size() >= kFileMax) {
      v.unlock();
      ::close(s);
      continue;
    }
    sv.file.push_back(s);
    v.unlock();
    sv.attente.notify_one();
  }
}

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
  for (std::size_t i = 0; i < kTravailleurs; ++i) lancer_fil_nomme("ulma-fichiers", [] { travailleur(sv); }).detach();
  lancer_fil_nomme("ulma-fichiers-ec", [] { accepteur(sv); }).detach();
  return "http://" + sv.reglages.hote + "/" + sv.reglages.jeton;
}

}  // namespace

Resultat<std::string> demarrer_serveur_fichiers() {
  static const Resultat<std::string> base = demarrer();
  return base;
}

}  // namespace ulma
