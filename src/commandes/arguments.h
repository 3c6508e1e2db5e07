// Reading the named arguments of a request, and the argument records. Every failure is
// the shell's English text "invalid args `{key}` for command `{name}`: {detail}", where the
// detail is the JSON reader's description of the fault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commandes/requete.h"
#include "commun/resultat.h"

namespace ulma {

// --- Records read from a JSON value (the detail text on failure, not yet wrapped). ---

struct Options {
  std::uint32_t freq = 48000;
  std::uint16_t bits = 24;
  bool mono = false;
  double vitesse = 1.0;
};

struct Raccourci {
  std::uint32_t id = 0;
  std::uint32_t mods = 0;
  std::uint32_t vk = 0;
  std::string ordre;
};

struct FormatPage {
  std::uint32_t freq = 0;
  std::uint16_t canaux = 0;
};

struct Association {
  std::string action;
  std::string genre;
  std::uint8_t canal = 0;
  std::uint8_t numero = 0;
};

enum class Conflit { Ignorer, Remplacer, Renommer };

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
Resultat<Options> options(const Json& v);
Resultat<Raccourci> raccourci(const Json& v);
Resultat<FormatPage> format_page(const Json& v);
Resultat<Association> association(const Json& v);
Resultat<Conflit> conflit(const Json& v);
Resultat<std::vector<Raccourci>> raccourcis(const Json& v);
Resultat<std::vector<Association>> associations(const Json& v);
// How the reader names a JSON value in its messages: `string "x"`, `integer `3``, `null`...
std::string decrire(const Json& v);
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
