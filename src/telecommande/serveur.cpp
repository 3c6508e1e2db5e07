/*
 * A small HTTP server for the loopback address, run by one thread around poll. Each accepted
 * connection is read until its request can be answered, sent the answer, then drained until the
 * peer closes, all within one deadline. The request's meaning is left to
 * traiter_requete_telecommande; this code posts the resulting message to the mailbox, or answers
 * 503 when the mailbox does not take it. lancer opens the sockets before starting the thread, and
 * the destructor wakes and joins it before closing them.
 */
#include "telecommande/serveur.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <thread>
#include <vector>

#include "coquille/boite_aux_lettres.h"
#include "plateforme/fils.h"
#include "plateforme/pair_local.h"
#include "telecommande/ordres.h"

namespace ulma {

namespace {

using Horloge = std::chrono::steady_clock;

constexpr std::size_t kTeteMax = 8192;  // bytes read before the request is taken as it stands
constexpr std::string_view kCorpsPlein = R"({"erreur":"trop d'ordres en attente"})";

// The two flags give the stage: both false while reading, `repond` alone while sending, both true
// while draining.
struct Connexion {
  int fd = -1;
  // Set once at acceptance and not extended by traffic, so a slow peer cannot hold its place by
  // sending a byte now and then.
  Horloge::time_point echeance;
  std::string recu;     // while reading
  std::string reponse;  // once answered: what is left to send starts at `envoye`
  std::size_t envoye = 0;
  bool repond = false;
  bool vidange = false;  // answered in full: what the peer still sends is read and dropped until it closes
};

}  // namespace

// Lives on the heap at a fixed address, since the thread works through a plain pointer to it. The
// sockets, port and address are set before the thread starts and not changed while it runs, so
// they need no lock.
struct ServeurTelecommande::Etat {
  // Not owned: the mailbox must outlive the server.
  BoiteAuxLettres& boite;
  OptionsServeur options;
  int ecoute = -1;
  int reveil = -1;  // eventfd: the destructor's stop
  std::uint16_t port = 0;
  sockaddr_in locale{};
  std::thread fil;
  // Server thread only.
  std::list<Connexion> connexions;

  Etat(BoiteAuxLettres& b, OptionsServeur o) : boite(b), options(std::move(o)) {}

  // Erasing from a list leaves the other iterators valid, which the main loop relies on when it
  // closes one connection while holding iterators to the rest.
  void fermer(std::list<Connexion>::iterator c) {
    ::close(c->fd);
    connexions.erase(c);
  }

  // Accepts until the call fails, so a burst of connections is taken in one pass.
  void accepter() {
    for (;;) {
      sockaddr_in pair{};
      socklen_t n = sizeof pair;
      const int fd = ::accept4(ecoute, reinterpret_cast<sockaddr*>(&pair), &n, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;  // EAGAIN, or an accept error: ignored
      // Only the user who runs the program: the peer's socket is in the kernel's table
      // while it is connected; missing or another uid, the connection is closed unanswered.
      const auto uid = uid_pair_tcp(locale, pair);
      if (!uid || *uid != ::geteuid()) {
        ::close(fd);
        continue;
      }
      // New connections go to the back, so the front is the oldest; it gives up its place whatever
      // stage it has reached.
      if (connexions.size() >= options.connexions_max) fermer(connexions.begin());
      connexions.push_back({fd, Horloge::now() + options.delai, {}, {}, 0, false});
    }
  }

  void repondre(Connexion& c) {
    // The context only views this string, so it must last through the call below. The callback
    // runs on the server thread.
    const std::string e = options.etat ? options.etat() : std::string();
    auto r = traiter_requete_telecommande(c.recu, {e, options.executable});
    // The success answer is already prepared at this point; it is replaced so that the client is
    // not told "ok" for an order that was not posted.
    if (r.message && !boite.poster_si_moins_de(kOrdresEnAttenteMax, *r.message)) {
      r = {503, std::string(kCorpsPlein), std::nullopt};
    }
    c.reponse = ecrire_reponse_http(r);
    c.recu.clear();
    c.recu.shrink_to_fit();
    c.repond = true;
  }

  // False: the connection is done (answered in full, or failed).
  bool lire(Connexion& c) {
    char tampon[1024];
    for (;;) {
      const ssize_t n = ::recv(c.fd, tampon, sizeof tampon, 0);
      // Nothing more to read for now, or a signal: the connection is kept and poll will report it
      // again. Other errors end it.
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      // The peer has finished sending: what came is answered as it stands. Even an empty request
      // gets an answer, a 403 for want of headers.
      if (n == 0) {
        repondre(c);
        return ecrire(c);
      }
      c.recu.append(tampon, static_cast<std::size_t>(n));
      // Searched in the whole buffer, not the last piece, because the blank line may be split
      // between two reads. A body is not waited for, as the orders take their parameters from the
      // query.
      if (c.recu.find("\r\n\r\n") != std::string::npos || c.recu.size() > kTeteMax) {
        repondre(c);
        return ecrire(c);
      }
    }
  }

  bool ecrire(Connexion& c) {
    while (c.envoye < c.reponse.size()) {
      // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
      // which by default ends the program. A partial send advances `envoye`, and the rest leaves
      // on a later turn.
      const ssize_t n = ::send(c.fd, c.reponse.data() + c.envoye, c.reponse.size() - c.envoye, MSG_NOSIGNAL);
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      c.envoye += static_cast<std::size_t>(n);
    }
    // Closing with unread bytes (a body) would reset the connection and could lose the
    // answer at the peer: its end is awaited, within the connection's time.
    ::shutdown(c.fd, SHUT_WR);
    c.vidange = true;
    return true;
  }

  // True while the peer may still send; false once it has closed or failed. A peer that never
  // closes is cut off by the deadline.
  bool vider(Connexion& c) {
    char tampon[1024];
    for (;;) {
      const ssize_t n = ::recv(c.fd, tampon, sizeof tampon, 0);
      if (n == 0) return false;
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
  }

  // Each turn closes expired connections, rebuilds the poll list, waits, serves what is ready and
  // only then accepts.
  void boucle() {
    std::vector<pollfd> fds;
    std::vector<std::list<Connexion>::iterator> quoi;
    for (;;) {
      const auto maintenant = Horloge::now();
      for (auto c = connexions.begin(); c != connexions.end();) {
        // Taken before the possible closing, which destroys `c`.
        auto suivante = std::next(c);
        if (c->echeance <= maintenant) fermer(c);  // its time is up: closed without an answer
        c = suivante;
      }
      // The two fixed entries come first, so connection i is found at fds[i + 2].
      fds.assign({{reveil, POLLIN, 0}, {ecoute, POLLIN, 0}});
      quoi.clear();
      auto proche = Horloge::time_point::max();
      for (auto c = connexions.begin(); c != connexions.end(); ++c) {
        // Write readiness is asked for only while sending: an idle socket is nearly always
        // writable, and poll would return at once, over and over.
        fds.push_back({c->fd, static_cast<short>(c->repond && !c->vidange ? POLLOUT : POLLIN), 0});
        quoi.push_back(c);
        proche = std::min(proche, c->echeance);
      }
      int attente = -1;
      if (proche != Horloge::time_point::max()) {
        // Rounded up: with 0.4 ms left, rounding down would give a wait of 0 and a busy loop until
        // the deadline.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(proche - maintenant).count();
        // The cap keeps the value within an int; for a later deadline the loop merely wakes early
        // and computes again.
        attente = static_cast<int>(std::clamp<long long>(ms, 0, 60000));
      }
      if (::poll(fds.data(), fds.size(), attente) < 0 && errno != EINTR) return;
      // The event is never read, so it stays pending: a stop written while the thread was busy is
      // seen at the next poll.
      if (fds[0].revents != 0) return;
      for (std::size_t i = 0; i < quoi.size(); ++i) {
        const short ev = fds[i + 2].revents;
        if (ev == 0) continue;
        Connexion& c = *quoi[i];
        // A hang-up ends the connection while sending. In the other two stages recv is called even
        // then, since it returns the bytes still waiting before reporting the end.
        const bool garder = c.vidange ? vider(c)
                            : c.repond ? (ev & (POLLERR | POLLHUP)) == 0 && ecrire(c)
                                       : lire(c);
        if (!garder) fermer(quoi[i]);
      }
      // Last on purpose: accepting may close the oldest connection, whose iterator is still in
      // `quoi` during the loop above.
      if (fds[1].revents != 0) accepter();
    }
  }
};

// Returns null when a socket step or the eventfd fails, with what was opened closed again. The
// thread starts last, once everything it reads is in place.
std::unique_ptr<ServeurTelecommande> ServeurTelecommande::lancer(BoiteAuxLettres& boite, OptionsServeur options) {
  auto e = std::make_unique<Etat>(boite, std::move(options));
  e->ecoute = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (e->ecoute < 0) return nullptr;
  const int un = 1;
  ::setsockopt(e->ecoute, SOL_SOCKET, SO_REUSEADDR, &un, sizeof un);
  e->locale.sin_family = AF_INET;
  e->locale.sin_port = htons(e->options.port);
  e->locale.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof e->locale;
  // getsockname replaces the requested address with the real one, which matters when port 0 lets
  // the system choose; port() and the check of the peer's user both use it.
  if (::bind(e->ecoute, reinterpret_cast<sockaddr*>(&e->locale), sizeof e->locale) != 0 ||
      ::listen(e->ecoute, 128) != 0 ||
      ::getsockname(e->ecoute, reinterpret_cast<sockaddr*>(&e->locale), &n) != 0) {
    ::close(e->ecoute);
    return nullptr;
  }
  e->port = ntohs(e->locale.sin_port);
  e->reveil = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (e->reveil < 0) {
    ::close(e->ecoute);
    return nullptr;
  }
  // Still valid after the move below, which transfers ownership without moving the object.
  Etat* p = e.get();
  e->fil = lancer_fil_nomme("ulma-telecommande", [p] { p->boucle(); });
  return std::unique_ptr<ServeurTelecommande>(new ServeurTelecommande(std::move(e)));
}

ServeurTelecommande::ServeurTelecommande(std::unique_ptr<Etat> e) : etat_(std::move(e)) {}

// The order matters: wake the thread, wait for its end, then close. The connections belong to the
// thread until join returns, and a descriptor closed earlier could still be in its poll list.
ServeurTelecommande::~ServeurTelecommande() {
  const std::uint64_t un = 1;
  [[maybe_unused]] const auto n = ::write(etat_->reveil, &un, sizeof un);
  if (etat_->fil.joinable()) etat_->fil.join();
  for (auto& c : etat_->connexions) ::close(c.fd);
  ::close(etat_->ecoute);
  ::close(etat_->reveil);
}

std::uint16_t ServeurTelecommande::port() const { return etat_->port; }

}  // namespace ulma
