// The command socket's server on plain sockets: one thread takes connections, one thread
// per connection reads its handshake and its requests, and an answer is written by the
// thread that has it (a worker, the user-interface thread, the reader), with no hop to a
// server loop; a connection's writer thread takes over only the answers that find the
// connection busy, or that the user-interface thread cannot write without waiting.
#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "coquille/pont_socket.h"
#include "coquille/serveur_fichiers.h"
#include "coquille/tete_http.h"
#include "plateforme/coquille.h"
#include "plateforme/pair_local.h"
#include "plateforme/pont_socket.h"

namespace ulma {

namespace {

// Larger than any JSON arguments the page sends; raw bodies go through the scheme.
constexpr std::uint64_t kMessageMax = 64u << 20;
constexpr std::size_t kTeteMax = 16 << 10;          // of an opening handshake
constexpr unsigned kConnexionsMax = 16;             // at once; the page keeps one
constexpr int kDelaiPoigneeS = 10;                  // for the whole handshake to arrive
constexpr int kDelaiEcritureS = 30;                 // without progress, before giving up the connection
constexpr int kTamponLocal = 8 << 20;               // bytes in flight to the web process's client
constexpr std::uint16_t kFermetureNormale = 1000;
constexpr std::uint16_t kFermeturePolitique = 1008;
constexpr std::uint16_t kFermetureTropGrand = 1009;
constexpr std::uint16_t kFermetureProtocole = 1002;

struct Serveur {
  ParametresPontSocket p;
  std::string jeton;
  std::atomic<unsigned> connexions{0};
  // Requests handed to the user-interface thread and not handed over yet: while there
  // are any, later ones follow them there, so that commands start in the page's order.
  std::atomic<unsigned> vers_ui{0};
};

Serveur* g_serveur = nullptr;  // set once before any connection; lives as long as the process

bool sur_le_fil_ui() { return g_main_context_is_owner(g_main_context_default()); }

// One answer on its way: a text frame, maybe then a binary one, written from `fait` on.
struct Envoi {
  EnteteTrame tete_texte;
  std::string texte;
  EnteteTrame tete_binaire;
  std::optional<Octets> binaire;
  std::size_t fait = 0;  // bytes of the four pieces already written
};

Envoi preparer(CodeTrame code, std::string texte, std::optional<Octets> binaire) {
  Envoi e;
  // A text frame must be UTF-8, or the page's end fails the connection: invalid bytes
  // (a file name in an error text) become U+FFFD, as the scheme's text() would read them.
  if (code == CodeTrame::Texte && !g_utf8_validate_len(texte.data(), texte.size(), nullptr)) {
    gchar* valide = g_utf8_make_valid(texte.data(), static_cast<gssize>(texte.size()));
    texte = valide;
    g_free(valide);
  }
  e.tete_texte = entete_trame(code, texte.size());
  e.texte = std::move(texte);
  if (binaire) {
    e.tete_binaire = entete_trame(CodeTrame::Binaire, binaire->size());
    e.binaire = std::move(binaire);
  }
  return e;
}

enum class Ecrit { Tout, Attente, Echec };

// Writes what is left of `e`; `sans_attendre` stops where the socket would block.
Ecrit ecrire(int fd, Envoi& e, bool sans_attendre) {
  for (;;) {
    iovec morceaux[4];
    int n = 0;
    std::size_t saut = e.fait;
    auto ajouter = [&](const void* p, std::size_t t) {
      if (saut >= t) {
        saut -= t;
        return;
      }
      morceaux[n++] = {const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(p)) + saut, t - saut};
      saut = 0;
    };
    ajouter(e.tete_texte.octets.data(), e.tete_texte.taille);
    ajouter(e.texte.data(), e.texte.size());
    if (e.binaire) {
      ajouter(e.tete_binaire.octets.data(), e.tete_binaire.taille);
      ajouter(e.binaire->data(), e.binaire->size());
    }
    if (n == 0) return Ecrit::Tout;
    msghdr m{};
    m.msg_iov = morceaux;
    m.msg_iovlen = static_cast<std::size_t>(n);
    const ssize_t w = ::sendmsg(fd, &m, MSG_NOSIGNAL | (sans_attendre ? MSG_DONTWAIT : 0));
    if (w > 0) {
      e.fait += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && sans_attendre) return Ecrit::Attente;
    return Ecrit::Echec;  // the peer went, or made no progress for kDelaiEcritureS
  }
}

// A connection after its handshake. The descriptor is closed with the last reference,
// so that no late answer ever writes to a descriptor number reused meanwhile.
class Connexion {
 public:
  explicit Connexion(int fd) : fd_(fd) {}
  ~Connexion() {
    {
      std::lock_guard v(mutex_);
      fin_ecrivain_ = true;
    }
    cv_.notify_all();
    if (ecrivain_.joinable()) {
      if (ecrivain_.get_id() == std::this_thread::get_id()) {
        ecrivain_.detach();
      } else {
        ecrivain_.join();
      }
    }
    ::close(fd_);
  }
  Connexion(const Connexion&) = delete;
  Connexion& operator=(const Connexion&) = delete;

  int fd() const { return fd_; }

  // From any thread; frames go out whole and in the order their senders got here.
  void envoyer(Envoi e) {
    const bool ui = sur_le_fil_ui();
    {
      std::unique_lock v(mutex_);
      if (ferme_) return;
      if (occupe_ || !file_.empty()) {
        file_.push_back(std::move(e));
        reveiller_ecrivain(v);
        return;
      }
      occupe_ = true;
    }
    // The user-interface thread never waits on the page's end: what it cannot write at
    // once goes to the writer thread.
    const Ecrit r = ecrire(fd_, e, ui);
    std::unique_lock v(mutex_);
    occupe_ = false;
    if (r == Ecrit::Echec) {
      fermer_sous_verrou();
      return;
    }
    if (r == Ecrit::Attente) file_.push_front(std::move(e));
    if (!file_.empty()) reveiller_ecrivain(v);
  }

  // A control frame from the reader (close, pong).
  void controle(CodeTrame code, std::string corps) { envoyer(preparer(code, std::move(corps), std::nullopt)); }

  // Ends the connection both ways: the reader's read returns, later answers are dropped.
  void fermer() {
    std::lock_guard v(mutex_);
    fermer_sous_verrou();
  }

 private:
  void fermer_sous_verrou() {
    if (ferme_) return;
    ferme_ = true;
    file_.clear();
    ::shutdown(fd_, SHUT_RDWR);
    cv_.notify_all();
  }

  void reveiller_ecrivain(std::unique_lock<std::mutex>&) {
    if (!ecrivain_.joinable()) ecrivain_ = std::thread([this] { ecrivain(); });
    cv_.notify_all();
  }

  void ecrivain() {
    pthread_setname_np(pthread_self(), "ulma-socket-e");
    std::unique_lock v(mutex_);
    for (;;) {
      cv_.wait(v, [&] { return fin_ecrivain_ || (!ferme_ && !occupe_ && !file_.empty()); });
      if (fin_ecrivain_) return;
      Envoi e = std::move(file_.front());
      file_.pop_front();
      occupe_ = true;
      v.unlock();
      const Ecrit r = ecrire(fd_, e, false);
      v.lock();
      occupe_ = false;
      if (r != Ecrit::Tout) fermer_sous_verrou();
      cv_.notify_all();
    }
  }

  const int fd_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Envoi> file_;  // under mutex_
  bool occupe_ = false;     // under mutex_: a thread is writing
  bool ferme_ = false;      // under mutex_
  bool fin_ecrivain_ = false;
  std::thread ecrivain_;  // started at the first answer that finds the connection busy
};

// Buffered reads of one descriptor.
class Lecteur {
 public:
  explicit Lecteur(int fd) : fd_(fd) {}
  // At least `n` bytes in view(), or false at the end of the connection.
  bool avoir(std::size_t n) {
    while (fin_ - debut_ < n) {
      if (debut_ > 0) {
        std::memmove(tampon_.data(), tampon_.data() + debut_, fin_ - debut_);
        fin_ -= debut_;
        debut_ = 0;
      }
      if (tampon_.size() - fin_ < (16 << 10)) tampon_.resize(std::max<std::size_t>(tampon_.size() * 2, 64 << 10));
      const ssize_t r = ::recv(fd_, tampon_.data() + fin_, tampon_.size() - fin_, 0);
      if (r > 0) {
        fin_ += static_cast<std::size_t>(r);
      } else if (r < 0 && errno == EINTR) {
        continue;
      } else {
        return false;
      }
    }
    return true;
  }
  // More bytes, whatever their number; false at the end.
  bool plus() { return avoir(fin_ - debut_ + 1); }
  std::span<std::uint8_t> vue() { return {tampon_.data() + debut_, fin_ - debut_}; }
  void consommer(std::size_t n) { debut_ += n; }
  // Moves the buffer's bytes to `dest` (up to `n`), for a payload larger than what is buffered.
  std::size_t prendre(std::uint8_t* dest, std::size_t n) {
    const std::size_t t = std::min(n, fin_ - debut_);
    std::memcpy(dest, tampon_.data() + debut_, t);
    debut_ += t;
    return t;
  }
  // Reads `n` bytes straight to `dest` after the buffered ones.
  bool lire_direct(std::uint8_t* dest, std::size_t n) {
    std::size_t t = prendre(dest, n);
    while (t < n) {
      const ssize_t r = ::recv(fd_, dest + t, n - t, 0);
      if (r > 0) {
        t += static_cast<std::size_t>(r);
      } else if (!(r < 0 && errno == EINTR)) {
        return false;
      }
    }
    return true;
  }

 private:
  int fd_;
  std::vector<std::uint8_t> tampon_;
  std::size_t debut_ = 0;
  std::size_t fin_ = 0;
};

void ecrire_reponse_http(int fd, const std::string& r) {
  Envoi e;
  e.texte = r;
  (void)ecrire(fd, e, false);
}

std::string refus_http(unsigned statut, std::string_view texte) {
  const char* raison = statut == 403 ? "Forbidden" : statut == 400 ? "Bad Request" : "Error";
  std::string r = "HTTP/1.1 " + std::to_string(statut) + ' ' + raison +
                  "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(texte.size()) +
                  "\r\nConnection: close\r\n\r\n";
  r.append(texte);
  return r;
}

// The handshake's answer key: base64 of the SHA-1 of the page's key and the protocol's GUID.
std::string cle_acceptation(std::string_view cle) {
  std::string s(cle);
  s += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  guint8 empreinte[20];
  gsize taille = sizeof empreinte;
  GChecksum* c = g_checksum_new(G_CHECKSUM_SHA1);
  g_checksum_update(c, reinterpret_cast<const guchar*>(s.data()), static_cast<gssize>(s.size()));
  g_checksum_get_digest(c, empreinte, &taille);
  g_checksum_free(c);
  gchar* b = g_base64_encode(empreinte, taille);
  std::string r = b;
  g_free(b);
  return r;
}

bool contient_mot(std::string_view liste, std::string_view mot) {
  std::size_t i = 0;
  while (i <= liste.size()) {
    std::size_t j = liste.find(',', i);
    if (j == std::string_view::npos) j = liste.size();
    std::string_view m = liste.substr(i, j - i);
    while (!m.empty() && (m.front() == ' ' || m.front() == '\t')) m.remove_prefix(1);
    while (!m.empty() && (m.back() == ' ' || m.back() == '\t')) m.remove_suffix(1);
    if (g_ascii_strncasecmp(m.data(), mot.data(), mot.size()) == 0 && m.size() == mot.size()) return true;
    i = j + 1;
  }
  return false;
}

// The opening handshake: the token, the page's origin and the peer's user, then the
// upgrade. False when the connection was refused (the answer is written).
bool accueillir(int fd, Lecteur& l) {
  std::optional<std::size_t> fin;
  while (!(fin = fin_tete_http({reinterpret_cast<const char*>(l.vue().data()), l.vue().size()}))) {
    if (l.vue().size() > kTeteMax || !l.plus()) return false;
  }
  const std::string tete(reinterpret_cast<const char*>(l.vue().data()), *fin - 4);
  l.consommer(*fin);
  const auto r = analyser_tete_http(tete);
  const auto cle = r ? r->entete("Sec-WebSocket-Key") : std::nullopt;
  const auto version = r ? r->entete("Sec-WebSocket-Version") : std::nullopt;
  const auto montee = r ? r->entete("Upgrade") : std::nullopt;
  if (!r || r->methode != "GET" || !cle || cle->empty() || !version || *version != "13" || !montee ||
      !contient_mot(*montee, "websocket")) {
    ecrire_reponse_http(fd, refus_http(400, "Requête invalide."));
    return false;
  }
  PoigneeSocket p;
  p.chemin = r->cible;
  p.origine = r->entete("Origin");
  sockaddr_storage famille{};
  socklen_t tf = sizeof famille;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&famille), &tf) == 0 && famille.ss_family == AF_UNIX) {
    ucred pair{};
    socklen_t tp = sizeof pair;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &pair, &tp) == 0) p.uid_pair = static_cast<unsigned>(pair.uid);
  } else {
    sockaddr_in locale{};
    sockaddr_in pair{};
    socklen_t tl = sizeof locale;
    socklen_t tp = sizeof pair;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&locale), &tl) == 0 &&
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&pair), &tp) == 0 && locale.sin_family == AF_INET &&
        pair.sin_family == AF_INET) {
      if (const auto uid = uid_pair_tcp(locale, pair)) p.uid_pair = static_cast<unsigned>(*uid);
    }
  }
  if (const auto refus = accueillir_socket(p, g_serveur->jeton, static_cast<unsigned>(::geteuid()))) {
    ecrire_reponse_http(fd, refus_http(refus->statut, refus->texte));
    return false;
  }
  // No extension is agreed: answers are audio and peaks, which compressing would only slow.
  ecrire_reponse_http(fd, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Accept: " +
                              cle_acceptation(*cle) + "\r\n\r\n");
  return true;
}

std::string corps_fermeture(std::uint16_t code) {
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// One request: handed over at once on this thread, or on the user-interface thread.
void traiter(const std::shared_ptr<Connexion>& c, std::string&& trame) {
  Serveur& s = *g_serveur;
  const auto m = lire_message_socket(trame);
  if (!m) {
    // The page sends only request frames: anything else ends the connection (the page
    // then goes back to the scheme).
    c->controle(CodeTrame::Fermeture, corps_fermeture(kFermeturePolitique));
    c->fermer();
    return;
  }
  EnvoiSocket envoi = [c](std::string t, std::optional<Octets> b) {
    c->envoyer(preparer(CodeTrame::Texte, std::move(t), std::move(b)));
  };
  if (s.vers_ui.load() == 0 && !(s.p.sur_ui && s.p.sur_ui(m->nom))) {
    traiter_message_socket(trame, s.p.fenetre, s.p.commandes, std::move(envoi));
    return;
  }
  ++s.vers_ui;
  auto repli = envoi;
  const std::uint64_t id = m->id;
  const bool pris = poster_sur_ui([trame = std::move(trame), envoi = std::move(envoi)]() mutable {
    traiter_message_socket(trame, g_serveur->p.fenetre, g_serveur->p.commandes, std::move(envoi));
    --g_serveur->vers_ui;
  });
  if (!pris) {
    --s.vers_ui;
    repli(std::to_string(id) + " e\nL'interface ne prend plus de travail : la fenêtre est fermée.", std::nullopt);
  }
}

// The frames of one connection until it ends.
void lire_trames(const std::shared_ptr<Connexion>& c, Lecteur& l) {
  std::string message;  // the fragments of a text message so far
  bool en_cours = false;
  for (;;) {
    TeteTrame t;
    for (;;) {
      const auto v = l.vue();
      const auto lu = lire_tete_trame(v);
      if (const auto* tt = std::get_if<TeteTrame>(&lu)) {
        t = *tt;
        break;
      }
      if (std::get<DefautTrame>(lu) == DefautTrame::Invalide) {
        c->controle(CodeTrame::Fermeture, corps_fermeture(kFermetureProtocole));
        return;
      }
      if (!l.plus()) return;
    }
    l.consommer(t.taille);
    const bool donnees = t.code == CodeTrame::Texte || t.code == CodeTrame::Binaire || t.code == CodeTrame::Suite;
    if (donnees && message.size() + t.longueur > kMessageMax) {
      c->controle(CodeTrame::Fermeture, corps_fermeture(kFermetureTropGrand));
      return;
    }
    if ((t.code == CodeTrame::Suite) != en_cours && donnees) {
      c->controle(CodeTrame::Fermeture, corps_fermeture(kFermetureProtocole));
      return;
    }
    std::string charge(static_cast<std::size_t>(t.longueur), '\0');
    if (!l.lire_direct(reinterpret_cast<std::uint8_t*>(charge.data()), charge.size())) return;
    demasquer({reinterpret_cast<std::uint8_t*>(charge.data()), charge.size()}, t.masque);
    switch (t.code) {
      case CodeTrame::Ping: c->controle(CodeTrame::Pong, std::move(charge)); continue;
      case CodeTrame::Pong: continue;
      case CodeTrame::Fermeture:
        c->controle(CodeTrame::Fermeture, corps_fermeture(kFermetureNormale));
        return;
      case CodeTrame::Binaire:
        c->controle(CodeTrame::Fermeture, corps_fermeture(kFermeturePolitique));
        return;
      case CodeTrame::Texte:
      case CodeTrame::Suite: break;
    }
    if (!t.fin) {
      message += charge;
      en_cours = true;
      continue;
    }
    if (en_cours) {
      message += charge;
      charge = std::move(message);
      message.clear();
      en_cours = false;
    }
    traiter(c, std::move(charge));
  }
}

void servir(int fd) {
  pthread_setname_np(pthread_self(), "ulma-socket-l");
  const int un = 1;
  // Requests and answers are single frames, each awaited: nothing to gain from holding
  // the tail of one back for the acknowledgement of the one before (TCP only: the
  // option fails on the unix socket, which never holds bytes back).
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
  // On the unix socket a large answer goes out in as few wake-ups of the web process as
  // the kernel allows (its own limit when this process may not raise it past the usual).
  sockaddr_storage famille{};
  socklen_t tf = sizeof famille;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&famille), &tf) == 0 && famille.ss_family == AF_UNIX) {
    const int tampon = kTamponLocal;
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &tampon, sizeof tampon) != 0) {
      ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &tampon, sizeof tampon);
    }
  }
  const timeval poignee{kDelaiPoigneeS, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &poignee, sizeof poignee);
  const timeval ecriture{kDelaiEcritureS, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &ecriture, sizeof ecriture);
  Lecteur l(fd);
  if (!accueillir(fd, l)) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    return;
  }
  const timeval sans_fin{0, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &sans_fin, sizeof sans_fin);
  auto c = std::make_shared<Connexion>(fd);
  lire_trames(c, l);
  c->fermer();
}

// Takes connections on `ecoute` until the process ends, each served by a thread of its own.
void accepter(int ecoute) {
  std::thread([ecoute] {
    pthread_setname_np(pthread_self(), "ulma-socket");
    for (;;) {
      const int fd = ::accept4(ecoute, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE || errno == ENOBUFS ||
            errno == ENOMEM) {
          if (errno != EINTR && errno != ECONNABORTED) ::usleep(100000);
          continue;
        }
        return;
      }
      if (g_serveur->connexions.fetch_add(1) >= kConnexionsMax) {
        --g_serveur->connexions;
        ::close(fd);
        continue;
      }
      std::thread([fd] {
        servir(fd);
        --g_serveur->connexions;
      }).detach();
    }
  }).detach();
}

// The abstract unix socket "ulma-pont-<pid>-<random>"'s listening descriptor and name, or
// nothing. Its name is no secret (the kernel lists it to every user): the token is.
std::optional<std::pair<int, std::string>> ecouter_local() {
  const int ecoute = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (ecoute < 0) return std::nullopt;
  const std::string nom = "ulma-pont-" + std::to_string(::getpid()) + "-" + jeton_aleatoire().substr(0, 16);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (nom.size() + 1 > sizeof a.sun_path) {
    ::close(ecoute);
    return std::nullopt;
  }
  std::memcpy(a.sun_path + 1, nom.data(), nom.size());
  const auto t = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + nom.size());
  if (::bind(ecoute, reinterpret_cast<sockaddr*>(&a), t) != 0 || ::listen(ecoute, 16) != 0) {
    ::close(ecoute);
    return std::nullopt;
  }
  return std::make_pair(ecoute, nom);
}

}  // namespace

Resultat<AdressesPontSocket> demarrer_pont_socket(ParametresPontSocket p) {
  if (g_serveur != nullptr) return erreur("Serveur déjà démarré.");
  const int ecoute = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (ecoute < 0) return erreur(std::string("socket : ") + std::strerror(errno));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t t = sizeof a;
  if (::bind(ecoute, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(ecoute, 16) != 0 ||
      ::getsockname(ecoute, reinterpret_cast<sockaddr*>(&a), &t) != 0) {
    std::string texte = std::string("écoute impossible : ") + std::strerror(errno);
    ::close(ecoute);
    return erreur(std::move(texte));
  }
  auto* sv = new Serveur;
  sv->p = std::move(p);
  sv->jeton = jeton_aleatoire();
  g_serveur = sv;
  accepter(ecoute);
  AdressesPontSocket r;
  r.web = "ws://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/" + sv->jeton;
  r.jeton = sv->jeton;
  if (auto local = ecouter_local()) {
    accepter(local->first);
    r.local = std::move(local->second);
  }
  return r;
}

}  // namespace ulma
