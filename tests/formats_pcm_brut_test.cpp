// Our readers of AU, VOC, Wave64, RF64 and BW64: files written by ffmpeg decode to what
// ffmpeg decodes from them; hand-written headers show every field's rule and the texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/decodage.h"
#include "formats/lecteur.h"
#include "outils_dossier.h"
#include "outils_formats.h"

namespace {
namespace formats_pcm_brut_test {

namespace fs = std::filesystem;
using namespace ulma;
using namespace ulma::essais;
// The builder of tests/, not the commands' byte vector (ulma::Octets) that other files of
// this program declare: they are compiled in one unit with this one.
using ulma::essais::Octets;

namespace {

// The registry's verdict on a file: its reader's refusal text, or "" when it opened.
std::string refus_de(const std::string& chemin) {
  auto s = ouvrir_fichier(chemin);
  if (!s.ok()) return s.erreur().message;
  std::unique_ptr<SourceOctets> source = std::move(*s);
  ContexteOuverture c{chemin, "", source, false};
  auto o = ouvrir_audio(c);
  return o.ok() ? "" : o.echec.texte;
}

std::string au(std::uint32_t decalage, std::uint32_t taille, std::uint32_t codage, std::uint32_t freq,
               std::uint32_t canaux, const std::string& donnees) {
  Octets o;
  o.texte(".snd").be(decalage, 4).be(taille, 4).be(codage, 4).be(freq, 4).be(canaux, 4);
  o.o.resize(decalage < 24 ? 24 : decalage, '\0');
  return o.o + donnees;
}

// A VOC file of the given blocks (each a type byte and its payload), ended by a type 0.
std::string voc(const std::vector<std::pair<int, std::string>>& blocs) {
  Octets o;
  o.texte("Creative Voice File\x1A").le(26, 2).le(0x010A, 2).le(0x1129, 2);
  for (const auto& [type, charge] : blocs) o.le(static_cast<unsigned>(type), 1).le(charge.size(), 3).texte(charge);
  o.le(0, 1);
  return o.o;
}

std::string voc_type1(std::uint8_t tc, std::uint8_t codec, const std::string& donnees) {
  return std::string{static_cast<char>(tc), static_cast<char>(codec)} + donnees;
}

std::string voc_type9(std::uint32_t freq, std::uint8_t bits, std::uint8_t canaux, std::uint16_t codec,
                      const std::string& donnees) {
  Octets o;
  o.le(freq, 4).le(bits, 1).le(canaux, 1).le(codec, 2).le(0, 4);
  return o.o + donnees;
}

std::string fmt_pcm(std::uint16_t etiquette, std::uint16_t canaux, std::uint32_t freq, std::uint16_t octets,
                    std::uint16_t bits, std::uint32_t masque_etendu = 0) {
  Octets o;
  o.le(etiquette, 2).le(canaux, 2).le(freq, 4).le(freq * canaux * octets, 4).le(canaux * octets, 2).le(bits, 2);
  if (etiquette == 0xFFFE) {
    o.le(22, 2).le(bits, 2).le(masque_etendu, 4).le(1, 2).texte(std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14));
  }
  return o.o;
}

// RF64: ds64 with `taille_ds64` as the data size, the data chunk's 32-bit size 0xFFFFFFFF.
std::string rf64(const std::string& magie, const std::string& fmt, std::uint64_t taille_ds64, const std::string& donnees,
                 bool avec_ds64 = true) {
  Octets o;
  o.texte(magie).le(0xFFFFFFFF, 4).texte("WAVE");
  if (avec_ds64) o.texte("ds64").le(28, 4).le(0, 8).le(taille_ds64, 8).le(0, 8).le(0, 4);
  o.texte("fmt ").le(fmt.size(), 4).texte(fmt);
  o.texte("data").le(0xFFFFFFFF, 4).texte(donnees);
  return o.o;
}

const std::uint8_t kRiff[16] = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
const std::uint8_t kWave[16] = {0x77, 0x61, 0x76, 0x65, 0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
const std::uint8_t kFmt[16] = {0x66, 0x6D, 0x74, 0x20, 0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
const std::uint8_t kData[16] = {0x64, 0x61, 0x74, 0x61, 0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

std::string w64(const std::string& fmt, std::uint64_t taille_donnees, const std::string& donnees, bool data_d_abord = false) {
  Octets o;
  o.brut(kRiff, 16).le(0, 8).brut(kWave, 16);
  Octets f;
  f.brut(kFmt, 16).le(24 + fmt.size(), 8).texte(fmt);
  while (f.o.size() % 8) f.o.push_back('\0');
  Octets d;
  d.brut(kData, 16).le(24 + taille_donnees, 8).texte(donnees);
  if (data_d_abord) o.texte(d.o).texte(f.o);
  else o.texte(f.o).texte(d.o);
  o.poser(16, o.o.size(), 8);
  return o.o;
}

}  // namespace

// Files written by ffmpeg, decoded by our readers and by ffmpeg's own: the same samples,
// the same length; and seeks that land where a linear decode is at that frame.
TEST(FormatsPcmBrut, CommeFfmpegLeLitEtLesSautsTombentJuste) {
  Temporaire t("ulma-pcm-brut");
  const std::string source = (t / "source.wav").string();
  ASSERT_EQ(executer("ffmpeg -nostdin -y -f lavfi -i 'sine=frequency=997:sample_rate=44100:duration=3' "
                     "-f lavfi -i 'anoisesrc=d=3:r=44100:a=0.3' -filter_complex '[0][1]amerge=inputs=2,volume=2' "
                     "-c:a pcm_s24le '" + source + "'"),
            0);
  const struct {
    std::string nom, commande, codec;
    std::uint32_t canaux;
    std::uint32_t freq = 44100;
  } cas[] = {
      {"s16be.au", "-c:a pcm_s16be", "pcm_s16be", 2},
      {"mulaw.au", "-c:a pcm_mulaw", "pcm_mulaw", 2},
      {"alaw.au", "-c:a pcm_alaw", "pcm_alaw", 2},
      {"s8.au", "-c:a pcm_s8", "pcm_s8", 2},
      {"s24be.au", "-c:a pcm_s24be", "pcm_s24be", 2},
      {"s32be.au", "-c:a pcm_s32be", "pcm_s32be", 2},
      {"f32be.au", "-c:a pcm_f32be", "pcm_f32be", 2},
      {"f64be.au", "-c:a pcm_f64be", "pcm_f64be", 2},
      {"flux.au", "-c:a pcm_s16be -f au pipe:1 | dd status=none of={}", "pcm_s16be", 2},  // size 0xFFFFFFFF
      {"s16.w64", "-c:a pcm_s16le", "pcm_s16le", 2},
      {"s24.w64", "-c:a pcm_s24le", "pcm_s24le", 2},
      {"f32.w64", "-c:a pcm_f32le", "pcm_f32le", 2},
      {"six.w64", "-c:a pcm_s16le -af 'pan=5.1|c0=c0|c1=c1|c2=c0|c3=c1|c4=c0|c5=c1'", "pcm_s16le", 6},
      {"s16.rf64", "-c:a pcm_s16le -rf64 always -f wav", "pcm_s16le", 2},
      {"u8.rf64", "-c:a pcm_u8 -rf64 always -f wav", "pcm_u8", 2},
      // A type 1 block states its rate by a time constant: 1,000,000 / 23 Hz here.
      {"mono.voc", "-c:a pcm_u8 -ac 1", "pcm_u8", 1, 43478},
      {"s16.voc", "-c:a pcm_s16le", "pcm_s16le", 2},
  };
  // Every file is written by one run and decoded back by another: a piped output runs
  // alone, the others are outputs of one command ("{}" stands for the output path,
  // which otherwise comes last).
  std::string ensemble;
  std::vector<std::string> chemins;
  for (const auto& c : cas) {
    const std::string chemin = (t / c.nom).string();
    chemins.push_back(chemin);
    std::string commande = c.commande;
    const auto ici = commande.find("{}");
    if (ici == std::string::npos) {
      ensemble += " " + commande + " '" + chemin + "'";
      continue;
    }
    commande.replace(ici, 2, "'" + chemin + "'");
    ASSERT_EQ(executer("ffmpeg -nostdin -y -i '" + source + "' " + commande), 0) << c.nom;
  }
  ASSERT_EQ(executer("ffmpeg -nostdin -y -i '" + source + "'" + ensemble), 0);
  const auto attendus = decode_ffmpeg_tous(chemins, t.racine.string());
  for (std::size_t n = 0; n < std::size(cas); ++n) {
    const auto& c = cas[n];
    SCOPED_TRACE(c.nom);
    const std::string& chemin = chemins[n];
    const std::vector<float>& attendu = attendus[n];
    auto p = ouvrir_piste(chemin);
    ASSERT_TRUE(p.ok()) << p.erreur().message;
    EXPECT_EQ((*p)->codec(), c.codec);
    EXPECT_EQ((*p)->freq(), c.freq);
    EXPECT_EQ((*p)->canaux(), c.canaux);
    EXPECT_EQ((*p)->images_declarees(), 3u * 44100);
    const Decode d = decoder_tout(**p);
    ASSERT_EQ(d.images(), 3u * 44100);
    ASSERT_EQ(attendu.size(), d.images() * c.canaux);
    for (std::size_t i = 0; i < d.images(); ++i) {
      for (std::uint32_t k = 0; k < c.canaux; ++k) {
        ASSERT_NEAR(d.plans[k][i], attendu[i * c.canaux + k], 1e-6) << "image " << i;
      }
    }
    // 2.5 s at 44,100 Hz is frame 110,250; the others cross packet edges and reach the end.
    verifier_sauts(**p, d, {110250, 0, 4095, 4096, 12345, 3 * 44100 - 10, 1});
  }
}

// Hand-written headers: each rule of the readers and each refusal text.
TEST(FormatsPcmBrut, ChaqueEnTeteSuitSaRegle) {
  Temporaire t("ulma-pcm-brut");
  const std::string s16_1000 = pcm16le(1000, 1);
  Octets bits8;
  for (int i = 0; i < 1000; ++i) bits8.le(static_cast<unsigned>(i & 0xFF), 1);
  const std::string fmt6 = fmt_pcm(0xFFFE, 6, 48000, 2, 16, 0x3F);
  const std::string fmt6_faux = fmt_pcm(0xFFFE, 6, 48000, 2, 16, 0x80000003u);
  const struct {
    std::string nom, contenu;
    std::uint32_t freq, canaux;
    std::uint64_t images, masque;
    std::string refus;
    std::size_t bloc = 0;  // the frames of the first block, when it matters
  } cas[] = {
      // AU: an unknown size plays to the end; a known one bounds the data.
      {"inconnue.au", au(24, 0xFFFFFFFF, 3, 8000, 1, pcm16le(3000, 1)), 8000, 1, 3000, 1, ""},
      {"bornee.au", au(32, 1000, 3, 8000, 1, pcm16le(3000, 1)), 8000, 1, 500, 1, ""},
      {"trois.au", au(24, 0xFFFFFFFF, 3, 8000, 3, pcm16le(300, 3)), 8000, 3, 300, 7, ""},
      {"dixneuf.au", au(24, 0xFFFFFFFF, 3, 8000, 19, pcm16le(10, 19)), 0, 0, 0, 0, "pcm brut : nombre de canaux"},
      {"g722.au", au(24, 0xFFFFFFFF, 23, 8000, 1, s16_1000), 0, 0, 0, 0, "AU : codage non pris en charge"},
      {"decalage.au", au(16, 0xFFFFFFFF, 3, 8000, 1, s16_1000), 0, 0, 0, 0, "AU abîmé"},
      {"sans_freq.au", au(24, 0xFFFFFFFF, 3, 0, 1, s16_1000), 0, 0, 0, 0, "pcm brut : en-tête incohérent"},
      // VOC: the time constant's rate; a type 8 block's rate and channels for the next
      // type 1 block.
      {"tc156.voc", voc({{1, voc_type1(156, 0, bits8.o)}}), 10000, 1, 1000, 1, ""},
      {"type8.voc", voc({{8, std::string("\x55\xE9\x00\x01", 4)}, {1, voc_type1(0, 0, bits8.o)}}), 22057, 2, 500, 3, ""},
      {"suite.voc", voc({{1, voc_type1(156, 0, bits8.o)}, {5, "texte"}, {2, bits8.o}, {2, bits8.o}}), 10000, 1, 3000, 1, "", 1000},
      {"change.voc", voc({{9, voc_type9(8000, 8, 1, 0, bits8.o)}, {9, voc_type9(8000, 16, 1, 4, s16_1000)}}), 8000, 1, 1000, 1, ""},
      {"neuf16.voc", voc({{9, voc_type9(22050, 16, 1, 4, s16_1000)}, {9, voc_type9(22050, 16, 1, 4, s16_1000)}}), 22050, 1, 2000, 1, "", 1000},
      {"texte.voc", voc({{5, "un texte"}, {4, "ab"}}), 0, 0, 0, 0, "VOC sans son"},
      {"adpcm.voc", voc({{1, voc_type1(156, 1, bits8.o)}}), 0, 0, 0, 0, "VOC compressé (ADPCM de Creative)"},
      {"codec3.voc", voc({{9, voc_type9(8000, 4, 1, 3, bits8.o)}}), 0, 0, 0, 0, "VOC : codage non pris en charge"},
      // Wave64 and RF64: the fmt chunk's rules, the order of chunks.
      {"six.w64", w64(fmt6, 600 * 12, pcm16le(600, 6)), 48000, 6, 600, 0x3F, ""},
      {"faux_masque.w64", w64(fmt6_faux, 600 * 12, pcm16le(600, 6)), 48000, 6, 600, 0x3F, ""},
      {"data_avant.w64", w64(fmt_pcm(1, 1, 8000, 2, 16), 2000, s16_1000, true), 0, 0, 0, 0, "Wave64 sans fmt"},
      {"fmt_court.w64", w64("abcd", 2000, s16_1000), 0, 0, 0, 0, "fmt trop court"},
      {"alignement.w64", w64(fmt_pcm(1, 2, 8000, 1, 16).replace(12, 2, std::string("\x03\x00", 2)), 2000, s16_1000), 0, 0, 0, 0, "fmt incohérent"},
      {"adpcm.w64", w64(fmt_pcm(2, 1, 8000, 2, 16), 2000, s16_1000), 0, 0, 0, 0, "codage non pris en charge dans ce conteneur"},
      {"bw64.wav", rf64("BW64", fmt_pcm(1, 1, 8000, 2, 16), 2000, s16_1000), 8000, 1, 1000, 1, ""},
      // Without ds64, the unknown data size is bounded by the byte source to the file's end.
      {"sans_ds64.rf64", rf64("RF64", fmt_pcm(1, 1, 8000, 2, 16), 0, s16_1000, false), 8000, 1, 1000, 1, ""},
      {"sans_wave.rf64", "RF64\xFF\xFF\xFF\xFFWAVX" + s16_1000, 0, 0, 0, 0, "RF64 sans WAVE"},
      // Cut short: the last partial packet plays, only the half frame at the end is lost.
      {"coupe.rf64", rf64("RF64", fmt_pcm(1, 2, 8000, 2, 16), 400000, pcm16le(10001, 2).substr(0, 10001 * 4 - 2)), 8000, 2, 10000, 3, ""},
      {"coupe.w64", w64(fmt_pcm(1, 2, 8000, 2, 16), 400000, pcm16le(10001, 2).substr(0, 10001 * 4 - 2)), 8000, 2, 10000, 3, ""},
      // Declared sizes far beyond the file: the length announced is what the file holds.
      {"geante.w64", w64(fmt_pcm(1, 1, 8000, 2, 16), 0x7FFFFFFFFFFF0000ull, s16_1000), 8000, 1, 1000, 1, ""},
      {"geante.rf64", rf64("RF64", fmt_pcm(1, 1, 8000, 2, 16), 0xFFFFFFFFFFFFull, s16_1000), 8000, 1, 1000, 1, ""},
      {"longue.voc", voc({{1, voc_type1(156, 0, bits8.o)}}).replace(27, 3, "\xFF\xFF\xFF"), 10000, 1, 1001, 1, ""},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string chemin = (t / c.nom).string();
    ecrire_fichier(chemin, c.contenu);
    EXPECT_EQ(refus_de(chemin), c.refus);
    auto p = ouvrir_piste(chemin);
    if (!c.refus.empty()) {
      // The refusal is the library's "not supported": the caller names the file.
      ASSERT_FALSE(p.ok());
      EXPECT_EQ(p.erreur().message, "Format non pris en charge : « " + c.nom + " »");
      continue;
    }
    ASSERT_TRUE(p.ok()) << p.erreur().message;
    EXPECT_EQ((*p)->freq(), c.freq);
    EXPECT_EQ((*p)->canaux(), c.canaux);
    EXPECT_EQ((*p)->images_declarees(), c.images);
    EXPECT_DOUBLE_EQ((*p)->duree(), static_cast<double>(c.images) / c.freq);
    const Decode d = decoder_tout(**p);
    EXPECT_EQ(d.images(), c.images);
    EXPECT_EQ(d.masque, c.masque);
    if (c.bloc > 0) {
      for (std::size_t b : d.blocs) EXPECT_EQ(b, c.bloc);
    }
  }
}

// The sample codings against their definitions: the extremes and zero of each.
TEST(FormatsPcmBrut, LesCodagesDonnentLeursValeurs) {
  Temporaire t("ulma-pcm-brut");
  const struct {
    std::uint32_t codage;
    std::string octets;
    std::vector<float> valeurs;
  } cas[] = {
      {2, std::string("\x80\x00\x7F", 3), {-1.0f, 0.0f, 127 / 128.0f}},
      {3, std::string("\x80\x00\x00\x00\x7F\xFF", 6), {-1.0f, 0.0f, 32767 / 32768.0f}},
      {4, std::string("\x80\x00\x00\x00\x00\x01", 6), {-1.0f, 1 / 8388608.0f}},
      {1, std::string("\x00\x80\xFF\x7F", 4), {-32124 / 32768.0f, 32124 / 32768.0f, 0.0f, 0.0f}},
      {27, std::string("\xD5\x55\xAA\x2A", 4), {8 / 32768.0f, -8 / 32768.0f, 32256 / 32768.0f, -32256 / 32768.0f}},
      {6, std::string("\x3F\x80\x00\x00\xBF\x00\x00\x00", 8), {1.0f, -0.5f}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.codage);
    const std::string chemin = (t / "v.au").string();
    ecrire_fichier(chemin, au(24, 0xFFFFFFFF, c.codage, 8000, 1, c.octets));
    auto p = ouvrir_piste(chemin);
    ASSERT_TRUE(p.ok()) << p.erreur().message;
    const Decode d = decoder_tout(**p);
    ASSERT_EQ(d.images(), c.valeurs.size());
    for (std::size_t i = 0; i < c.valeurs.size(); ++i) EXPECT_FLOAT_EQ(d.plans[0][i], c.valeurs[i]) << i;
  }
}

}  // namespace formats_pcm_brut_test
}  // namespace
