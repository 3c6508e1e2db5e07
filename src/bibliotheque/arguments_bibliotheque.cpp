/*
 * Reads the JSON value of a transfer's conflict choice into a `Conflit`, returning an error text
 * when it fits none of the accepted forms.
 */
#include "bibliotheque/arguments_bibliotheque.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace ulma {
namespace lecture_json {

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
  // Besides the plain string, an object with a single key and a null value is accepted:
  // {"remplacer": null} means the same as "remplacer". The name is checked before the value, so an
  // unknown name is the error reported first.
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

}  // namespace lecture_json
}  // namespace ulma
