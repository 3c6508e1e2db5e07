#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "commandes/aiguillage.h"
#include "commun/identite.h"
#include "coquille/boite_aux_lettres.h"
#include "telecommande/lanceur.h"
#include "telecommande/ordres.h"
#include "telecommande/serveur.h"
#include "telecommande/telecommande.h"
#include "plateforme/bureau.h"

namespace ulma {

namespace {

std::mutex g_etat_mutex;
std::string g_etat;  // under g_etat_mutex

std::string lire_chemin_executable() {
  char tampon[4096];
  const ssize_t n = ::readlink("/proc/self/exe", tampon, sizeof tampon);
  return n > 0 && static_cast<std::size_t>(n) < sizeof tampon ? std::string(tampon, static_cast<std::size_t>(n)) : std::string();
}

// Read once: the state report comes every 150 ms while a track plays, and the path of
// the running executable does not change.
const std::string& chemin_executable() {
  static const std::string chemin = lire_chemin_executable();
  return chemin;
}

// The port: 48777, or ULMA_TELECOMMANDE_PORT when the environment sets one (the tests
// give each program its own).
std::uint16_t port_telecommande() {
  if (const char* v = std::getenv("ULMA_TELECOMMANDE_PORT"); v != nullptr) {
    std::uint16_t p = 0;
    const std::string_view t(v);
    const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), p);
    if (ec == std::errc{} && fin == t.data() + t.size() && p != 0) return p;
  }
  return kPortTelecommande;
}

// Started once per process; a port already taken leaves the process without a server.
void demarrer_serveur_telecommande(BoiteAuxLettres& boite) {
  static std::once_flag une_fois;
  std::call_once(une_fois, [&] {
    OptionsServeur o;
    o.port = port_telecommande();
    o.etat = etat_page;
    o.executable = chemin_executable();
    // Lives until the process ends (never stopped, so no exit-time join).
    [[maybe_unused]] static ServeurTelecommande* serveur = ServeurTelecommande::lancer(boite, std::move(o)).release();
  });
}

Reponse telecommande_sync(Appel& appel) {
  return avec(appel.args().texte("etat"), [&](std::string& etat) {
    if (identite_officielle(appel.application())) installer_lanceur_une_fois(chemin_executable());
    demarrer_serveur_telecommande(appel.boite());
    bureau_etat(etat);
    remplacer_etat_page(std::move(etat));
    return repondre_json(appel.boite().prendre_messages());
  });
}

constexpr LigneCommande kLignes[] = {
    {"telecommande_sync", Mode::Immediat, telecommande_sync},
};
static_assert(lignes_conformes(kLignes), "the remote control's rows name commands of the table with their modes");

}  // namespace

std::string etat_page() {
  std::lock_guard v(g_etat_mutex);
  return g_etat;
}

void remplacer_etat_page(std::string etat) {
  std::lock_guard v(g_etat_mutex);
  g_etat = std::move(etat);
}

std::span<const LigneCommande> commandes_telecommande() { return kLignes; }

}  // namespace ulma
