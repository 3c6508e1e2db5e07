#include "commandes/arguments.h"

#include <array>
#include <cmath>
#include <limits>

namespace ulma {
namespace lecture_json {

namespace {

Erreur type_invalide(const Json& v, std::string_view attendu) {
  return erreur("invalid type: " + decrire(v) + ", expected " + std::string(attendu));
}

template <class T>
Resultat<T> entier(const Json& v, std::string_view nom_type) {
  // A value built in code from a signed integer is held signed even when it is not negative.
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
    const auto x = v.get<std::uint64_t>();
    if (x > std::numeric_limits<T>::max()) {
      return erreur("invalid value: integer `" + std::to_string(x) + "`, expected " + std::string(nom_type));
    }
    return static_cast<T>(x);
  }
  if (v.is_number_integer()) {  // negative
    return erreur("invalid value: integer `" + std::to_string(v.get<std::int64_t>()) + "`, expected " +
                  std::string(nom_type));
  }
  return type_invalide(v, nom_type);
}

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

}  // namespace

std::string decrire(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_float: {
      std::string s;
      s = "floating point `" + Json(v.get<double>()).dump() + "`";
      return s;
    }
    case Json::value_t::string: return "string " + Json(v.get<std::string>()).dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

Resultat<std::string> texte(const Json& v) {
  if (!v.is_string()) return type_invalide(v, "a string");
  return v.get<std::string>();
}

Resultat<bool> drapeau(const Json& v) {
  if (!v.is_boolean()) return type_invalide(v, "a boolean");
  return v.get<bool>();
}

Resultat<double> nombre(const Json& v) {
  if (!v.is_number()) return type_invalide(v, "f64");
  return v.get<double>();
}

Resultat<float> nombre32(const Json& v) {
  if (!v.is_number()) return type_invalide(v, "f32");
  const double d = v.get<double>();
  // Past FLT_MAX plus half an ulp the nearest float is infinite; converting such a
  // double directly would be undefined.
  constexpr double limite = 0x1.ffffffp127;
  if (std::fabs(d) >= limite) {
    return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(d);
}

Resultat<std::uint8_t> u8(const Json& v) { return entier<std::uint8_t>(v, "u8"); }
Resultat<std::uint16_t> u16(const Json& v) { return entier<std::uint16_t>(v, "u16"); }
Resultat<std::uint32_t> u32(const Json& v) { return entier<std::uint32_t>(v, "u32"); }
Resultat<std::uint64_t> u64(const Json& v) { return entier<std::uint64_t>(v, "u64"); }

Resultat<std::vector<std::string>> textes(const Json& v) { return liste<std::string>(v, texte); }

Resultat<Options> options(const Json& v) {
  static const std::array<Champ<Options, 4>, 4> champs{{
      {"freq", [](const Json& j, Options& o) { return ranger(j, &Options::freq, o, u32); }},
      {"bits", [](const Json& j, Options& o) { return ranger(j, &Options::bits, o, u16); }},
      {"mono", [](const Json& j, Options& o) { return ranger(j, &Options::mono, o, drapeau); }},
      {"vitesse", [](const Json& j, Options& o) { return ranger(j, &Options::vitesse, o, nombre); }},
  }};
  return lire_record<Options, 4>(v, "Options", champs, 0, Options{});
}

Resultat<Raccourci> raccourci(const Json& v) {
  static const std::array<Champ<Raccourci, 4>, 4> champs{{
      {"id", [](const Json& j, Raccourci& r) { return ranger(j, &Raccourci::id, r, u32); }},
      {"mods", [](const Json& j, Raccourci& r) { return ranger(j, &Raccourci::mods, r, u32); }},
      {"vk", [](const Json& j, Raccourci& r) { return ranger(j, &Raccourci::vk, r, u32); }},
      {"ordre", [](const Json& j, Raccourci& r) { return ranger(j, &Raccourci::ordre, r, texte); }},
  }};
  return lire_record<Raccourci, 4>(v, "Raccourci", champs, 4, Raccourci{});
}

Resultat<FormatPage> format_page(const Json& v) {
  static const std::array<Champ<FormatPage, 2>, 2> champs{{
      {"freq", [](const Json& j, FormatPage& f) { return ranger(j, &FormatPage::freq, f, u32); }},
      {"canaux", [](const Json& j, FormatPage& f) { return ranger(j, &FormatPage::canaux, f, u16); }},
  }};
  return lire_record<FormatPage, 2>(v, "FormatPage", champs, 2, FormatPage{});
}

Resultat<Association> association(const Json& v) {
  static const std::array<Champ<Association, 4>, 4> champs{{
      {"action", [](const Json& j, Association& a) { return ranger(j, &Association::action, a, texte); }},
      {"genre", [](const Json& j, Association& a) { return ranger(j, &Association::genre, a, texte); }},
      {"canal", [](const Json& j, Association& a) { return ranger(j, &Association::canal, a, u8); }},
      {"numero", [](const Json& j, Association& a) { return ranger(j, &Association::numero, a, u8); }},
  }};
  return lire_record<Association, 4>(v, "Association", champs, 4, Association{});
}

Resultat<Conflit> conflit(const Json& v) {
  static constexpr std::array<std::pair<std::string_view, Conflit>, 3> variantes{{
      {"ignorer", Conflit::Ignorer}, {"remplacer", Conflit::Remplacer}, {"renommer", Conflit::Renommer}}};
  const auto nommer = [](const std::string& nom) -> Resultat<Conflit> {
    for (const auto& [n, c] : variantes) {
      if (nom == n) return c;
    }
    return erreur("unknown variant `" + nom + "`, expected one of `ignorer`, `remplacer`, `renommer`");
  };
  if (v.is_string()) return nommer(v.get<std::string>());
  if (v.is_object()) {
    if (v.size() != 1) return erreur("invalid value: map, expected map with a single key");
    auto it = v.begin();
    auto c = nommer(it.key());
    if (!c.ok()) return c;
    if (!it.value().is_null()) return type_invalide(it.value(), "unit variant");
    return c;
  }
  return type_invalide(v, "enum Conflit");
}

Resultat<std::vector<Raccourci>> raccourcis(const Json& v) { return liste<Raccourci>(v, raccourci); }
Resultat<std::vector<Association>> associations(const Json& v) { return liste<Association>(v, association); }

}  // namespace lecture_json

Resultat<void> Arguments::chercher(std::string_view cle, const Json*& v) const {
  v = nullptr;
  if (std::holds_alternative<Octets>(corps_)) {
    return envelopper(cle, "command " + std::string(commande_) + " expected a value for key " + std::string(cle) +
                               " but the IPC call used a bytes payload");
  }
  const Json& j = std::get<Json>(corps_);
  if (!j.is_object()) return {};
  auto it = j.find(cle);
  if (it != j.end()) v = &*it;
  return {};
}

std::string Arguments::manquant(std::string_view cle) const {
  return "command " + std::string(commande_) + " missing required key " + std::string(cle);
}

Erreur Arguments::envelopper(std::string_view cle, std::string_view detail) const {
  std::string t = "invalid args `";
  t.append(cle).append("` for command `").append(commande_).append("`: ").append(detail);
  return erreur(std::move(t));
}

}  // namespace ulma
