// The dispatcher: the fixed table of the 73 command names with their run mode, the
// registration of the bodies that exist, and `aiguiller_commande`, which matches a
// request by name (without allocating) and runs it at once, as a task, on the blocking
// pool or as a dialog. A name whose body is not registered is not taken.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "commandes/arguments.h"
#include "commandes/json_sortie.h"
#include "commandes/requete.h"

namespace ulma {

class Moteur;
struct Configuration;

enum class Mode {
  Immediat,  // on the calling (user-interface) thread, answered before the dispatcher returns
  Tache,     // a task on a runtime worker (engine requests wait there, at most 30 s)
  Bloquant,  // the body on the blocking pool
  Dialogue,  // the body on the blocking pool; it runs its dialog through `sur_ui`
};

struct EntreeCommande {
  std::string_view nom;
  Mode mode;
};

// What the back end supplies besides the named arguments. Set once at start-up.
struct Environnement {
  Moteur* moteur = nullptr;
  const Configuration* configuration = nullptr;
  // Runs a closure on the user-interface thread (the shell's main loop, or the test
  // driver's own loop).
  std::function<void(std::function<void()>)> poster_ui;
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
  Fenetre* fenetre() const { return requete_.fenetre; }
  const Requete& requete() const { return requete_; }
  // Runs `f` on the user-interface thread and waits for it (dialog bodies only: never
  // call it from the user-interface thread itself).
  void sur_ui(std::function<void()> f) const;

 private:
  const Requete& requete_;
  const Environnement& env_;
  Arguments args_;
};

using FonctionCommande = Reponse (*)(Appel&);

// The 73 names, each with its mode.
std::span<const EntreeCommande> table_commandes();

// Index of the name in the table, or nothing. Case-sensitive, exact, allocation-free.
std::optional<std::size_t> chercher_commande(std::string_view nom);

// Registers the body of a command of the table (start-up only, before any dispatch).
// A name outside the table is an internal failure.
void enregistrer_commande(std::string_view nom, FonctionCommande corps);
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

// Registers every body that exists (the command layer's own and the subsystems').
void installer_commandes();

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

}  // namespace ulma
