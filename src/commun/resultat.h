// Errors as values: every fallible operation of the back end returns a Resultat<T>,
// which holds either the value or an Erreur whose message is shown to the user as is.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace ulma {

// The one error type crossing a subsystem boundary: a French text meant for the user
// (or, for argument faults of the command layer, the shell's English text).
struct Erreur {
  std::string message;
};

inline Erreur erreur(std::string message) { return Erreur{std::move(message)}; }

template <class T>
class [[nodiscard]] Resultat {
 public:
  Resultat(T valeur) : etat_(std::in_place_index<0>, std::move(valeur)) {}
  Resultat(Erreur e) : etat_(std::in_place_index<1>, std::move(e)) {}

  bool ok() const { return etat_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& valeur() & { return std::get<0>(etat_); }
  const T& valeur() const& { return std::get<0>(etat_); }
  T&& valeur() && { return std::get<0>(std::move(etat_)); }
  T& operator*() & { return valeur(); }
  const T& operator*() const& { return valeur(); }
  T* operator->() { return &valeur(); }
  const T* operator->() const { return &valeur(); }

  const Erreur& erreur() const { return std::get<1>(etat_); }
  Erreur&& prendre_erreur() && { return std::get<1>(std::move(etat_)); }

 private:
  std::variant<T, Erreur> etat_;
};

template <>
class [[nodiscard]] Resultat<void> {
 public:
  Resultat() = default;
  Resultat(Erreur e) : erreur_(std::move(e)), ok_(false) {}
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Erreur& erreur() const { return erreur_; }
  Erreur&& prendre_erreur() && { return std::move(erreur_); }

 private:
  Erreur erreur_{};
  bool ok_ = true;
};

}  // namespace ulma
