// One request of the page as the shell hands it to the dispatcher, and its one-shot
// answer. Nothing here knows the transport (WebKit's scheme handler, the test driver).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace ulma {

using Json = nlohmann::ordered_json;
using Octets = std::vector<std::uint8_t>;

// The body: the JSON arguments (an empty object when the page passes none) or raw bytes.
using Corps = std::variant<Json, Octets>;

struct Reponse {
  enum class Genre { Json, Binaire, Echec };
  Genre genre = Genre::Json;
  std::string texte;  // the JSON text (Json) or the failure text (Echec)
  Octets octets;      // Binaire

  static Reponse json(std::string texte) { return {Genre::Json, std::move(texte), {}}; }
  static Reponse nul() { return json("null"); }
  static Reponse binaire(Octets o) { return {Genre::Binaire, {}, std::move(o)}; }
  static Reponse echec(std::string texte) { return {Genre::Echec, std::move(texte), {}}; }
};

// Answers the request once. May be called from any thread; the transport moves the
// answer to wherever it must be delivered.
using Repondeur = std::function<void(Reponse)>;

class Fenetre;  // the calling window (plateforme/fenetre.h); absent in the test driver

struct Requete {
  std::string nom;
  Corps corps = Json::object();
  Fenetre* fenetre = nullptr;
};

}  // namespace ulma
