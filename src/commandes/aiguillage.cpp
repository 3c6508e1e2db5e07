/*
 * Matches a command name against the fixed table and runs the body installed for it, in the mode
 * the table sets. Installation fills an array of bodies indexed like the table; dispatch finds the
 * index through a lookup grouped by name length, then runs the body in place or hands a closure
 * owning the request and its reply to a task or the blocking pool. Bodies and environment must be
 * in place before the first dispatch, since these globals are read without a lock.
 */
#include "commandes/aiguillage.h"

#include <algorithm>
#include <array>
#include <future>
#include <mutex>
#include <vector>

#include "commandes/execution.h"
#include "commun/erreur_fatale.h"

namespace ulma {

namespace {


constexpr std::size_t kLongueurMin = 6;
constexpr std::size_t kLongueurMax = 26;

// Indices of the table ordered by name length, and for each length its range there.
struct Index {
  // Table positions are held in one byte, so the table must stay below 256 entries. `debut` has
  // one slot past the longest length, so that debut[l + 1] exists for l = 26 too.
  std::array<std::uint8_t, kTableCommandes.size()> ordre{};
  std::array<std::uint8_t, kLongueurMax + 2> debut{};
};

// Makes one pass over the table per length. With two names of 6 bytes and three of 7, debut[6] =
// 0, debut[7] = 2 and debut[8] = 5, so the 7-byte names sit in ordre[2] to ordre[4].
constexpr Index construire_index() {
  Index ix{};
  std::size_t k = 0;
  for (std::size_t l = 0; l <= kLongueurMax; ++l) {
    ix.debut[l] = static_cast<std::uint8_t>(k);
    for (std::size_t i = 0; i < kTableCommandes.size(); ++i) {
      if (kTableCommandes[i].nom.size() == l) ix.ordre[k++] = static_cast<std::uint8_t>(i);
    }
  }
  ix.debut[kLongueurMax + 1] = static_cast<std::uint8_t>(k);
  return ix;
}

constexpr Index kIndex = construire_index();

constexpr bool table_valide() {
  for (const auto& e : kTableCommandes) {
    if (e.nom.size() < kLongueurMin || e.nom.size() > kLongueurMax) return false;
  }
  // A count wrapped by the one-byte cast makes this closing bound differ from the table size.
  return kIndex.debut[kLongueurMax + 1] == kTableCommandes.size();
}
static_assert(table_valide(), "every command name is 6 to 26 bytes long");

// Registered bodies, by table index. Written at start-up only, read-only afterwards.
std::array<FonctionCommande, kTableCommandes.size()> g_corps{};

struct CommandeEssai {
  std::string nom;
  Mode mode;
  FonctionCommande corps;
};
std::vector<CommandeEssai> g_essais;  // start-up only, read-only afterwards

Environnement g_env;  // start-up only, read-only afterwards

// An immediate body answers on the caller's thread before this returns. Otherwise the closure owns
// the request, and `Appel` is built inside it because it keeps a reference to the request it is
// given.
void executer(Mode mode, FonctionCommande corps, Requete&& requete, Repondeur repondre) {
  if (mode == Mode::Immediat) {
    Appel appel(requete, g_env);
    repondre(corps(appel));
    return;
  }
  auto travail = [corps, requete = std::move(requete), repondre = std::move(repondre)]() mutable {
    Appel appel(requete, g_env);
    repondre(corps(appel));
  };
  if (mode == Mode::Tache) {
    lancer_tache(std::move(travail));
  } else {
    // Every mode but Immediat and Tache lands here, so a dialog body can wait in `sur_ui` without
    // holding the user-interface thread.
    lancer_bloquant(std::move(travail));
  }
}

}  // namespace

std::span<const EntreeCommande> table_commandes() { return kTableCommandes; }

std::optional<std::size_t> chercher_commande(std::string_view nom) {
  const std::size_t l = nom.size();
  // Must precede the loop: a longer name would read past the end of `debut`.
  if (l < kLongueurMin || l > kLongueurMax) return std::nullopt;
  for (std::size_t k = kIndex.debut[l]; k < kIndex.debut[l + 1]; ++k) {
    const std::size_t i = kIndex.ordre[k];
    if (kTableCommandes[i].nom == nom) return i;
  }
  return std::nullopt;
}

bool commande_immediate(std::string_view nom) {
  // A table name without a body gives false here and never falls through to the test commands.
  if (const auto i = chercher_commande(nom)) return g_corps[*i] != nullptr && kTableCommandes[*i].mode == Mode::Immediat;
  if (!g_env.essais) return false;
  return std::any_of(g_essais.begin(), g_essais.end(),
                     [nom](const CommandeEssai& e) { return e.nom == nom && e.mode == Mode::Immediat; });
}

namespace {

// Test-only: `n` bytes (at most 16 MiB), byte i = (i * 7 + 3) mod 256.
Reponse essai_octets(Appel& appel) {
  return avec(appel.args().u32("n"), [](std::uint32_t n) {
    const std::uint32_t taille = std::min<std::uint32_t>(n, 16u << 20);
    Octets o(taille);
    for (std::uint32_t i = 0; i < taille; ++i) o[i] = static_cast<std::uint8_t>(i * 7u + 3u);
    return Reponse::binaire(std::move(o));
  });
}

}  // namespace

void installer_commandes(std::initializer_list<std::span<const LigneCommande>> groupes) {
  for (const auto& lignes : groupes) {
    for (const LigneCommande& l : lignes) {
      const auto i = chercher_commande(l.nom);
      if (!i) echec_interne("commande hors de la table : " + std::string(l.nom));
      if (kTableCommandes[*i].mode != l.mode) echec_interne("mode autre que celui de la table : " + std::string(l.nom));
      // The same body given again for a name is accepted; only a different one fails.
      if (g_corps[*i] != nullptr && g_corps[*i] != l.corps) echec_interne("deux corps pour " + std::string(l.nom));
      g_corps[*i] = l.corps;
    }
  }
  // Keeps a second installation from registering the test command twice.
  if (std::none_of(g_essais.begin(), g_essais.end(), [](const CommandeEssai& e) { return e.nom == "essai_octets"; })) {
    enregistrer_commande_essai("essai_octets", Mode::Bloquant, essai_octets);
  }
}

void enregistrer_commande_essai(std::string_view nom, Mode mode, FonctionCommande corps) {
  g_essais.push_back({std::string(nom), mode, corps});
}

// Each `Appel` refers to this object rather than copying it, so replacing it while a command runs
// would change it under that command.
void installer_environnement(Environnement env) { g_env = std::move(env); }
const Environnement& environnement() { return g_env; }

Moteur& Appel::moteur() const {
  if (env_.moteur == nullptr) echec_interne("aucun moteur enregistré");
  return *env_.moteur;
}

const Configuration& Appel::application() const {
  if (env_.configuration == nullptr) echec_interne("aucune configuration enregistrée");
  return *env_.configuration;
}

BoiteAuxLettres& Appel::boite() const {
  if (env_.boite == nullptr) echec_interne("aucune boîte aux lettres enregistrée");
  return *env_.boite;
}

CacheMetadonnees& Appel::metadonnees() const {
  if (env_.metadonnees == nullptr) echec_interne("aucun cache de métadonnées enregistré");
  return *env_.metadonnees;
}

// `f` is captured by reference, which holds because this call does not return before the closure
// has run or been destroyed.
Resultat<bool> Appel::sur_ui(std::function<void()> f) const {
  // The one-shot channel: its sending end lives in the posted closure, so a closure
  // destroyed without running closes it and the wait below ends.
  auto envoi = std::make_shared<std::promise<void>>();
  // Taken before `envoi` is moved into the closure. The promise is shared because std::function
  // needs a copyable closure and a promise cannot be copied.
  auto reception = envoi->get_future();
  const bool pris = env_.poster_ui && env_.poster_ui([&f, envoi = std::move(envoi)] {
    f();
    envoi->set_value();
  });
  if (!pris) return erreur("L'interface ne prend plus de travail : la fenêtre est fermée.");
  try {
    // Throws std::future_error when the promise is destroyed without a value, which is how a
    // dropped closure is noticed.
    reception.get();
    return true;
  } catch (const std::future_error&) {
    return false;  // dropped without running
  }
}

// The request is moved from only once a body is found, so on false the caller's object still holds
// its name.
bool aiguiller_commande(Requete&& requete, Repondeur repondre) {
  if (const auto i = chercher_commande(requete.nom)) {
    const FonctionCommande corps = g_corps[*i];
    if (corps == nullptr) return false;  // a command whose body this build lacks
    executer(kTableCommandes[*i].mode, corps, std::move(requete), std::move(repondre));
    return true;
  }
  if (g_env.essais) {
    for (const auto& e : g_essais) {
      if (e.nom == requete.nom) {
        executer(e.mode, e.corps, std::move(requete), std::move(repondre));
        return true;
      }
    }
  }
  return false;
}

std::string texte_commande_inconnue(std::string_view nom) {
  std::string t = "Command ";
  t.append(nom).append(" not found");
  return t;
}

}  // namespace ulma
