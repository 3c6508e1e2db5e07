// Arbitrary bytes as a request body for every argument reader and record reader, and as
// text for the reply writer. Invariants checked:
//  - a reader never crashes; every failure of a named argument carries the wrapper text
//    with its key and command; a success agrees with the JSON value it was read from;
//  - a raw body makes every named argument fail with the bytes-payload text;
//  - the writer's output always parses back as JSON, and a text that was valid UTF-8
//    reads back unchanged; numbers read back to the same value.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bibliotheque/arguments_bibliotheque.h"
#include "commandes/arguments.h"
#include "commun/json_sortie.h"
#include "coquille/boite_aux_lettres.h"
#include "extraction/arguments_extraction.h"
#include "telecommande/arguments_telecommande.h"

namespace {

using namespace ulma;

constexpr const char* kCommande = "essai_fuzz";

[[noreturn]] void faux(const char* quoi, std::string_view detail = {}) {
  std::fprintf(stderr, "invariant broken: %s\n%.*s\n", quoi, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

void verifier_erreur(const Erreur& e, std::string_view cle) {
  const std::string prefixe = "invalid args `" + std::string(cle) + "` for command `" + kCommande + "`: ";
  if (e.message.compare(0, prefixe.size(), prefixe) != 0) faux("wrapper text", e.message);
  // Every text reaches the page through the writer: it must stay encodable.
  std::string s;
  ajouter_chaine_json(s, e.message, true);
  if (!Json::accept(s)) faux("error text not encodable", s);
}

template <class T>
void verifier(const Resultat<T>& r, std::string_view cle) {
  if (!r.ok()) verifier_erreur(r.erreur(), cle);
}

// The members looked up: the keys of the commands plus whatever the body's first member is
// called, so that mutations of known keys still reach the readers.
const char* const kCles[] = {"v", "n", "x", "chemin", "chemins", "options", "wav", "page", "liste", "associations",
                             "conflit", "ms", "actif", "cible", "album", "vers", "freq"};

// Whether a JSON value is a non-negative integer equal to `x` ("-0" is held signed).
bool entier_egal(const Json* v, std::uint64_t x) {
  if (v == nullptr || !v->is_number_integer()) return false;
  if (!v->is_number_unsigned() && v->get<std::int64_t>() < 0) return false;
  return v->get<std::uint64_t>() == x;
}

void lire_tout(const Arguments& a, std::string_view cle, const Json* valeur) {
  namespace lj = lecture_json;
  const auto texte = a.texte(cle);
  verifier(texte, cle);
  if (texte.ok() && (valeur == nullptr || !valeur->is_string() || *texte != valeur->get<std::string>())) {
    faux("texte disagrees");
  }
  const auto drapeau = a.drapeau(cle);
  verifier(drapeau, cle);
  if (drapeau.ok() && (valeur == nullptr || !valeur->is_boolean() || *drapeau != valeur->get<bool>())) {
    faux("drapeau disagrees");
  }
  const auto nombre = a.nombre(cle);
  verifier(nombre, cle);
  if (nombre.ok() && (valeur == nullptr || !valeur->is_number())) faux("nombre disagrees");
  verifier(a.nombre32(cle), cle);
  const auto u32 = a.u32(cle);
  verifier(u32, cle);
  if (u32.ok() && !entier_egal(valeur, *u32)) faux("u32 disagrees");
  const auto u64 = a.u64(cle);
  verifier(u64, cle);
  if (u64.ok() && !entier_egal(valeur, *u64)) faux("u64 disagrees");
  const auto textes = a.textes(cle);
  verifier(textes, cle);
  if (textes.ok() && (valeur == nullptr || !valeur->is_array() || textes->size() != valeur->size())) {
    faux("textes disagrees");
  }

  // Optional forms: a missing or null member is absent, anything else reads as required.
  const bool absent = valeur == nullptr || valeur->is_null();
  const auto texte_o = a.texte_option(cle);
  verifier(texte_o, cle);
  if (texte_o.ok() && texte_o->has_value() == absent) faux("texte_option presence");
  if (!absent && texte_o.ok() != texte.ok()) faux("texte_option vs texte");
  verifier(a.drapeau_option(cle), cle);
  verifier(a.nombre_option(cle), cle);
  const auto u32_o = a.u32_option(cle);
  verifier(u32_o, cle);
  if (!absent && u32_o.ok() != u32.ok()) faux("u32_option vs u32");
  verifier(a.u64_option(cle), cle);

  verifier(a.requis(cle, lj::u8), cle);
  verifier(a.requis(cle, lj::u16), cle);
  const auto options = a.requis(cle, lj::options);
  verifier(options, cle);
  const auto options_o = a.option(cle, lj::options);
  verifier(options_o, cle);
  if (!absent && options_o.ok() != options.ok()) faux("options optional vs required");
  verifier(a.requis(cle, lj::raccourci), cle);
  const auto page = a.option(cle, lj::format_page);
  verifier(page, cle);
  verifier(a.requis(cle, lj::association), cle);
  const auto conflit = a.requis(cle, lj::conflit);
  verifier(conflit, cle);
  verifier(a.requis(cle, lj::raccourcis), cle);
  const auto associations = a.requis(cle, lj::associations);
  verifier(associations, cle);
  if (associations.ok() && (valeur == nullptr || !valeur->is_array() || associations->size() != valeur->size())) {
    faux("associations disagrees");
  }
  if (valeur == nullptr) {
    // Every required reader reports the missing key.
    const std::string manque = "command " + std::string(kCommande) + " missing required key " + std::string(cle);
    if (texte.ok() || texte.erreur().message.find(manque) == std::string::npos) faux("missing text");
  }
}

// The record readers directly on one value (as other subsystems call them on their files).
void lire_records(const Json& v) {
  namespace lj = lecture_json;
  (void)lj::options(v);
  (void)lj::raccourci(v);
  (void)lj::format_page(v);
  (void)lj::association(v);
  (void)lj::conflit(v);
  (void)lj::raccourcis(v);
  (void)lj::associations(v);
  (void)lj::textes(v);
  const std::string d = lj::decrire(v);
  std::string s;
  ajouter_chaine_json(s, d, true);
  if (!Json::accept(s)) faux("description not encodable", s);
}

void corps_json(const std::uint8_t* data, std::size_t taille) {
  Json j = Json::parse(data, data + taille, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return;
  const Corps corps = std::move(j);
  const Arguments a(kCommande, corps);
  const Json& racine = std::get<Json>(corps);
  for (const char* cle : kCles) {
    const Json* v = nullptr;
    if (racine.is_object()) {
      auto it = racine.find(cle);
      if (it != racine.end()) v = &*it;
    }
    lire_tout(a, cle, v);
  }
  if (racine.is_object() && !racine.empty()) {
    const std::string premiere = racine.begin().key();
    lire_tout(a, premiere, &*racine.find(premiere));
  }
  lire_records(racine);
  if (racine.is_object() || racine.is_array()) {
    std::size_t n = 0;
    for (const auto& e : racine) {
      if (++n > 64) break;
      lire_records(e);
    }
  }
}

void corps_brut(const std::uint8_t* data, std::size_t taille) {
  const Corps corps = Octets(data, data + std::min<std::size_t>(taille, 64));
  const Arguments a(kCommande, corps);
  const auto r = a.u32_option("n");
  if (r.ok() || r.erreur().message.find("bytes payload") == std::string::npos) faux("raw body accepted");
  const auto t = a.requis("options", lecture_json::options);
  if (t.ok()) faux("raw body accepted");
  verifier_erreur(t.erreur(), "options");
}

// Whether a text is valid UTF-8, by the JSON library's own check.
bool utf8_valide(const std::string& t) {
  try {
    (void)Json(t).dump();
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

void ecrivain(const std::uint8_t* data, std::size_t taille) {
  const std::string texte(reinterpret_cast<const char*>(data), taille);
  const bool valide = utf8_valide(texte);
  for (bool courts_bf : {true, false}) {
    std::string s;
    ajouter_chaine_json(s, texte, courts_bf);
    const Json j = Json::parse(s, nullptr, false);
    if (j.is_discarded() || !j.is_string()) faux("literal does not parse", s);
    if (valide && j.get<std::string>() != texte) faux("literal does not round-trip", s);
    if (!utf8_valide(j.get<std::string>())) faux("literal is not valid UTF-8", s);
  }
  if (ecrire_chaine_json(texte) != [&] {
        std::string s;
        ajouter_chaine_json(s, texte, false);
        return s;
      }()) {
    faux("ecrire_chaine_json differs");
  }

  // A record built from the bytes: a text, a double and an integer taken from them.
  double d = 0;
  std::uint64_t u = 0;
  if (taille >= 8) std::memcpy(&d, data, 8);
  if (taille >= 16) std::memcpy(&u, data + 8, 8);
  float f = static_cast<float>(u & 0xffffffu) / 7.0f;
  SortieJson s;
  s.debut_objet();
  champ(s, "texte", std::string_view(texte));
  champ(s, "d", d);
  champ(s, "f", f);
  champ(s, "u", u);
  champ(s, "i", static_cast<std::int64_t>(u));
  champ(s, "liste", std::vector<std::string>{texte, texte.substr(0, taille / 2)});
  champ(s, "rien", std::optional<double>{});
  s.cle("brut");
  s.debut_tableau();
  s.fin_tableau();
  s.fin_objet();
  const Json j = Json::parse(s.vue(), nullptr, false);
  if (j.is_discarded() || !j.is_object() || j.size() != 8) faux("record does not parse", s.vue());
  if (std::isfinite(d)) {
    const double relu = j["d"].get<double>();
    if (d != 0 && std::bit_cast<std::uint64_t>(relu) != std::bit_cast<std::uint64_t>(d)) faux("double", s.vue());
  } else if (!j["d"].is_null()) {
    faux("non-finite double not null", s.vue());
  }
  if (const std::string t = en_json(f); std::strtof(t.c_str(), nullptr) != f) faux("float", t);
  if (j["u"].get<std::uint64_t>() != u) faux("u64", s.vue());
  if (j["i"].get<std::int64_t>() != static_cast<std::int64_t>(u)) faux("i64", s.vue());
  if (!j["rien"].is_null()) faux("empty optional");
  if (valide && j["texte"].get<std::string>() != texte) faux("record text", s.vue());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t taille) {
  corps_json(data, taille);
  corps_brut(data, taille);
  ecrivain(data, taille);
  return 0;
}
