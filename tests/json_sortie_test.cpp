// The reply writer: string literals, numbers, lists, optionals and nested records, and the
// remote control's string literal writer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "commun/json_sortie.h"
#include "commandes/requete.h"
#include "coquille/boite_aux_lettres.h"

namespace ulma {
namespace {
namespace json_sortie_test {

std::string chaine(std::string_view t, bool courts_bf = true) {
  std::string s;
  ajouter_chaine_json(s, t, courts_bf);
  return s;
}

using namespace std::string_literals;

struct CasChaine {
  std::string entree;
  std::string attendu;  // the literal, quotes included
};

// Quotes, backslashes and controls below 0x20 are escaped; 0x7F, the slash, U+2028 and non-ASCII
// text pass through as they are. The NUL case needs the s suffix, since a plain literal would end
// at its first byte and give an empty string.
TEST(ChaineJson, Echappements) {
  const CasChaine cas[] = {
      {"", R"("")"},
      {R"(a"b)", R"("a\"b")"},
      {R"(C:\dossier\x)", R"("C:\\dossier\\x")"},
      {"a\tb", R"("a\tb")"},
      {"\n\r", R"("\n\r")"},
      {"\b\f", R"("\b\f")"},
      {"\x01", R"("\u0001")"},
      {"\x1b", R"("\u001b")"},
      {"\x1f\x0b", R"("\u001f\u000b")"},
      {"\0"s, R"("\u0000")"},
      {"\x7f", "\"\x7f\""},
      {"/musique/été/Ça ira.flac", "\"/musique/été/Ça ira.flac\""},
      {"\u2028\u2029", "\"\u2028\u2029\""},
      {"日本語 🎵", "\"日本語 🎵\""},
      {"\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},  // U+10FFFF, the last scalar value
  };
  for (const auto& c : cas) {
    EXPECT_EQ(chaine(c.entree), c.attendu) << c.entree;
    // Each literal reads back to its text.
    EXPECT_EQ(Json::parse(c.attendu).get<std::string>(), c.entree) << c.attendu;
  }
}

TEST(ChaineJson, OctetsInvalidesDevenusFFFD) {
  const std::string fffd = "\xEF\xBF\xBD";
  // A single bad byte between valid text is one U+FFFD; the text around it survives.
  EXPECT_EQ(chaine("a\xffz"), "\"a" + fffd + "z\"");
  EXPECT_EQ(chaine("a\x80z"), "\"a" + fffd + "z\"");
  EXPECT_EQ(chaine("\xc3"), "\"" + fffd + "\"");
  // The broken sequence ends before the parenthesis, which must survive: a lead byte may not
  // swallow a following ASCII character.
  EXPECT_EQ(chaine("\xc3("), "\"" + fffd + "(\"");
  // Overlong forms, surrogates, values past U+10FFFF and truncated sequences: never
  // copied through, always valid UTF-8 out.
  for (const std::string& mauvais : {"\xc0\xaf"s, "\xe0\x80\xaf"s, "\xed\xa0\x80"s, "\xf4\x90\x80\x80"s,
                                     "\xf8\x88\x80\x80\x80"s, "\xe2\x82"s, "\xf0\x9f\x8e"s, "é\xe9t\xe9"s}) {
    const std::string s = chaine(mauvais);
    SCOPED_TRACE(s);
    Json j;
    ASSERT_NO_THROW(j = Json::parse(s));
    const std::string lu = j.get<std::string>();
    // Asks for at least one replacement, not a count, so how a longer bad sequence is divided into
    // U+FFFD stays open here.
    EXPECT_THAT(lu, ::testing::HasSubstr(fffd));
    EXPECT_NO_THROW((void)Json(lu).dump());  // valid UTF-8
  }
}

// Runs the same table through ecrire_chaine_json and through ajouter_chaine_json with courts_bf
// off, so the two writers must agree byte for byte. Tab, line feed and carriage return keep their
// short forms in both.
TEST(ChaineJson, EcrireChaineJsonDeLaTelecommande) {
  const CasChaine cas[] = {
      {R"(C:\a "b")", R"("C:\\a \"b\"")"},
      {"\x01", R"("\u0001")"},
      {"\x1b", R"("\u001b")"},
      {"\b", R"("\u0008")"},
      {"\f", R"("\u000c")"},
      {"\t\n\r", R"("\t\n\r")"},
      {"", R"("")"},
      {"\x7f\u2028é/", "\"\x7f\u2028é/\""},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(ecrire_chaine_json(c.entree), c.attendu) << c.entree;
    EXPECT_EQ(chaine(c.entree, false), c.attendu) << c.entree;
  }
}

// --- Numbers. ---

std::string nombre(double v) {
  std::string s;
  ajouter_nombre_json(s, v);
  return s;
}

// JSON has no token for NaN or infinity, so null takes their place, for float as for double.
TEST(NombreJson, NonFiniDevientNull) {
  EXPECT_EQ(nombre(2.5), "2.5");
  EXPECT_EQ(nombre(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(nombre(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(nombre(-std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(en_json(std::numeric_limits<float>::quiet_NaN()), "null");
  EXPECT_EQ(en_json(-std::numeric_limits<float>::infinity()), "null");
  EXPECT_EQ(en_json(2.5f), "2.5");
  EXPECT_EQ(en_json(0.1f), "0.1");  // shortest for the float, not the double's 0.10000000149011612
}

// Significant digits of a decimal text: those of its mantissa without the leading and
// trailing zeros.
int chiffres_significatifs(const std::string& t) {
  std::string chiffres;
  // Cutting at the exponent keeps its digits out of the count: 1e300 has one significant digit.
  // Without an exponent, find_first_of gives npos and substr keeps the whole text.
  for (char c : t.substr(0, t.find_first_of("eE"))) {
    if (c >= '0' && c <= '9') chiffres.push_back(c);
  }
  // 0.0010 collects 00010 and keeps only the 1, so the result is 1. Text made of zeros alone also
  // counts as 1.
  const auto debut = chiffres.find_first_not_of('0');
  if (debut == std::string::npos) return 1;
  const auto fin = chiffres.find_last_not_of('0');
  return static_cast<int>(fin - debut + 1);
}

TEST(NombreJson, PlusCourteFormeQuiRelitLaMemeValeur) {
  struct Cas {
    double v;
    const char* court;  // expected text where it is unambiguous, else nullptr
  };
  const Cas cas[] = {
      {0.1, "0.1"},
      {1e-7, nullptr},
      {1e300, nullptr},
      {5e-324, nullptr},
      {123456789.125, "123456789.125"},
      {-2.0, "-2"},
      {1.0 / 3.0, "0.3333333333333333"},
      {std::numeric_limits<double>::max(), nullptr},
      {std::numeric_limits<double>::min(), nullptr},
      {std::numeric_limits<double>::denorm_min(), nullptr},
      {9007199254740993.0, nullptr},
      {1e21, nullptr},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const auto& c : cas) {
    const std::string t = nombre(c.v);
    SCOPED_TRACE(t);
    if (c.court != nullptr) {
      EXPECT_EQ(t, c.court);
    }
    // Valid JSON, read back bit for bit by the page's parser and by strtod.
    const Json j = Json::parse(t);
    ASSERT_TRUE(j.is_number());
    // Comparing bit patterns is stricter than ==, which treats 0 and -0 as equal.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(j.get<double>()), std::bit_cast<std::uint64_t>(c.v));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(std::strtod(t.c_str(), nullptr)), std::bit_cast<std::uint64_t>(c.v));
    // Shortest: with one significant digit fewer no decimal reads back to the value.
    const int d = chiffres_significatifs(t);
    // With %.*e one digit comes before the point, so a precision of d - 2 leaves d - 1 digits:
    // 0.3333333333333333 has 16 and is retried with 15. For d = 1 the precision would be negative,
    // which printf ignores in favour of six decimals, and the check would fail wrongly.
    if (d > 1) {
      char moins[64];
      std::snprintf(moins, sizeof moins, "%.*e", d - 2, c.v);
      EXPECT_NE(std::strtod(moins, nullptr), c.v) << moins;
    }
  }
}

TEST(NombreJson, EntiersExacts) {
  EXPECT_EQ(en_json(std::uint64_t{5000000000}), "5000000000");
  // Past 2^53 a double cannot hold each integer, so this value comes out right only if it is never
  // routed through one.
  EXPECT_EQ(en_json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(en_json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(en_json(std::uint8_t{255}), "255");
  EXPECT_EQ(en_json(std::uint16_t{0}), "0");
  EXPECT_EQ(en_json(std::int32_t{-7}), "-7");
  EXPECT_EQ(Json::parse(en_json(std::numeric_limits<std::uint64_t>::max())).get<std::uint64_t>(),
            std::numeric_limits<std::uint64_t>::max());
}

// --- Composite values. ---

struct Feuille {
  std::uint32_t a = 0;
  std::optional<std::string> b;
};

// Writing a record means bracketing champ calls between debut_objet and fin_objet; call order is
// key order. Branche's overload relies on this one for une, liste and absente.
void ecrire_json(SortieJson& s, const Feuille& f) {
  s.debut_objet();
  champ(s, "a", f.a);
  champ(s, "b", f.b);
  s.fin_objet();
}

struct Branche {
  std::string nom;
  Feuille une;
  std::vector<Feuille> liste;
  std::vector<std::uint32_t> vide;
  std::optional<Feuille> absente;
  double duree = 0;
  bool drapeau = false;
  std::vector<std::vector<std::string>> imbriques;
};

void ecrire_json(SortieJson& s, const Branche& b) {
  s.debut_objet();
  champ(s, "nom", b.nom);
  champ(s, "une", b.une);
  champ(s, "liste", b.liste);
  champ(s, "vide", b.vide);
  champ(s, "absente", b.absente);
  champ(s, "duree", b.duree);
  champ(s, "drapeau", b.drapeau);
  champ(s, "imbriques", b.imbriques);
  s.fin_objet();
}

TEST(SortieJson, ValeursSimples) {
  EXPECT_EQ(en_json(std::vector<std::uint32_t>{}), "[]");
  EXPECT_EQ(en_json(std::vector<std::string>{"a", "b\"c"}), R"(["a","b\"c"])");
  EXPECT_EQ(en_json(std::optional<std::string>{}), "null");
  // An optional that holds NaN and an empty one both end as null, so a reader cannot tell them
  // apart.
  EXPECT_EQ(en_json(std::optional<double>{std::nan("")}), "null");
  EXPECT_EQ(en_json(std::optional<double>{2.5}), "2.5");
  EXPECT_EQ(en_json(true), "true");
  EXPECT_EQ(en_json(std::string("é")), "\"é\"");
  EXPECT_EQ(en_json(std::vector<bool>{}), "[]");
}

TEST(SortieJson, RecordsImbriquesEtVirgules) {
  Branche b;
  b.nom = "x";
  b.une = {1, std::nullopt};
  b.liste = {{2, "y"}, {3, std::nullopt}};
  b.duree = std::numeric_limits<double>::infinity();
  b.drapeau = true;
  // Empty lists at both ends show that an empty element still takes its comma and that its
  // brackets disturb nothing around it.
  b.imbriques = {{}, {"p", "q"}, {}};
  const std::string t = en_json(b);
  EXPECT_EQ(t,
            R"({"nom":"x","une":{"a":1,"b":null},"liste":[{"a":2,"b":"y"},{"a":3,"b":null}],"vide":[],)"
            R"("absente":null,"duree":null,"drapeau":true,"imbriques":[[],["p","q"],[]]})");
  const Json j = Json::parse(t);
  std::vector<std::string> cles;
  for (auto it = j.begin(); it != j.end(); ++it) cles.push_back(it.key());
  // This holds only if Json keeps insertion order; a parser that sorted its keys would put absente
  // first.
  EXPECT_EQ(cles, (std::vector<std::string>{"nom", "une", "liste", "vide", "absente", "duree", "drapeau",
                                            "imbriques"}));

  std::vector<Branche> deux(2);
  deux[1].absente = Feuille{9, "z"};
  EXPECT_EQ(en_json(deux),
            R"([{"nom":"","une":{"a":0,"b":null},"liste":[],"vide":[],"absente":null,"duree":0,"drapeau":false,)"
            R"("imbriques":[]},{"nom":"","une":{"a":0,"b":null},"liste":[],"vide":[],"absente":{"a":9,"b":"z"},)"
            R"("duree":0,"drapeau":false,"imbriques":[]}])");
}

TEST(SortieJson, ValeurBruteEtSequencesALaMain) {
  SortieJson s;
  s.debut_tableau();
  // brut adds ready-made JSON without quoting it, yet it counts as an element: the null after it
  // gets a comma. After cle, the next value gets none.
  s.brut(R"({"deja":"encode"})");
  s.nul();
  s.debut_objet();
  s.cle("k");
  s.brut("[1,2]");
  s.cle("l");
  s.debut_tableau();
  s.fin_tableau();
  s.fin_objet();
  // Back in the outer list after a closed object, whose end must restore the comma state: -1
  // follows a comma though the inner list was empty.
  s.entier_signe(-1);
  s.fin_tableau();
  EXPECT_EQ(s.vue(), R"([{"deja":"encode"},null,{"k":[1,2],"l":[]},-1])");
  EXPECT_TRUE(Json::accept(s.prendre()));
}

}  // namespace json_sortie_test
}  // namespace
}  // namespace ulma
