/*
 * Turns the JSON values of a request's arguments into C++ values and words the failures. A lookup
 * first finds the key in the request body, a reader then checks the value's JSON type and range,
 * and a failure is wrapped with the key and the command name. A missing key is not an error of the
 * lookup itself, so that required and optional arguments can treat it differently.
 */
#include "commandes/arguments.h"

#include <array>
#include <cmath>
#include <limits>

namespace ulma {
namespace lecture_json {

namespace {

// For u8, 200 is accepted, 300 and -1 are invalid values, and 3.0 is an invalid type because a
// float is refused even when whole.
template <class T>
Resultat<T> entier(const Json& v, std::string_view nom_type) {
  // A value built in code from a signed integer is held signed even when it is not negative.
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
    const auto x = v.get<std::uint64_t>();
    // Compared in 64 bits before the cast, which would otherwise turn 300 into 44 for a u8.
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

}  // namespace

Erreur type_invalide(const Json& v, std::string_view attendu) {
  return erreur("invalid type: " + decrire(v) + ", expected " + std::string(attendu));
}

std::string decrire(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_float: {
      std::string s;
      // Going through the JSON writer keeps a whole float recognisable: 2.0 prints as `2.0`, where
      // std::to_string would give 2.000000.
      s = "floating point `" + Json(v.get<double>()).dump() + "`";
      return s;
    }
    // The JSON writer adds the quotes and escapes the content.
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

// Integers are accepted too; beyond 2^53 they may be rounded to the nearest double.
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
  // The limit itself is included because that tie rounds to infinity. A value such as 1e39 is
  // therefore no error: it gives infinity, and -1e39 negative infinity.
  if (std::fabs(d) >= limite) {
    return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(d);
}

Resultat<std::uint8_t> u8(const Json& v) { return entier<std::uint8_t>(v, "u8"); }
Resultat<std::uint16_t> u16(const Json& v) { return entier<std::uint16_t>(v, "u16"); }
Resultat<std::uint32_t> u32(const Json& v) { return entier<std::uint32_t>(v, "u32"); }
Resultat<std::uint64_t> u64(const Json& v) { return entier<std::uint64_t>(v, "u64"); }

// The first element that is not a string fails the whole list, and the message does not give its
// position.
Resultat<std::vector<std::string>> textes(const Json& v) { return liste<std::string>(v, texte); }

}  // namespace lecture_json

Resultat<void> Arguments::chercher(std::string_view cle, const Json*& v) const {
  v = nullptr;
  // A raw body has no keys, so even an optional argument fails here instead of reading as absent.
  if (std::holds_alternative<Octets>(corps_)) {
    return envelopper(cle, "command " + std::string(commande_) + " expected a value for key " + std::string(cle) +
                               " but the IPC call used a bytes payload");
  }
  const Json& j = std::get<Json>(corps_);
  // A JSON body that is not an object counts as having no keys: required arguments are reported
  // missing and optional ones come back empty.
  if (!j.is_object()) return {};
  auto it = j.find(cle);
  // Points into the request's body without copying, so it is valid only as long as that body.
  if (it != j.end()) v = &*it;
  return {};
}

std::string Arguments::manquant(std::string_view cle) const {
  return "command " + std::string(commande_) + " missing required key " + std::string(cle);
}

// A string "x" given for the u32 key `n` of `essai_octets` reads: invalid args `n` for command
// `essai_octets`: invalid type: string "x", expected u32.
Erreur Arguments::envelopper(std::string_view cle, std::string_view detail) const {
  std::string t = "invalid args `";
  t.append(cle).append("` for command `").append(commande_).append("`: ").append(detail);
  return erreur(std::move(t));
}

}  // namespace ulma
