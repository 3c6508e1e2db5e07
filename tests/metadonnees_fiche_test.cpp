// The record's JSON form and the value functions that turn tag texts into fields.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "metadonnees/etiquettes.h"
#include "metadonnees/fiche.h"

namespace ulma {
namespace {
namespace metadonnees_fiche_test {

// Checks the pure steps between raw tag text and a stored record, with no audio file involved.
// Small parsers for genre, year, tempo and text are tried on tables of inputs and expected
// results. Lists of tags built in memory then go through the functions that pick and join values,
// where the order of the tags decides which one wins. Last, a record is written to JSON and read
// back, and malformed JSON must be refused.
TEST(Genre, NumerosEtParentheses) {
  // Text after the parentheses beats the number, so "(17)Rock & Roll" keeps its own wording. A
  // number past 191, a negative one or one too large for 64 bits comes back unchanged.
  const std::pair<const char*, const char*> cas[] = {
      {"(17)", "Rock"},  {"17", "Rock"},   {"(17)Rock & Roll", "Rock & Roll"}, {"(192)", "(192)"},
      {"()", "()"},      {"+5", "Funk"},   {"Jazz", "Jazz"},                    {"  (0) ", "Blues"},
      {"191", "Psybient"}, {"-5", "-5"},   {"99999999999999999999", "99999999999999999999"},
      {"(78)", "Rock \u2019n\u2019 Roll"},
  };
  for (const auto& [entree, attendu] : cas) EXPECT_EQ(genre_id3(entree), attendu) << entree;
  EXPECT_EQ(GENRES_ID3.front(), "Blues");
  EXPECT_EQ(GENRES_ID3[147], "Synthpop");
}

TEST(Annee, QuatreChiffresExactement) {
  // The run must be exactly four digits, so "12003" does not yield 2003. A run outside 1000 to
  // 2999 is skipped and the search goes on: 0999 is passed over for 1999.
  const std::pair<const char*, std::optional<std::uint16_t>> cas[] = {
      {"2003-05-01", 2003}, {"12003", std::nullopt}, {"0999", std::nullopt}, {"3000", std::nullopt},
      {"recorded 0999, released 1999", 1999}, {"", std::nullopt}, {"1000", 1000}, {"2999", 2999},
  };
  for (const auto& [entree, attendu] : cas) EXPECT_EQ(annee_dans_texte(entree), attendu) << entree;
}

TEST(Bpm, TexteVersTempo) {
  // A comma counts as the decimal point, and results are rounded to two decimals: 99.999 gives
  // 100.0, 999.994 gives 999.99.
  const std::pair<const char*, std::optional<double>> cas[] = {
      {"128,5", 128.5}, {"120 BPM", 120.0}, {"0.5", std::nullopt}, {"1000", std::nullopt},
      {"99.999", 100.0}, {" 1 ", 1.0}, {"abc", std::nullopt}, {"1.2.3", std::nullopt}, {".", std::nullopt},
      {"999.994", 999.99},
  };
  for (const auto& [entree, attendu] : cas) EXPECT_EQ(bpm_dans_texte(entree), attendu) << entree;
}

TEST(Textes, RognageEtRemplacement) {
  EXPECT_EQ(texte_non_vide("  a b \t"), "a b");
  // The three bytes are U+2003, a wide space outside ASCII; trimming removes it too, and nothing
  // left means no value.
  EXPECT_EQ(texte_non_vide(" \xe2\x80\x83 "), std::nullopt);
  // Reading stops at the first zero byte, so the X after it is dropped before trimming.
  const std::uint8_t champ[8] = {' ', 'D', 'e', 's', 'c', ' ', 0, 'X'};
  EXPECT_EQ(texte_nettoye(champ, 8), "Desc");
  const std::uint8_t vide[4] = {0, 'a', 'b', 'c'};
  EXPECT_EQ(texte_nettoye(vide, 4), std::nullopt);
}

TEST(Etiquettes, ArtistesPremiereEtiquetteSeulementSansDoublons) {
  // "A " equals "A" once trimmed, so it is not repeated.
  std::vector<Etiquette> e{{{"ARTIST", "", "A"}, {"ARTIST", "", "A "}, {"ARTIST", "", "B"}}, {{"ARTIST", "", "C"}}};
  EXPECT_EQ(joindre_valeurs(e, "ARTIST"), "A, B");
  // A tag holding only blanks counts as lacking the key, and the next tag is used.
  std::vector<Etiquette> vide_puis{{{"ARTIST", "", "  "}}, {{"ARTIST", "", "C"}}};
  EXPECT_EQ(joindre_valeurs(vide_puis, "ARTIST"), "C");
  EXPECT_EQ(joindre_valeurs(e, "ALBUM"), std::nullopt);
}

TEST(Etiquettes, CommentaireSansDescriptionPuisPasITunes) {
  Fiche f;
  remplir_depuis_etiquettes({{{"COMMENT", "ITUNNORM", "0000"}, {"COMMENT", "perso", "voici"}}}, f);
  EXPECT_EQ(f.commentaire, "voici");
  Fiche g;
  remplir_depuis_etiquettes({{{"COMMENT", "iTunSMPB", "x"}, {"DESCRIPTION", "", "Desc"}}}, g);
  EXPECT_EQ(g.commentaire, std::nullopt);  // the reader falls back on the description itself
  EXPECT_EQ(g.description, "Desc");
  Fiche h;
  // The comment without a description wins even when it comes second.
  remplir_depuis_etiquettes({{{"COMMENT", "x", "avec"}, {"COMMENT", "", "sans"}}}, h);
  EXPECT_EQ(h.commentaire, "sans");
}

TEST(Etiquettes, AnneeEtTempoParEtiquette) {
  Fiche f;
  // Each tag is exhausted before the next: the first has no year in DATE, but its ORIGINALDATE
  // beats the second tag's 2001. Its tempo of 0 is rejected, so 97 is taken.
  remplir_depuis_etiquettes({{{"DATE", "", "sans date"}, {"ORIGINALDATE", "", "1970"}, {"BPM", "", "0"}},
                             {{"DATE", "", "2001"}, {"BPM", "", "97"}}},
                            f);
  EXPECT_EQ(f.annee, 1970);
  EXPECT_EQ(f.bpm, 97.0);
  Fiche g;
  remplir_depuis_etiquettes({{{"ALBUMARTIST", "", "Groupe"}, {"GENRE", "", "(17)"}, {"KEY", "", "F#m"}}}, g);
  EXPECT_EQ(g.artiste, "Groupe");
  EXPECT_EQ(g.genre, "Rock");
  EXPECT_EQ(g.tonalite, "F#m");
}

TEST(Json, SeizeClesEtRetour) {
  Fiche f = fiche_vide("/a/é.mp3", "non audio");
  EXPECT_EQ(en_json(f),
            R"({"chemin":"/a/é.mp3","titre":null,"artiste":null,"album":null,"annee":null,"genre":null,"bpm":null,)"
            R"("tonalite":null,"commentaire":null,"description":null,"duree":null,"frequence":null,"canaux":null,)"
            R"("resolution":null,"debit":null,"erreur":"non audio"})");
  Fiche g;
  g.chemin = "/x.flac";
  g.titre = "T \"q\"";
  g.annee = 2999;
  g.bpm = 128.25;
  // One third has no finite decimal form, so equality after the round trip needs enough digits
  // written.
  g.duree = 1.0 / 3.0;
  g.frequence = 4294967295u;
  g.canaux = 255;
  g.resolution = 24;
  auto r = fiche_depuis_json(Json::parse(en_json(g)));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, g);
}

TEST(Json, LectureStricte) {
  EXPECT_TRUE(fiche_depuis_json(Json::parse(R"({"chemin":"/a"})")).ok());
  // Each text is valid JSON, so the refusal comes from the record reader: path missing or
  // mistyped, 70000 beyond 16 bits, a negative count, a fraction for an integer, an array as root.
  for (const char* mauvais : {R"({"titre":"x"})", R"({"chemin":3})", R"({"chemin":"/a","annee":70000})",
                              R"({"chemin":"/a","canaux":-1})", R"({"chemin":"/a","bpm":"x"})",
                              R"({"chemin":"/a","frequence":1.5})", R"([1])"}) {
    EXPECT_FALSE(fiche_depuis_json(Json::parse(mauvais)).ok()) << mauvais;
  }
}

}  // namespace metadonnees_fiche_test
}  // namespace
}  // namespace ulma
