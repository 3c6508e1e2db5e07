// The shell's policy for command requests, without any web view: the caller checks, the
// body's reading and the answer to a name no command takes.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "coquille/accueil_commandes.h"
#include "coquille/pont_socket.h"

namespace ulma {
namespace {
namespace accueil_commandes_test {

// Checks, with tables of cases, who may send the shell a command and how a request is read and
// answered, once for the direct call and once for the socket. Lambdas stand in for the body
// reader, the command table and the sender, and they count or record their calls, so a test sees
// both the answer and what was not run. A request passes the caller checks first, then its body is
// read, then the name is looked up, and a refusal ends it at that step. The later tests go down to
// the socket's frames: the heads written, the heads read and the unmasking.
constexpr std::string_view kPage = "ulma://localhost/Ulma.html";

// The defaults describe a request that is accepted, so a case names only what it changes and a
// refusal can be put down to that change. Designated initializers must follow the order of
// declaration, so moving a member here breaks the cases that set it.
struct Cas {
  const char* quoi;
  const char* methode = "POST";
  // Empty means that the request carried no Origin at all, which differs from the text "null": the
  // first can be accepted, the second is refused.
  std::optional<std::string_view> origine = std::nullopt;
  std::string_view type = "application/json";
  bool vue_de_la_page = true;
  std::string_view adresse_vue = kPage;
  std::string corps = "";
  const char* nom = "pris";
  // The refusal, or (statut 0) the body the command received: "json <text>" or "octets <n>".
  unsigned statut = 0;
  // Compared word for word except for a 400, where only the start of the text is checked; those
  // cases leave the default in place.
  std::string attendu = "json {}";
};

// Prints the parsed value again instead of the bytes received, so spacing is lost: "[1,\n2]" gives
// "json [1,2]". Raw bytes are reduced to their count, "abc" giving "octets 3".
std::string corps_en_texte(const Corps& c) {
  if (const auto* j = std::get_if<Json>(&c)) return "json " + j->dump();
  return "octets " + std::to_string(std::get<Octets>(c).size());
}

TEST(AccueilCommandes, QuiPeutAppelerEtCeQueLaCommandeRecoit) {
  // With the page's Origin, even text/plain is accepted and read as JSON. Without an Origin, the
  // type and the view's address decide: application/json from kPage passes, while text/plain, an
  // empty type or a view showing about:blank gets 403. The look-alikes extend the right text by a
  // few characters, so a comparison by bare prefix would let them through. The last case breaks
  // two rules at once, and its 405 shows that the method is judged before the name.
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
      {.quoi = "a number past the range of a double", .corps = R"({"v":1e999})", .statut = 400},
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
    // Counts the body reads; the reader is handed over as a function so that a refusal can come
    // before any read.
    int lectures = 0;
    std::optional<std::string> recu;
    int reponses = 0;
    // An empty result means that a command took the request and answers through the last function;
    // otherwise the result is the refusal itself and that function is not called.
    const auto refus = accueillir_commande(
        std::move(d),
        [&] {
          ++lectures;
          return Octets(c.corps.begin(), c.corps.end());
        },
        [&](Requete&& r, Repondeur rep) {
          // False says that no command has this name, which becomes the 404. It is returned before
          // the body is recorded or the answer function used, so the count of answers stays at
          // zero.
          if (r.nom != "pris") return false;
          recu = corps_en_texte(r.corps);
          // Answers before returning, which is why the count can be checked as soon as the call is
          // over.
          rep(Reponse::nul());
          return true;
        },
        [&](Reponse) { ++reponses; });
    if (c.statut == 0) {
      // The text after << is evaluated only when the check fails, so the refusal is read only when
      // there is one.
      EXPECT_FALSE(refus) << refus->statut << " " << refus->texte;
      EXPECT_EQ(recu, c.attendu);
      EXPECT_EQ(reponses, 1);
      continue;
    }
    // Must be an ASSERT, since the lines below read the refusal; a failure here leaves the test
    // and the remaining cases do not run.
    ASSERT_TRUE(refus);
    EXPECT_EQ(refus->statut, c.statut);
    // Only the fixed prefix is compared, the detail after it being left free. Searching backwards
    // from position 0 can match only at the very start.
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

// At namespace scope: the cases' default members read them.
constexpr std::string_view kJetonSocket = "0123456789abcdef0123456789abcdef";
// Both user ids are passed to the function as arguments, so this number need not be that of the
// user running the tests.
constexpr unsigned kUidMoi = 1000;

TEST(PontSocket, QuelleConnexionEstPrise) {
  struct CasPoignee {
    const char* quoi;
    // A slash and the token, 33 characters in all.
    std::string_view chemin = "/0123456789abcdef0123456789abcdef";
    std::optional<std::string_view> origine = "ulma://localhost";
    // Empty when the peer's user could not be found, which must be refused like another user and
    // not taken for our own.
    std::optional<unsigned> uid_pair = kUidMoi;
    const char* refus = nullptr;  // the refusal's text, or none
  };
  // Each refused case breaks a single condition, so the expected text tells which check caught it.
  // The near misses matter most: "another token" differs in its last character alone, and the
  // token without its slash has a digit added to keep the right length of 33, so neither a partial
  // comparison nor a length check would be enough.
  const CasPoignee cas[] = {
      {.quoi = "the page, with this run's token, from our own user"},
      {.quoi = "no token", .chemin = "/", .refus = "Jeton refusé."},
      {.quoi = "no path", .chemin = "", .refus = "Jeton refusé."},
      {.quoi = "another token", .chemin = "/0123456789abcdef0123456789abcdee", .refus = "Jeton refusé."},
      {.quoi = "the token and more", .chemin = "/0123456789abcdef0123456789abcdef/", .refus = "Jeton refusé."},
      {.quoi = "a prefix of the token", .chemin = "/0123456789abcdef", .refus = "Jeton refusé."},
      {.quoi = "upper-case token", .chemin = "/0123456789ABCDEF0123456789ABCDEF", .refus = "Jeton refusé."},
      {.quoi = "the token without the slash", .chemin = "0123456789abcdef0123456789abcdef0", .refus = "Jeton refusé."},
      {.quoi = "no Origin (not a browser's page)", .origine = std::nullopt, .refus = "Origine refusée."},
      {.quoi = "the local-file server's origin", .origine = "http://127.0.0.1:8000", .refus = "Origine refusée."},
      {.quoi = "the opaque origin", .origine = "null", .refus = "Origine refusée."},
      {.quoi = "a look-alike origin", .origine = "ulma://localhost.evil", .refus = "Origine refusée."},
      {.quoi = "the page's address as origin", .origine = "ulma://localhost/Ulma.html", .refus = "Origine refusée."},
      {.quoi = "another user's peer", .uid_pair = 1001, .refus = "Pair refusé."},
      {.quoi = "root's peer", .uid_pair = 0, .refus = "Pair refusé."},
      {.quoi = "a peer not found in the kernel's table", .uid_pair = std::nullopt, .refus = "Pair refusé."},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.quoi);
    const auto refus = accueillir_socket({c.chemin, c.origine, c.uid_pair}, kJetonSocket, kUidMoi);
    if (c.refus == nullptr) {
      EXPECT_FALSE(refus) << refus->texte;
    } else {
      // The inner parentheses keep the macro from splitting its arguments at the comma inside the
      // braces.
      EXPECT_EQ(refus, (Refus{403, c.refus}));
    }
  }
  // Without a token of its own the server takes nobody.
  EXPECT_EQ(accueillir_socket({"/", "ulma://localhost", kUidMoi}, "", kUidMoi), (Refus{403, "Jeton refusé."}));
}

// A request is an id, a space, a name, a line end, then the JSON arguments. The answer repeats the
// id with a letter: j for a JSON value, e for an error, b when the bytes follow in a binary frame.
// So "7 pris\n{\"n\":1}" is answered by "7 j\nnull".
TEST(PontSocket, UneTrameDeRequeteEtSaReponse) {
  struct CasTrame {
    const char* quoi;
    std::string trame;
    // What went out, text then "+N" for a binary frame of N bytes; empty: not a request.
    std::string envoye;
    // Stays empty when the arguments are not JSON, because the command function is then not
    // reached. For an unknown name it is "json {}", since that function records the body before it
    // looks at the name.
    std::string recu = "";  // the body the command received
  };
  // Ids run from 1 to 9007199254740991, the largest integer up to which a JavaScript number is
  // exact, and are written without sign or leading zero. Once the id and name are readable, a
  // failure is answered under that id, as with "2 pris\n{"; a frame whose head cannot be read is
  // answered by nothing.
  const CasTrame cas[] = {
      {"JSON arguments", "7 pris\n{\"n\":1}", "7 j\nnull", R"(json {"n":1})"},
      {"no arguments", "9007199254740991 pris\n", "9007199254740991 j\nnull", "json {}"},
      {"a failure of the body", "3 echoue\n{}", "3 e\nVolume invalide.", "json {}"},
      {"binary bytes", "4 octets\n{}", "4 b+3", "json {}"},
      {"no bytes", "5 vide\n{}", "5 b+0", "json {}"},
      {"arguments that are not JSON", "2 pris\n{", "2 e\ninvalid JSON payload: "},
      {"a name no command takes", "6 inconnue_totalement\n{}", "6 e\nCommand inconnue_totalement not found", "json {}"},
      {"a newline inside the JSON", "8 pris\n[1,\n2]", "8 j\nnull", "json [1,2]"},
      {"no line end", "1 pris", ""},
      {"no name", "1 \n{}", ""},
      {"no id", " pris\n{}", ""},
      {"id zero", "0 pris\n{}", ""},
      {"a leading zero", "01 pris\n{}", ""},
      {"a negative id", "-1 pris\n{}", ""},
      {"an id past 2^53 - 1", "9007199254740992 pris\n{}", ""},
      {"an id that is not a number", "1a pris\n{}", ""},
      {"a line end before the name", "1\npris {}", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.quoi);
    std::string envoye;
    std::string recu;
    int envois = 0;
    // The result tells whether the frame was a request, not whether the command succeeded: an
    // unknown name still gives true, with an error sent.
    const bool lu = traiter_message_socket(
        c.trame, nullptr,
        [&](Requete&& r, Repondeur rep) {
          recu = corps_en_texte(r.corps);
          if (r.nom == "pris") rep(Reponse::nul());
          else if (r.nom == "echoue") rep(Reponse::echec("Volume invalide."));
          else if (r.nom == "octets") rep(Reponse::binaire({1, 2, 3}));
          else if (r.nom == "vide") rep(Reponse::binaire({}));
          else return false;
          return true;
        },
        [&](std::string texte, std::optional<Octets> binaire) {
          // The text and its bytes arrive in one call, so a binary answer also counts as one
          // sending.
          ++envois;
          envoye = texte;
          // Bytes that are present but empty still add "+0", which sets an empty binary answer
          // apart from one with text alone.
          if (binaire) envoye += "+" + std::to_string(binaire->size());
        });
    if (c.envoye.empty()) {
      EXPECT_FALSE(lu);
      EXPECT_EQ(envois, 0);
      continue;
    }
    EXPECT_TRUE(lu);
    EXPECT_EQ(envois, 1);
    // The start is compared in each case; the whole text is compared just below, except for the
    // JSON error, whose detail is left free.
    EXPECT_EQ(envoye.substr(0, c.envoye.size()), c.envoye);
    if (c.envoye.find("invalid JSON") == std::string::npos) EXPECT_EQ(envoye, c.envoye);
    EXPECT_EQ(recu, c.recu);
  }
}

// The frame heads the server writes: the shortest length form, FIN set, never masked.
TEST(TramesSocket, EnteteSelonLaLongueur) {
  // The lengths sit on both sides of each change of form. Up to 125 the length is the second byte
  // itself; 126 there announces two bytes and 127 eight, highest byte first, so 65536 ends in 1,
  // 0, 0.
  const struct {
    std::uint64_t longueur;
    std::vector<std::uint8_t> attendu;
  } cas[] = {
      {0, {0x82, 0}},
      {125, {0x82, 125}},
      {126, {0x82, 126, 0, 126}},
      {65535, {0x82, 126, 0xFF, 0xFF}},
      {65536, {0x82, 127, 0, 0, 0, 0, 0, 1, 0, 0}},
      {16u << 20, {0x82, 127, 0, 0, 0, 0, 1, 0, 0, 0}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.longueur);
    // Only the first taille bytes of the returned buffer belong to the head, so the comparison
    // stops there.
    const auto e = entete_trame(CodeTrame::Binaire, c.longueur);
    EXPECT_EQ(std::vector<std::uint8_t>(e.octets.begin(), e.octets.begin() + e.taille), c.attendu);
  }
  EXPECT_EQ(entete_trame(CodeTrame::Texte, 5).octets[0], 0x81);
}

// The heads the page's end sends, read back, and what ends the connection.
TEST(TramesSocket, LectureDesTetes) {
  // Four different values, so that a mask read in the wrong order or from the wrong offset fails
  // the comparison.
  constexpr std::uint8_t m0 = 0x37, m1 = 0xFA, m2 = 0x21, m3 = 0x3D;
  struct Cas {
    const char* quoi;
    std::vector<std::uint8_t> octets;
    // When set, the fields below are not looked at and keep their defaults.
    std::optional<DefautTrame> defaut;  // or the head below
    bool fin = true;
    CodeTrame code = CodeTrame::Texte;
    std::uint64_t longueur = 0;
    std::size_t taille = 0;
  };
  // The size covers the head alone, mask included: 2 + 4 = 6 for a short length, 2 + 2 + 4 = 8
  // with 16 bits, 2 + 8 + 4 = 14 with 64. In 0x85 the top bit says masked and the rest is the
  // length 5. The accepted cases hold no payload, so a head must be readable before its content
  // arrives. Incomplete means that more bytes may still make a valid head; Invalide means that
  // none can.
  const Cas cas[] = {
      {"a short masked text frame", {0x81, 0x85, m0, m1, m2, m3}, std::nullopt, true, CodeTrame::Texte, 5, 6},
      {"16-bit length", {0x81, 0xFE, 0x01, 0x00, m0, m1, m2, m3}, std::nullopt, true, CodeTrame::Texte, 256, 8},
      {"64-bit length", {0x01, 0xFF, 0, 0, 0, 0, 0, 1, 0, 0, m0, m1, m2, m3}, std::nullopt, false, CodeTrame::Texte,
       65536, 14},
      {"a continuation", {0x80, 0x80, m0, m1, m2, m3}, std::nullopt, true, CodeTrame::Suite, 0, 6},
      {"a ping", {0x89, 0x81, m0, m1, m2, m3}, std::nullopt, true, CodeTrame::Ping, 1, 6},
      {"nothing yet", {}, DefautTrame::Incomplete},
      {"one byte", {0x81}, DefautTrame::Incomplete},
      {"the mask not whole", {0x81, 0x85, m0, m1, m2}, DefautTrame::Incomplete},
      {"the 64-bit length not whole", {0x81, 0xFF, 0, 0, 0, 0}, DefautTrame::Incomplete},
      {"not masked", {0x81, 0x05, 'h', 'e', 'l', 'l', 'o'}, DefautTrame::Invalide},
      {"a reserved bit (no extension agreed)", {0xC1, 0x85, m0, m1, m2, m3}, DefautTrame::Invalide},
      {"an unknown code", {0x83, 0x80, m0, m1, m2, m3}, DefautTrame::Invalide},
      {"a control code above pong", {0x8B, 0x80, m0, m1, m2, m3}, DefautTrame::Invalide},
      {"a fragmented close", {0x08, 0x80, m0, m1, m2, m3}, DefautTrame::Invalide},
      {"a ping longer than 125 bytes", {0x89, 0xFE, 0, 126, m0, m1, m2, m3}, DefautTrame::Invalide},
      {"a length with its top bit set", {0x82, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0, m0, m1, m2, m3}, DefautTrame::Invalide},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.quoi);
    const auto lu = lire_tete_trame(c.octets);
    if (c.defaut) {
      ASSERT_TRUE(std::holds_alternative<DefautTrame>(lu));
      EXPECT_EQ(std::get<DefautTrame>(lu), *c.defaut);
      continue;
    }
    // Checked first because std::get throws when the variant holds the other type.
    ASSERT_TRUE(std::holds_alternative<TeteTrame>(lu));
    const auto& t = std::get<TeteTrame>(lu);
    EXPECT_EQ(t.fin, c.fin);
    EXPECT_EQ(t.code, c.code);
    EXPECT_EQ(t.longueur, c.longueur);
    EXPECT_EQ(t.taille, c.taille);
    EXPECT_EQ(t.masque, (std::array<std::uint8_t, 4>{m0, m1, m2, m3}));
  }
}

// The protocol's own example: "Hello" masked with 37 fa 21 3d.
TEST(TramesSocket, Demasquage) {
  // Five bytes for a mask of four, so the last one goes back to the first mask byte: 0x58 xor 0x37
  // is 0x6F, the letter o.
  std::vector<std::uint8_t> octets{0x7F, 0x9F, 0x4D, 0x51, 0x58};
  demasquer(octets, {0x37, 0xFA, 0x21, 0x3D});
  EXPECT_EQ(std::string(octets.begin(), octets.end()), "Hello");
}

}  // namespace accueil_commandes_test
}  // namespace
}  // namespace ulma
