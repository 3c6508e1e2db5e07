// The remote-control server: HTTP/1.1 on 127.0.0.1, one request per connection, the
// page's mailbox as the only way to the player. One thread ("ulma-telecommande") serves
// every connection at once from one poll loop, so a slow or silent peer never holds up
// another; each connection has a bounded time from its accept, and only the user who
// runs the program is served (another user's connection is closed unanswered).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ulma {

class BoiteAuxLettres;

struct OptionsServeur {
  std::uint16_t port = 48777;  // 0: any free port (tests)
  std::chrono::milliseconds delai{2000};  // per connection, from its accept
  std::size_t connexions_max = 128;       // beyond, the oldest connection is dropped
  // The page's last state (may be called on the server thread at any time).
  std::function<std::string()> etat;
  std::string executable;
};

class ServeurTelecommande {
 public:
  // Binds and starts the thread; nothing when the port cannot be bound.
  static std::unique_ptr<ServeurTelecommande> lancer(BoiteAuxLettres& boite, OptionsServeur options);
  ~ServeurTelecommande();  // stops the thread and closes every connection
  std::uint16_t port() const;

  struct Etat;

 private:
  explicit ServeurTelecommande(std::unique_ptr<Etat> e);
  std::unique_ptr<Etat> etat_;
};

// Pending orders beyond which an accepted order is refused (503) rather than queued.
inline constexpr std::size_t kOrdresEnAttenteMax = 32;

}  // namespace ulma
