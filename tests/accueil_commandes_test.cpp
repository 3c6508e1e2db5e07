// The shell's policy for command requests, without any web view: the caller checks, the
// body's reading and the answer to a name no command takes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "coquille/accueil_commandes.h"

namespace ulma {
namespace {

constexpr std::string_view kPage = "ulma://localhost/Ulma.html";

struct Cas {
  const char* quoi;
  const char* methode = "POST";
  std::optional<std::string_view> origine = std::nullopt;
  std::string_view type = "application/json";
  bool vue_de_la_page = true;
  std::string_view adresse_vue = kPage;
  std::string corps = "";
  const char* nom = "pris";
  // The refusal, or (statut 0) the body the command received: "json <text>" or "octets <n>".
  unsigned statut = 0;
  std::string attendu = "json {}";
};

std::string corps_en_texte(const Corps& c) {
  if (const auto* j = std::get_if<Json>(&c)) return "json " + j->dump();
  return "octets " + std::to_string(std::get<Octets>(c).size());
}

TEST(AccueilCommandes, QuiPeutAppelerEtCeQueLaCommandeRecoit) {
  const Cas cas[] = {
      {.quoi = "the page, no Origin, empty JSON body"},
      {.quoi = "the page's Origin", .origine = "ulma://localhost", .corps = R"({"n":1})", .attendu = R"(json {"n":1})"},
      {.quoi = "a charset after the type", .type = "application/json; charset=utf-8", .corps = "[1]", .attendu = "json [1]"},
      {.quoi = "raw bytes", .type = "application/octet-stream", .corps = "abc", .attendu = "octets 3"},
      {.quoi = "empty raw body", .type = "application/octet-stream", .attendu = "octets 0"},
      {.quoi = "a safelisted type with the page's Origin", .origine = "ulma://localhost", .type = "text/plain",
       .corps = "{}", .attendu = "json {}"},
      {.quoi = "GET", .methode = "GET", .statut = 405, .attendu = "POST attendu."},
      {.quoi = "lower-case post", .methode = "post", .statut = 405, .attendu = "POST attendu."},
      {.quoi = "another origin", .origine = "http://127.0.0.1:8000", .statut = 403, .attendu = "Origine refusée."},
      {.quoi = "the opaque origin", .origine = "null", .statut = 403, .attendu = "Origine refusée."},
      {.quoi = "a look-alike origin", .origine = "ulma://localhost.evil", .statut = 403, .attendu = "Origine refusée."},
      {.quoi = "no Origin, safelisted type (a no-cors frame)", .type = "text/plain", .statut = 403,
       .attendu = "Origine refusée."},
      {.quoi = "no Origin, no type", .type = "", .statut = 403, .attendu = "Origine refusée."},
      {.quoi = "no Origin, the view shows another document", .adresse_vue = "about:blank", .statut = 403,
       .attendu = "Origine refusée."},
      {.quoi = "no Origin, a look-alike document", .adresse_vue = "ulma://localhostx/Ulma.html", .statut = 403,
       .attendu = "Origine refusée."},
      {.quoi = "another view", .origine = "ulma://localhost", .vue_de_la_page = false, .statut = 403,
       .attendu = "Origine refusée."},
      {.quoi = "a body that is not JSON", .corps = "{", .statut = 400},
      {.quoi = "a name no command takes", .nom = "inconnue_totalement", .statut = 404,
       .attendu = "Command inconnue_totalement not found"},
      {.quoi = "a refused caller is not told the name is unknown", .methode = "GET", .nom = "inconnue", .statut = 405,
       .attendu = "POST attendu."},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.quoi);
    DemandeCommande d;
    d.nom = c.nom;
    d.methode = c.methode;
    d.origine = c.origine;
    d.type = c.type;
    d.vue_de_la_page = c.vue_de_la_page;
    d.adresse_vue = c.adresse_vue;
    int lectures = 0;
    std::optional<std::string> recu;
    int reponses = 0;
    const auto refus = accueillir_commande(
        std::move(d),
        [&] {
          ++lectures;
          return Octets(c.corps.begin(), c.corps.end());
        },
        [&](Requete&& r, Repondeur rep) {
          if (r.nom != "pris") return false;
          recu = corps_en_texte(r.corps);
          rep(Reponse::nul());
          return true;
        },
        [&](Reponse) { ++reponses; });
    if (c.statut == 0) {
      EXPECT_FALSE(refus) << refus->statut << " " << refus->texte;
      EXPECT_EQ(recu, c.attendu);
      EXPECT_EQ(reponses, 1);
      continue;
    }
    ASSERT_TRUE(refus);
    EXPECT_EQ(refus->statut, c.statut);
    if (c.statut == 400) {
      EXPECT_EQ(refus->texte.rfind("invalid JSON payload: ", 0), 0u) << refus->texte;
    } else {
      EXPECT_EQ(refus->texte, c.attendu);
    }
    EXPECT_EQ(reponses, 0);
    // A caller refused at the door has no body read.
    if (c.statut == 403 || c.statut == 405) EXPECT_EQ(lectures, 0);
  }
}

}  // namespace
}  // namespace ulma
