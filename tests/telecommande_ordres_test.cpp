// The remote control's request handling: headers, methods, routes, the order messages
// and their refusals, as a client sends them.
#include <gtest/gtest.h>

#include <string>

#include "telecommande/ordres.h"

namespace ulma {
namespace {
namespace telecommande_ordres_test {

// Builds raw request text, passes it to the handler in memory and compares the status, JSON body
// and optional order message that come back. No socket is involved. This helper ends the request
// line and adds the blank line that closes the head, so a caller's header block must end each
// header with its own CRLF. Its default headers pass the header check, leaving the path, method or
// parameters as the only cause of a refusal. The later tests call the parameter decoder and the
// response writer directly.
std::string requete(std::string_view ligne, std::string_view entetes = "X-Ulma: 1\r\nHost: 127.0.0.1:48777\r\n") {
  return std::string(ligne) + "\r\n" + std::string(entetes) + "\r\n";
}

// An empty `etat` stands for a state not yet supplied, which `/etat` answers with
// `{"pret":false}`. The fixed path is what `/info` must report as `exe`.
ReponseTelecommande traiter(std::string_view recu, std::string_view etat = {}) {
  return traiter_requete_telecommande(recu, {etat, "/usr/bin/ulma"});
}

// One body serves every 403, whichever header is at fault.
constexpr std::string_view k403 = R"({"erreur":"en-tete X-Ulma: 1 et hote 127.0.0.1 obligatoires"})";

TEST(RequeteTelecommande, EnTetesObligatoires) {
  struct Cas {
    std::string_view entetes;
    int statut;
  };
  const Cas cas[] = {
      {"Host: 127.0.0.1\r\n", 403},                                  // no X-Ulma
      {"X-Ulma: 1\r\n", 403},                                        // no host
      {"X-Ulma: 2\r\nHost: 127.0.0.1\r\n", 403},                     // wrong value
      {"X-ULMA:  1 \r\nHost: LOCALHOST:9\r\n", 200},                 // name in capitals, value trimmed, port ignored
      {"x-ulma: 1\r\nhost: 127.0.0.1x\r\n", 403},                    // more after the address
      {"X-Ulma: 1\r\nHost: [::1]:48777\r\n", 403},                   // IPv6 in brackets
      {"X-Ulma: 1\r\nHost: 127.0.0.1\r\nX-Ulma: 0\r\n", 403},        // the last one counts
      {"X-Ulma: 1\r\n\r\nHost: 127.0.0.1\r\n", 403},                 // after the blank line: not a header
  };
  for (const auto& c : cas) {
    // Each row ends its own last header, so the CRLF added here closes the head. In the last row
    // the blank line comes earlier, which leaves Host outside the head.
    const auto r = traiter(std::string("GET /info HTTP/1.1\r\n") + std::string(c.entetes) + "\r\n");
    EXPECT_EQ(r.statut, c.statut) << c.entetes;
    if (c.statut == 403) {
      EXPECT_EQ(r.corps, k403);
    }
    // `/info` is a query, so even the accepted row must carry no order.
    EXPECT_FALSE(r.message);
  }
}

TEST(RequeteTelecommande, MethodesEtRoutes) {
  EXPECT_EQ(traiter(requete("PUT /lecture HTTP/1.1")).statut, 405);
  EXPECT_EQ(traiter(requete("PUT /lecture HTTP/1.1")).corps, R"({"erreur":"GET ou POST seulement"})");
  // Method names are case-sensitive: lowercase `get` is refused like PUT.
  EXPECT_EQ(traiter(requete("get /lecture HTTP/1.1")).statut, 405);
  // Extra leading slashes are dropped, and the message of this plain order is the bare route,
  // without the `t:` prefix other orders get.
  EXPECT_EQ(traiter(requete("POST //lecture HTTP/1.1")).message, "lecture");
  EXPECT_EQ(traiter(requete("GET /etat HTTP/1.1")).corps, R"({"pret":false})");
  EXPECT_EQ(traiter(requete("GET /etat HTTP/1.1"), R"({"pret":true})").corps, R"({"pret":true})");
  const auto i = traiter(requete("GET /info HTTP/1.1"));
  EXPECT_EQ(i.statut, 200);
  EXPECT_TRUE(i.corps.starts_with(
      R"({"application":"Ulma","version":"1.5.3","exe":"/usr/bin/ulma","port":48777,"telecommande":2,"ordres":["lecture","pause",)"))
      << i.corps;
  EXPECT_TRUE(i.corps.ends_with(R"("sommeil","tranche"]})")) << i.corps;
  // The body is checked only at its two ends, so this count guards the middle of the list. Adding
  // or removing an order means updating it.
  EXPECT_EQ(kOrdresTelecommande.size(), 50u);
  const auto inconnu = traiter(requete("GET /lancer HTTP/1.1"));
  EXPECT_EQ(inconnu.statut, 404);
  EXPECT_EQ(inconnu.corps, R"({"erreur":"commande inconnue"})");
  EXPECT_FALSE(inconnu.message);
}

TEST(RequeteTelecommande, RequeteSansFinLueTelleQuelle) {
  // 10,000 bytes with no blank line: the server stops reading past 8,192 and answers
  // from what it has.
  std::string r = "GET /suivant HTTP/1.1\r\nX-Ulma: 1\r\nHost: 127.0.0.1\r\nX-Bourrage: ";
  // Pads the last header's value until the whole request is 8,193 bytes, one past the limit, with
  // no line end after it. The required headers come before the padding, so they are already
  // complete.
  r.resize(8193, 'a');
  EXPECT_EQ(traiter(r).message, "suivant");
  // Bytes that are not UTF-8 become replacement characters: the header still counts.
  EXPECT_EQ(traiter("GET /stop HTTP/1.1\r\nX-Y: \xff\xfe\r\nX-Ulma: 1\r\nHost: localhost\r\n\r\n").message, "stop");
}

TEST(RequeteTelecommande, MessagesDesOrdres) {
  struct Cas {
    std::string_view cible;
    int statut;
    std::string_view attendu;  // the message, or the refusal's text
  };
  // A bad volume step falls back to 5 (`pas=2.5` gives `volume/bas:5`), whereas other bad values
  // are refused. `pct` takes one decimal at most and is normalised: `50.0` becomes `50`, `-0`
  // becomes `0`. A missing required parameter and an invalid one get different texts. For
  // `/tranche`, parameter order is free and `boucle=0` adds no suffix.
  const Cas cas[] = {
      {"/volume/haut?pas=25", 200, "volume/haut:5"},
      {"/volume/haut?pas=3", 200, "volume/haut:3"},
      {"/volume/bas", 200, "volume/bas:5"},
      {"/volume/bas?pas=2.5", 200, "volume/bas:5"},
      {"/aller?pct=12.5", 200, "t:aller:12.5"},
      {"/aller?pct=50.0", 200, "t:aller:50"},
      {"/aller?pct=100", 200, "t:aller:100"},
      {"/aller?pct=12.55", 400, "pct : de 0 à 100"},
      {"/aller?pct=100.1", 400, "pct : de 0 à 100"},
      {"/aller?pct=-0", 200, "t:aller:0"},
      {"/aller", 400, "pct obligatoire"},
      {"/aller?pct", 400, "pct obligatoire"},  // a part without "=" never matches
      {"/aller?pct=%35%30", 200, "t:aller:50"},
      {"/aller?pct=5%", 400, "pct : de 0 à 100"},
      {"/vitesse?ct=-300", 200, "t:vitesse:-300"},
      {"/vitesse?ct=1.5", 400, "ct : entier de -1200 à 1200"},
      {"/vitesse?ct=1201", 400, "ct : entier de -1200 à 1200"},
      {"/volume?v=80", 200, "t:volume:80"},
      {"/volume?v=", 400, "v : de 0 à 100"},
      {"/viz?id=u:Ma_cre-ation9", 200, "t:viz:u:Ma_cre-ation9"},
      {"/viz?id=spectre", 200, "t:viz:spectre"},
      {"/viz?id=Spectre", 400, "id : visualisation inconnue"},
      {"/viz?id=abcdefghijklmnopq", 400, "id : visualisation inconnue"},
      {"/viz", 400, "id obligatoire"},
      {"/muet?v=2", 400, "v : 0 ou 1"},
      {"/muet", 200, "t:muet"},
      {"/muet?v=1", 200, "t:muet:1"},
      {"/scene/fenetre?v=0", 200, "t:scene/fenetre:0"},
      {"/avancer", 200, "t:avancer"},
      {"/reculer?s=30", 200, "t:reculer:30"},
      {"/avancer?s=601", 400, "s : entier de 1 à 600"},
      {"/ecoute?mode=side", 200, "t:ecoute:side"},
      {"/ecoute?mode=Side", 400, "mode : stereo, mono, gauche, droite, mid ou side"},
      {"/ecoute", 400, "mode obligatoire"},
      {"/note?n=5", 200, "t:note:5"},
      {"/note?n=6", 400, "n : de 0 à 5"},
      {"/sommeil?min=piste", 200, "t:sommeil:piste"},
      {"/sommeil?min=45", 400, "min : 0, 15, 30, 60, 90 ou piste"},
      {"/tranche?n=3&boucle=1", 200, "t:tranche:3:1"},
      {"/tranche?boucle=0&n=15", 200, "t:tranche:15"},
      {"/tranche?n=16", 400, "n : de 1 à 15"},
      {"/tranche?n=2&boucle=oui", 400, "boucle : 0 ou 1"},
      {"/tranche", 400, "n obligatoire"},
      {"/ab/effacer?x=1", 200, "t:ab/effacer"},
      {"/sommeil/suivant", 200, "t:sommeil/suivant"},
  };
  for (const auto& c : cas) {
    const auto r = traiter(requete("GET " + std::string(c.cible) + " HTTP/1.1"));
    EXPECT_EQ(r.statut, c.statut) << c.cible;
    if (c.statut == 200) {
      // An absent message compares unequal to a string, so this also proves that an order was
      // produced.
      EXPECT_EQ(r.message, std::string(c.attendu)) << c.cible;
      EXPECT_EQ(r.corps, R"({"ok":true})");
    } else {
      EXPECT_EQ(r.corps, R"({"erreur":")" + std::string(c.attendu) + "\"}") << c.cible;
      // A refusal must leave the message empty, or a rejected order could still be posted.
      EXPECT_FALSE(r.message) << c.cible;
    }
  }
}

TEST(RequeteTelecommande, ParametresDecodes) {
  // Hex digits work in either case, and `+` stays a plus sign instead of becoming a space.
  EXPECT_EQ(parametre_requete("a=1&b=%C3%a9+", "b"), "é+");
  // The first duplicate wins, unlike repeated headers, where the last one counts.
  EXPECT_EQ(parametre_requete("b=1&b=2", "b"), "1");
  EXPECT_EQ(parametre_requete("ba=1", "b"), std::nullopt);
  // A value that cannot be decoded becomes a single NUL, not an absent parameter. That is why
  // `/aller?pct=5%` above is refused for its range and not with `pct obligatoire`.
  EXPECT_EQ(parametre_requete("b=%zz", "b"), std::string(1, '\0'));
  EXPECT_EQ(parametre_requete("b=%ff", "b"), std::string(1, '\0'));  // not UTF-8
  EXPECT_EQ(parametre_requete("b=%4", "b"), std::string(1, '\0'));
  EXPECT_EQ(parametre_requete("", "b"), std::nullopt);
}

TEST(RequeteTelecommande, ReponseHttp) {
  // The third field, the order message, has no place in the HTTP text; only the status and body
  // are written.
  const std::string r = ecrire_reponse_http({403, std::string(k403), std::nullopt});
  EXPECT_EQ(r, "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                   std::to_string(k403.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" +
                   std::string(k403));
  EXPECT_TRUE(ecrire_reponse_http({503, "{}", std::nullopt}).starts_with("HTTP/1.1 503 Service Unavailable\r\n"));
}

}  // namespace telecommande_ordres_test
}  // namespace
}  // namespace ulma
