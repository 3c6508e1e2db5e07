// MOGG headers laid over multichannel Ogg Vorbis made by ffmpeg from sine stems: the
// stereo sums against the stems, the facts, the encrypted and the false headers, seeks;
// and over files made by sox, the side each stem reaches.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "formats/decodage.h"
#include "formats/lecteur.h"
#include "formats/mogg.h"
#include "outils_dossier.h"
#include "outils_formats.h"

namespace {
namespace formats_mogg_test {

using namespace ulma;
using namespace ulma::essais;
// The builder of tests/, not the commands' byte vector (ulma::Octets) that other files of
// this program declare: they are compiled in one unit with this one.
using ulma::essais::Octets;

namespace {

// `canaux` stems (sines of 300, 500, 700... Hz), 4 s at 44,100 Hz, in one Ogg Vorbis.
std::string ogg_multipiste(const Temporaire& t, std::uint32_t canaux) {
  const std::string chemin = (t / ("stems" + std::to_string(canaux) + ".ogg")).string();
  std::string entrees, filtre;
  for (std::uint32_t k = 0; k < canaux; ++k) {
    entrees += " -f lavfi -i 'sine=frequency=" + std::to_string(300 + 200 * k) + ":duration=4'";
  }
  if (canaux > 1) filtre = " -filter_complex amerge=inputs=" + std::to_string(canaux);
  EXPECT_EQ(executer("ffmpeg -nostdin -y" + entrees + filtre + " -c:a libvorbis '" + chemin + "'"), 0);
  return chemin;
}

std::string lire(const std::string& chemin) {
  std::ifstream e(chemin, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(e)), {});
}

// A MOGG header of `version` with two seek-map entries, the Ogg stream after them.
std::string mogg(std::uint32_t version, const std::string& ogg) {
  Octets o;
  o.le(version, 4).le(20 + 16, 4).le(0x0F, 4).le(0, 4).le(2, 4);
  for (std::uint32_t k = 0; k < 2; ++k) o.le(k * 1000, 4).le(k * 44100, 4);
  return o.o + ogg;
}

std::string texte_de(const std::string& chemin) {
  auto p = ouvrir_piste(chemin);
  return p.ok() ? "" : p.erreur().message;
}

}  // namespace

TEST(FormatsMogg, LesSommesGaucheDroiteSuiventLesPistes) {
  Temporaire t("ulma-mogg");
  const struct {
    std::uint32_t canaux;
    std::vector<std::pair<float, float>> gains;
  } cas[] = {
      {1, {{1, 1}}},
      {2, {{1, 0}, {0, 1}}},
      {5, {{1, 0}, {0, 1}, {1, 0}, {0, 1}, {0.70710677f, 0.70710677f}}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.canaux);
    const std::string ogg = ogg_multipiste(t, c.canaux);
    // The stems as the Vorbis decoder gives them, interleaved.
    const std::vector<float> pistes = decode_ffmpeg(ogg, (t / "pistes.f32").string());
    const std::string chemin = (t / ("m" + std::to_string(c.canaux) + ".mogg")).string();
    const std::string contenu = mogg(10, lire(ogg));
    ecrire_fichier(chemin, contenu);
    auto p = ouvrir_piste(chemin);
    ASSERT_TRUE(p.ok()) << p.erreur().message;
    EXPECT_EQ((*p)->freq(), 44100u);
    EXPECT_EQ((*p)->canaux(), 2u);
    EXPECT_EQ((*p)->images_declarees(), 4u * 44100);
    const InfoFormat i = (*p)->infos();
    EXPECT_EQ(i.conteneur, "MOGG");
    EXPECT_EQ(i.codec, "Vorbis");
    EXPECT_EQ(i.codec_code, "mogg");
    EXPECT_EQ(i.canaux, c.canaux);
    EXPECT_EQ(i.images, 4u * 44100);
    EXPECT_EQ(i.octets_audio, contenu.size() - (20 + 16));
    const Decode d = decoder_tout(**p);
    ASSERT_EQ(d.images(), 4u * 44100);
    ASSERT_EQ(pistes.size(), d.images() * c.canaux);
    for (std::size_t f = 0; f < d.images(); ++f) {
      float g = 0, r = 0;
      // Stem k of the file is the decoder's plane `mogg_plan_decode(k)` (checked on its
      // own below, on files whose channel order no decoder chose).
      for (std::uint32_t k = 0; k < c.canaux; ++k) {
        const std::uint32_t plan = mogg_plan_decode(k, c.canaux);
        g += pistes[f * c.canaux + plan] * c.gains[k].first;
        r += pistes[f * c.canaux + plan] * c.gains[k].second;
      }
      ASSERT_NEAR(d.plans[0][f], g, 1e-5) << f;
      ASSERT_NEAR(d.plans[1][f], r, 1e-5) << f;
    }
    // Frame 100,000 is reached although decoding starts before it; 5,000 from the start.
    verifier_sauts(**p, d, {100000, 5000, 0, 4 * 44100 - 100, 44100});
  }
}

TEST(FormatsMogg, LesEntetesChiffresOuFauxNeSontPasLus) {
  Temporaire t("ulma-mogg");
  const std::string ogg = lire(ogg_multipiste(t, 2));
  Octets decale{mogg(10, ogg)};
  decale.poser(4, 40, 4);  // the Ogg stream is at 36
  Octets carte{mogg(10, ogg)};
  carte.poser(4, 24, 4);
  const struct {
    std::string nom, contenu, texte;
    bool infos;
  } cas[] = {
      {"v11.mogg", mogg(11, ogg), "MOGG chiffré (version 0x0b) : Ulma ne lit que les MOGG non chiffrés", false},
      {"v16.mogg", mogg(16, ogg), "MOGG chiffré (version 0x10) : Ulma ne lit que les MOGG non chiffrés", false},
      // A version-10 header whose offset misses the Ogg stream is no MOGG: the library's
      // readers are asked, and none starts there.
      {"decale.mogg", decale.o, "Format non pris en charge : « decale.mogg »", false},
      // An offset inside the seek map: not a sound header either.
      {"carte.mogg", carte.o, "Format non pris en charge : « carte.mogg »", false},
      {"vorbis.mogg", mogg(10, ogg), "", true},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string chemin = (t / c.nom).string();
    ecrire_fichier(chemin, c.contenu);
    EXPECT_EQ(texte_de(chemin), c.texte);
    EXPECT_EQ(lire_infos(chemin).has_value(), c.infos);
  }
}

// Which side each stem reaches, told by files whose stems are all silent but one. The
// files are made by sox, which writes the channels in the order given, with no layout of
// its own: the stream's channel k is stem k, whatever order a decoder gives them in. The
// tone is low, so that the channel a six- or eight-channel Vorbis encoder treats as LFE
// keeps it.
TEST(FormatsMogg, ChaquePisteVaDuCoteDeSonRangDansLeFichier) {
  Temporaire t("ulma-mogg");
  const std::string ton = (t / "ton.wav").string(), muet = (t / "muet.wav").string();
  ASSERT_EQ(executer("sox -n -r 44100 -c 1 '" + ton + "' synth 0.5 sine 60 vol 0.5"), 0);
  ASSERT_EQ(executer("sox -n -r 44100 -c 1 '" + muet + "' trim 0 0.5"), 0);
  for (std::uint32_t n = 3; n <= 8; ++n) {
    for (std::uint32_t k = 0; k < n; ++k) {
      SCOPED_TRACE(std::to_string(k) + " of " + std::to_string(n));
      std::string entrees;
      for (std::uint32_t j = 0; j < n; ++j) entrees += " '" + (j == k ? ton : muet) + "'";
      const std::string ogg = (t / "seule.ogg").string();
      ASSERT_EQ(executer("sox -M" + entrees + " '" + ogg + "'"), 0);
      const std::string chemin = (t / "seule.mogg").string();
      ecrire_fichier(chemin, mogg(10, lire(ogg)));
      auto p = ouvrir_piste(chemin);
      ASSERT_TRUE(p.ok()) << p.erreur().message;
      const Decode d = decoder_tout(**p);
      double energie[2] = {0, 0};
      for (std::size_t f = 0; f < d.images(); ++f) {
        for (int c = 0; c < 2; ++c) energie[c] += static_cast<double>(d.plans[c][f]) * d.plans[c][f];
      }
      const double total = energie[0] + energie[1];
      ASSERT_GT(total, 0.0);
      const auto [gg, gd] = mogg_gains(k, n);
      EXPECT_NEAR(energie[0] / total, gg * gg / (gg * gg + gd * gd), 0.01);
      EXPECT_NEAR(energie[1] / total, gd * gd / (gg * gg + gd * gd), 0.01);
    }
  }
}

}  // namespace formats_mogg_test
}  // namespace
