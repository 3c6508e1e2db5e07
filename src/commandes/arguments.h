// Reading the named arguments of a request, and the building blocks of the record readers
// that each subsystem keeps beside its commands. Every failure is the shell's English text
// "invalid args `{key}` for command `{name}`: {detail}", where the detail is the JSON
// reader's description of the fault.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commandes/requete.h"
#include "commun/resultat.h"

namespace ulma {

// The JSON reader's value conversions. Each gives the value or the reader's fault text.
namespace lecture_json {
Resultat<std::string> texte(const Json& v);
Resultat<bool> drapeau(const Json& v);
Resultat<double> nombre(const Json& v);
Resultat<float> nombre32(const Json& v);
Resultat<std::uint8_t> u8(const Json& v);
Resultat<std::uint16_t> u16(const Json& v);
Resultat<std::uint32_t> u32(const Json& v);
Resultat<std::uint64_t> u64(const Json& v);
Resultat<std::vector<std::string>> textes(const Json& v);
// How the reader names a JSON value in its messages: `string "x"`, `integer `3``, `null`...
std::string decrire(const Json& v);

// The building blocks of a record reader (each subsystem keeps its records and their
// readers beside its commands). A type fault: "invalid type: {value}, expected {what}".
Erreur type_invalide(const Json& v, std::string_view attendu);

// The fields of one record, read from an object (by key) or an array (by position).
template <class R, std::size_t N>
struct Champ {
  std::string_view cle;
  Resultat<void> (*lire)(const Json&, R&);
};

template <class R, std::size_t N>
Resultat<R> lire_record(const Json& v, std::string_view nom, const std::array<Champ<R, N>, N>& champs,
                        std::size_t requis_min, R defaut) {
  R r = defaut;
  const std::string nom_struct = "struct " + std::string(nom);
  if (v.is_object()) {
    std::array<bool, N> vus{};
    for (auto it = v.begin(); it != v.end(); ++it) {
      for (std::size_t i = 0; i < N; ++i) {
        if (it.key() == champs[i].cle) {
          if (auto e = champs[i].lire(it.value(), r); !e.ok()) return std::move(e).prendre_erreur();
          vus[i] = true;
          break;
        }
      }
    }
    for (std::size_t i = 0; i < requis_min; ++i) {
      if (!vus[i]) return erreur("missing field `" + std::string(champs[i].cle) + "`");
    }
    return r;
  }
  if (v.is_array()) {
    const std::size_t n = v.size();
    if (n < requis_min || n > N) {
      const std::string attendu = requis_min == N ? nom_struct + " with " + std::to_string(N) + " elements"
                                                  : nom_struct + " with at most " + std::to_string(N) + " elements";
      return erreur("invalid length " + std::to_string(n) + ", expected " + attendu);
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (auto e = champs[i].lire(v[i], r); !e.ok()) return std::move(e).prendre_erreur();
    }
    return r;
  }
  return type_invalide(v, nom_struct);
}

template <class T, class R, class Lecteur>
Resultat<void> ranger(const Json& v, T R::*membre, R& r, Lecteur lire) {
  auto x = lire(v);
  if (!x.ok()) return std::move(x).prendre_erreur();
  r.*membre = std::move(x).valeur();
  return {};
}

template <class R, class Lecteur>
Resultat<std::vector<R>> liste(const Json& v, Lecteur lire) {
  if (!v.is_array()) return type_invalide(v, "a sequence");
  std::vector<R> l;
  l.reserve(v.size());
  for (const auto& e : v) {
    auto r = lire(e);
    if (!r.ok()) return std::move(r).prendre_erreur();
    l.push_back(std::move(r).valeur());
  }
  return l;
}
}  // namespace lecture_json

// The named arguments of one request. Readers are called in the order of the command's
// row; the first failure is the command's answer.
class Arguments {
 public:
  Arguments(std::string_view commande, const Corps& corps) : commande_(commande), corps_(corps) {}

  Resultat<std::string> texte(std::string_view cle) const { return requis(cle, lecture_json::texte); }
  Resultat<bool> drapeau(std::string_view cle) const { return requis(cle, lecture_json::drapeau); }
  Resultat<double> nombre(std::string_view cle) const { return requis(cle, lecture_json::nombre); }
  Resultat<float> nombre32(std::string_view cle) const { return requis(cle, lecture_json::nombre32); }
  Resultat<std::uint32_t> u32(std::string_view cle) const { return requis(cle, lecture_json::u32); }
  Resultat<std::uint64_t> u64(std::string_view cle) const { return requis(cle, lecture_json::u64); }
  Resultat<std::vector<std::string>> textes(std::string_view cle) const {
    return requis(cle, lecture_json::textes);
  }

  Resultat<std::optional<std::string>> texte_option(std::string_view cle) const {
    return option(cle, lecture_json::texte);
  }
  Resultat<std::optional<bool>> drapeau_option(std::string_view cle) const {
    return option(cle, lecture_json::drapeau);
  }
  Resultat<std::optional<double>> nombre_option(std::string_view cle) const {
    return option(cle, lecture_json::nombre);
  }
  Resultat<std::optional<std::uint32_t>> u32_option(std::string_view cle) const {
    return option(cle, lecture_json::u32);
  }
  Resultat<std::optional<std::uint64_t>> u64_option(std::string_view cle) const {
    return option(cle, lecture_json::u64);
  }

  // Any required value with a reader of lecture_json (records, lists of records).
  template <class Lecteur>
  auto requis(std::string_view cle, Lecteur lire) const -> decltype(lire(std::declval<const Json&>())) {
    const Json* v = nullptr;
    if (auto e = chercher(cle, v); !e.ok()) return std::move(e).prendre_erreur();
    if (v == nullptr) return envelopper(cle, manquant(cle));
    auto r = lire(*v);
    if (!r.ok()) return envelopper(cle, r.erreur().message);
    return r;
  }

  template <class Lecteur>
  auto option(std::string_view cle, Lecteur lire) const
      -> Resultat<std::optional<std::remove_cvref_t<decltype(*lire(std::declval<const Json&>()))>>> {
    using T = std::remove_cvref_t<decltype(*lire(std::declval<const Json&>()))>;
    const Json* v = nullptr;
    if (auto e = chercher(cle, v); !e.ok()) return std::move(e).prendre_erreur();
    if (v == nullptr || v->is_null()) return std::optional<T>{};
    auto r = lire(*v);
    if (!r.ok()) return envelopper(cle, r.erreur().message);
    return std::optional<T>{std::move(r).valeur()};
  }

  std::string_view commande() const { return commande_; }
  const Corps& corps() const { return corps_; }

 private:
  // Finds the member; fails for a raw body. `v` stays null when the member is missing.
  Resultat<void> chercher(std::string_view cle, const Json*& v) const;
  std::string manquant(std::string_view cle) const;
  Erreur envelopper(std::string_view cle, std::string_view detail) const;

  std::string_view commande_;
  const Corps& corps_;
};

}  // namespace ulma
