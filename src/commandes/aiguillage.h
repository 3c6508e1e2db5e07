// The dispatcher: the 74 names of `kTableCommandes` with their run mode; the bodies come
// as rows (name, mode, body) declared by each subsystem beside its bodies and checked
// against the table when compiled; `aiguiller_commande` matches a request by name
// (without allocating) and runs it at once, as a task, on the blocking pool or as a
// dialog. A name whose body is not installed is not taken.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

#include "commandes/arguments.h"
#include "commandes/requete.h"
#include "commandes/table_commandes.h"
#include "commun/json_sortie.h"

namespace ulma {

class Moteur;
struct Configuration;
class BoiteAuxLettres;
class CacheMetadonnees;

// What the back end supplies besides the named arguments. Set once at start-up.
struct Environnement {
  Moteur* moteur = nullptr;
  const Configuration* configuration = nullptr;
  BoiteAuxLettres* boite = nullptr;         // the mailbox to the page
  CacheMetadonnees* metadonnees = nullptr;  // the store of metadata records
  // Hands a closure to the user-interface thread (the shell's main loop, or the test
  // driver's own loop). False: refused (the loop has ended), and it will never run. A
  // closure taken may still be dropped without running, when the loop ends first.
  std::function<bool(std::function<void()>)> poster_ui;
  // The test-only commands (under --automation and in the test driver).
  bool essais = false;
};

// What a body receives.
class Appel {
 public:
  Appel(const Requete& r, const Environnement& env) : requete_(r), env_(env), args_(r.nom, r.corps) {}
  const Arguments& args() const { return args_; }
  Moteur& moteur() const;
  const Configuration& application() const;
  BoiteAuxLettres& boite() const;
  CacheMetadonnees& metadonnees() const;
  Fenetre* fenetre() const { return requete_.fenetre; }
  // Under the test driver or --automation: what reaches outside the test's own folders
  // happens only where the test asks for it.
  bool essais() const { return env_.essais; }
  const Requete& requete() const { return requete_; }
  // Runs `f` on the user-interface thread and waits for it (dialog bodies only: never
  // call it from the user-interface thread itself). True once it ran; false when it was
  // dropped without running; the shell's text when the thread refused it. Never waits
  // on a closure that can no longer run.
  Resultat<bool> sur_ui(std::function<void()> f) const;
  // Hands `f` to the user-interface thread without waiting; false when it was refused.
  bool poster_ui(std::function<void()> f) const { return env_.poster_ui && env_.poster_ui(std::move(f)); }

 private:
  const Requete& requete_;
  const Environnement& env_;
  Arguments args_;
};

using FonctionCommande = Reponse (*)(Appel&);

// One command row of a subsystem: its name in the table, its mode there, its body.
struct LigneCommande {
  std::string_view nom;
  Mode mode;
  FonctionCommande corps;
};

// Every row names a command of the table, with the table's mode, and no name twice.
// Subsystems hold their rows to it with a static_assert beside them.
constexpr bool lignes_conformes(std::span<const LigneCommande> lignes) {
  for (std::size_t i = 0; i < lignes.size(); ++i) {
    const auto k = index_dans_la_table(lignes[i].nom);
    if (!k || kTableCommandes[*k].mode != lignes[i].mode || lignes[i].corps == nullptr) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (lignes[j].nom == lignes[i].nom) return false;
    }
  }
  return true;
}

// The 74 names, each with its mode.
std::span<const EntreeCommande> table_commandes();

// Index of the name in the table, or nothing. Case-sensitive, exact, allocation-free.
std::optional<std::size_t> chercher_commande(std::string_view nom);

// Whether `nom` is taken and runs at once (`Mode::Immediat`): its caller must then be on
// the user-interface thread. False for every other name, taken or not.
bool commande_immediate(std::string_view nom);

// Installs the bodies of the subsystems' rows (start-up only, before any dispatch),
// with the command layer's own test command. A name given a body twice, or a row that
// does not match the table, is an internal failure.
void installer_commandes(std::initializer_list<std::span<const LigneCommande>> groupes);
// A test-only command, reachable only when `Environnement::essais` is set.
void enregistrer_commande_essai(std::string_view nom, Mode mode, FonctionCommande corps);

void installer_environnement(Environnement env);
const Environnement& environnement();

// Matches and starts the request. True: taken (answered, or a task will answer).
// False: not a command; the request is dropped and the transport answers
// "Command {} not found".
bool aiguiller_commande(Requete&& requete, Repondeur repondre);

// The text the transport answers for a request that was not taken.
std::string texte_commande_inconnue(std::string_view nom);

// Shorthand for bodies: encode a value, or answer a failure.
template <class T>
Reponse repondre_json(const T& valeur) {
  return Reponse::json(en_json(valeur));
}
template <class T>
Reponse repondre(const Resultat<T>& r) {
  if (!r.ok()) return Reponse::echec(r.erreur().message);
  if constexpr (std::is_same_v<T, void>) {
    return Reponse::nul();
  } else {
    return repondre_json(r.valeur());
  }
}
inline Reponse repondre(const Resultat<void>& r) {
  return r.ok() ? Reponse::nul() : Reponse::echec(r.erreur().message);
}

// Calls the last argument with the values of the results before it, or answers the
// first failure among them (in the order given, the order of the command's row):
//   return avec(a.args().texte("chemin"), a.args().u32("n"), [&](std::string& c, std::uint32_t n) {…});
template <class... A>
Reponse avec(A&&... a) {
  auto tout = std::forward_as_tuple(std::forward<A>(a)...);
  constexpr std::size_t n = sizeof...(A) - 1;
  return [&]<std::size_t... I>(std::index_sequence<I...>) -> Reponse {
    const Erreur* faute = nullptr;
    ((faute == nullptr && !std::get<I>(tout).ok() ? (faute = &std::get<I>(tout).erreur(), 0) : 0), ...);
    if (faute != nullptr) return Reponse::echec(faute->message);
    return std::get<n>(tout)(*std::get<I>(tout)...);
  }(std::make_index_sequence<n>{});
}

}  // namespace ulma
