// The UTF-8 module: decoding, validation, replacement and Unicode white space.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "commun/utf8.h"

namespace ulma {
namespace {
namespace commun_utf8_test {

const std::string R(kRemplacementUtf8);

struct CasSequence {
  const char* octets;
  std::optional<char32_t> valeur;  // of the sequence at 0; nothing when it is not valid
  std::size_t longueur;
};

TEST(Utf8, DecodageDuPremierPointCode) {
  const CasSequence cas[] = {
      {"A", U'A', 1},
      {"\xC2\xA0", 0xA0, 2},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xEF\xBF\xBD", 0xFFFD, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      // Continuation bytes must be 10xxxxxx.
      {"\xC2\x20", std::nullopt, 0},
      {"\xE2\x20\x80", std::nullopt, 0},
      {"\xE2\x80\x20", std::nullopt, 0},
      {"\xF0\x90\x80\x20", std::nullopt, 0},
      // Cut short.
      {"\xC2", std::nullopt, 0},
      {"\xE2\x82", std::nullopt, 0},
      {"\xF0\x90\x80", std::nullopt, 0},
      // Overlong forms, surrogates, above U+10FFFF, bytes that begin nothing.
      {"\xC0\xA0", std::nullopt, 0},
      {"\xC1\xBF", std::nullopt, 0},
      {"\xE0\x9F\xBF", std::nullopt, 0},
      {"\xF0\x8F\xBF\xBF", std::nullopt, 0},
      {"\xED\xA0\x80", std::nullopt, 0},
      {"\xF4\x90\x80\x80", std::nullopt, 0},
      {"\xF5\x80\x80\x80", std::nullopt, 0},
      {"\x80", std::nullopt, 0},
      {"\xFF", std::nullopt, 0},
  };
  for (const auto& c : cas) {
    const std::string_view s(c.octets);
    SCOPED_TRACE(testing::PrintToString(std::string(s)));
    const auto p = decoder_utf8(s, 0);
    ASSERT_EQ(p.has_value(), c.valeur.has_value());
    if (p) {
      EXPECT_EQ(p->valeur, *c.valeur);
      EXPECT_EQ(p->longueur, c.longueur);
    }
    EXPECT_EQ(longueur_utf8(s, 0), c.longueur);
    EXPECT_EQ(utf8_valide(s), c.valeur.has_value());
  }
}

TEST(Utf8, UnRemplacementParOctetFautif) {
  const std::pair<std::string, std::string> cas[] = {
      {"", ""},
      {"é€😀", "é€😀"},
      {"a\xFF" "b", "a" + R + "b"},
      {"\xE2\x82", R + R},
      {"\xED\xA0\x80", R + R + R},
      {"\xC2\x20", R + " "},
      {"x\xF0\x9F\x98", "x" + R + R + R},
      {"\xC0\xAF/", R + R + "/"},
  };
  for (const auto& [entree, attendu] : cas) {
    EXPECT_EQ(utf8_remplace(entree), attendu) << testing::PrintToString(entree);
    EXPECT_TRUE(utf8_valide(utf8_remplace(entree)));
  }
  EXPECT_FALSE(utf8_valide("ok\xC3"));
  EXPECT_TRUE(utf8_valide(std::string("a\0b", 3)));
}

TEST(Utf8, BlancsUnicode) {
  struct Cas {
    std::string texte;
    bool blanc;
    std::string rogne;
  };
  const Cas cas[] = {
      {"", true, ""},
      {"   \t\n\r\v\f", true, ""},
      {"\xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80",
       true, ""},
      {"  \t/x y\n", false, "/x y"},
      {"\xC2\xA0\xE2\x80\x83/m\xE3\x80\x80", false, "/m"},
      {"é", false, "é"},
      // Not white space: zero-width space, byte-order mark, a letter after spaces.
      {"\xE2\x80\x8B", false, "\xE2\x80\x8B"},
      {"\xEF\xBB\xBF", false, "\xEF\xBB\xBF"},
      // "\xC2\x20" is no U+00A0: a lone lead byte then a space, a name that is not blank.
      {"\xC2\x20", false, "\xC2"},
      {" \xC2\x20", false, "\xC2"},
      {"\xE2\x80\x20", false, "\xE2\x80"},
      {"\xA0 ", false, "\xA0"},
      // A trailing continuation byte is not the end of a white-space character.
      {"a\x80\x80", false, "a\x80\x80"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(testing::PrintToString(c.texte));
    EXPECT_EQ(blanc_unicode(c.texte), c.blanc);
    EXPECT_EQ(rogner_unicode(c.texte), c.rogne);
  }
  for (char32_t c : {U'\t', U'\r', U' ', char32_t{0x85}, char32_t{0xA0}, char32_t{0x2000}, char32_t{0x3000}}) {
    EXPECT_TRUE(espace_unicode(c)) << static_cast<std::uint32_t>(c);
  }
  for (char32_t c : {U'a', char32_t{0x08}, char32_t{0x200B}, char32_t{0xFEFF}, char32_t{0x180E}}) {
    EXPECT_FALSE(espace_unicode(c)) << static_cast<std::uint32_t>(c);
  }
}

}  // namespace commun_utf8_test
}  // namespace
}  // namespace ulma
