// DSF and DSDIFF files made by a sigma-delta modulator: the PCM they decode to, the rates,
// the channel order, the facts, the refusals, and seeks that land where a linear decode is.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "formats/decodage.h"
#include "formats/dsd.h"
#include "formats/lecteur.h"
#include "outils_dossier.h"
#include "outils_dsd.h"
#include "outils_formats.h"

namespace {
namespace formats_dsd_test {

using namespace ulma;
using namespace ulma::essais;

namespace {

// 0x69 is 01101001, four ones and four zeros, so at one bit per sample each byte averages to zero
// and the filter has only high-frequency content to remove. That makes it silence for DSD, where a
// run of 0x00 bytes would decode to -1.
std::vector<std::uint8_t> repos(std::size_t octets) { return std::vector<std::uint8_t>(octets, 0x69); }

// Root mean square of a plane, its first and last `marge` frames left out.
double efficace(const std::vector<float>& p, std::size_t marge) {
  // A plane of 44,100 frames with a margin of 2000 sums frames 2000 to 42,099, so 40,100 of them.
  // A plane too short to leave any frame gives 0 instead of dividing by zero.
  double s = 0;
  std::size_t n = 0;
  // Written as `i + marge < size` because `size - marge` is unsigned and would wrap on a plane
  // shorter than the margin.
  for (std::size_t i = marge; i + marge < p.size(); ++i, ++n) s += static_cast<double>(p[i]) * p[i];
  return n ? std::sqrt(s / static_cast<double>(n)) : 0;
}

// Goes one layer below ouvrir_piste and returns the reader's own failure text, or an empty string
// if the file opens. The file has to be on disk already, since the opened source is taken without
// a check.
std::string refus_de(const std::string& chemin) {
  auto s = ouvrir_fichier(chemin);
  std::unique_ptr<SourceOctets> source = std::move(*s);
  ContexteOuverture c{chemin, "", source, false};
  auto o = ouvrir_audio(c);
  return o.ok() ? "" : o.echec.texte;
}

}  // namespace

// The filter is stored as lookup tables: one table for each 8 taps, with one entry per byte value,
// so a whole byte of DSD is weighed in one read. 840 taps give 105 tables and 26,880 entries.
TEST(FormatsDsd, LeFiltreSuitSaConception) {
  const struct {
    std::uint32_t frequence, bord;
    std::size_t taps;
  } cas[] = {{2822400, 44100, 840}, {5644800, 44100, 1672}, {3072000, 48000, 784}};
  for (const auto& c : cas) {
    const auto f = dsd_filtre(c.frequence, c.bord);
    EXPECT_EQ(f->taps, c.taps);
    // Both sizes are asserted, not just expected, because the loop below indexes the tables with
    // them.
    ASSERT_EQ(f->groupes, c.taps / 8);
    ASSERT_EQ(f->tables.size(), f->groupes * 256);
    // All bits set: the sum of every tap, which is 1; none set: -1.
    double tout = 0, rien = 0;
    for (std::size_t g = 0; g < f->groupes; ++g) {
      tout += f->tables[256 * g + 255];
      rien += f->tables[256 * g];
    }
    // A set bit counts as +1 and a clear bit as -1, so these two sums pin the gain at unity and
    // the polarity.
    EXPECT_NEAR(tout, 1.0, 1e-5);
    EXPECT_NEAR(rien, -1.0, 1e-5);
    // Built once per pair.
    EXPECT_EQ(dsd_filtre(c.frequence, c.bord).get(), f.get());
  }
  // 88,200 goes into 2,822,400 exactly 32 times and into 22,579,200 exactly 256 times.
  EXPECT_EQ(dsd_frequence_rendu(2822400), 88200u);
  EXPECT_EQ(dsd_frequence_rendu(22579200), 88200u);
  EXPECT_EQ(dsd_frequence_rendu(3072000), 96000u);
  // Zero means the rate is refused. 4,233,600 is 48 times 88,200, so dividing evenly is not enough
  // to be accepted.
  EXPECT_EQ(dsd_frequence_rendu(4233600), 0u);
  EXPECT_EQ(dsd_frequence_rendu(2822401), 0u);
  // An even 16 times 88,200, yet half the DSD64 rate and refused.
  EXPECT_EQ(dsd_frequence_rendu(1411200), 0u);
}

// The conversion against the plain frame-by-frame sum, bit for bit: groups of eight tables
// in order, each summed as a balanced tree, then the tables left over one by one. The
// filters' lengths leave 1, 2 and 9 tables past the last group of sixteen; the frame
// counts cross the conversion's runs; the channel counts change how the runs are cut.
TEST(FormatsDsd, LaConversionEstLaSommeDesTablesBitPourBit) {
  const auto reference = [](const FiltreDsd& f, const std::uint8_t* o, std::size_t c, std::size_t images) {
    std::vector<float> s(images);
    const std::size_t g = f.groupes;
    for (std::size_t j = 0; j < images; ++j) {
      // `h` is the newest byte of frame j, and table t reads the byte t places before it. With 105
      // tables and 4 bytes per frame, frame 0 reads bytes 4 to 108. The last frame ends on the
      // buffer's last byte.
      const std::uint8_t* h = o + g - 1 + c * (j + 1);
      // The cast comes before the minus sign because negating an unsigned index would wrap.
      const auto v = [&](std::size_t t) { return f.tables[256 * t + h[-static_cast<std::ptrdiff_t>(t)]]; };
      float somme = 0;
      std::size_t t = 0;
      for (; t + 8 <= g; t += 8) {
        // Float addition is not associative, so these parentheses are part of the expected result:
        // another grouping may change the last bits and break the exact comparison.
        somme += ((v(t) + v(t + 1)) + (v(t + 2) + v(t + 3))) + ((v(t + 4) + v(t + 5)) + (v(t + 6) + v(t + 7)));
      }
      // 105 tables make 13 groups of eight and leave one; 98 make 12 and leave two.
      for (; t < g; ++t) somme += v(t);
      s[j] = somme;
    }
    return s;
  };
  const struct {
    std::uint32_t frequence, bord;
    std::size_t canaux, images;
  } cas[] = {{2822400, 44100, 1, 3000}, {2822400, 44100, 2, 1025}, {3072000, 48000, 3, 700},
             {5644800, 44100, 6, 2100}, {22579200, 44100, 2, 1500}, {22579200, 44100, 1, 64}};
  std::uint32_t graine = 12345;
  for (const auto& k : cas) {
    SCOPED_TRACE(testing::Message() << k.frequence << " Hz, " << k.canaux << " canaux");
    const auto f = dsd_filtre(k.frequence, k.bord);
    // DSD bytes consumed per channel for each PCM frame: 2,822,400 / 88,200 / 8 = 4, and 32 at the
    // highest rate here.
    const std::size_t c = k.frequence / dsd_frequence_rendu(k.frequence) / 8;
    // Each channel needs `groupes` bytes of history ahead of the `c` bytes that each frame adds.
    std::vector<std::vector<std::uint8_t>> octets(k.canaux, std::vector<std::uint8_t>(f->groupes + c * k.images));
    for (auto& o : octets) {
      // Unsigned arithmetic wraps by definition, so the fixed seed gives the same bytes on every
      // run. The shift avoids the generator's low bits, which repeat quickly.
      for (auto& b : o) b = static_cast<std::uint8_t>((graine = graine * 1103515245u + 12345u) >> 23);
    }
    // Filled with 7 so that a frame the conversion never writes stands out instead of passing for
    // silence.
    std::vector<std::vector<float>> sorties(k.canaux, std::vector<float>(k.images, 7.0f));
    std::vector<const std::uint8_t*> entrees;
    std::vector<float*> plans;
    for (std::size_t u = 0; u < k.canaux; ++u) {
      entrees.push_back(octets[u].data());
      plans.push_back(sorties[u].data());
    }
    dsd_convertir(*f, entrees.data(), k.canaux, c, k.images, plans.data());
    for (std::size_t u = 0; u < k.canaux; ++u) {
      const auto attendu = reference(*f, octets[u].data(), c, k.images);
      for (std::size_t j = 0; j < k.images; ++j) {
        // Comparing bit patterns also tells +0 from -0, which a float comparison would not.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(sorties[u][j]), std::bit_cast<std::uint32_t>(attendu[j]))
            << "canal " << u << ", image " << j;
      }
    }
  }
}

// A 1 kHz sine at half of full scale through each container and rate.
TEST(FormatsDsd, UnSinusModuleRevientEnPcm) {
  Temporaire t("ulma-dsd");
  const struct {
    std::string nom;
    std::uint32_t frequence, rendu;
    bool dff;
    std::string codec;
  } cas[] = {
      {"dsd64.dsf", 2822400, 88200, false, "DSD64"},
      {"dsd128.dsf", 5644800, 88200, false, "DSD128"},
      {"dsd64_48.dsf", 3072000, 96000, false, "DSD64"},
      {"dsd64.dff", 2822400, 88200, true, "DSD64"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    // One bit per sample: 2,822,400 / 8 / 2 = 176,400 bytes per channel, which decode to 44,100
    // frames.
    const std::size_t octets = c.frequence / 8 / 2;  // half a second
    const auto g = sigma_delta(c.frequence, octets, sinus_dsd(1000, 0.5));
    // Half the left channel's amplitude, so swapped or mixed channels fail the level checks.
    const auto d = sigma_delta(c.frequence, octets, sinus_dsd(1000, 0.25));
    const std::string chemin = (t / c.nom).string();
    ecrire_fichier(chemin, c.dff ? dff({g, d}, {.frequence = c.frequence}) : dsf({g, d}, {.frequence = c.frequence}));
    auto p = ouvrir_piste(chemin);
    ASSERT_TRUE(p.ok()) << p.erreur().message;
    EXPECT_EQ((*p)->freq(), c.rendu);
    EXPECT_EQ((*p)->canaux(), 2u);
    const std::size_t octets_image = c.frequence / c.rendu / 8;
    EXPECT_EQ((*p)->images_declarees(), octets / octets_image);
    const InfoFormat i = (*p)->infos();
    EXPECT_EQ(i.codec, c.codec);
    EXPECT_EQ(i.conteneur, c.dff ? "DSDIFF" : "DSF");
    // Counts DSD samples per channel, not rendered frames, while `octets_audio` below adds up both
    // channels.
    EXPECT_EQ(i.images, octets * 8);
    EXPECT_EQ(i.octets_audio, octets * 2);
    EXPECT_EQ(i.frequence, c.frequence);
    EXPECT_EQ(i.frequence_rendu, c.rendu);
    EXPECT_EQ(i.codec_code, "dsd");
    EXPECT_EQ(i.bits, 1);
    EXPECT_FALSE(i.disposition);
    const Decode l = decoder_tout(**p);
    ASSERT_EQ(l.images(), octets / octets_image);
    // A sine's RMS is its amplitude over √2, so about 0.354 here and 0.177 on the right. The
    // margin drops the ends, where the filter's window reaches beyond the recorded sound.
    EXPECT_NEAR(efficace(l.plans[0], 2000), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(efficace(l.plans[1], 2000), 0.25 / std::sqrt(2.0), 0.01);
    // Frames near the start are computed over idle history, also after a seek there.
    verifier_sauts(**p, l, {30000, 10, 1, 0, l.images() - 5, 4000});
  }
}

TEST(FormatsDsd, CanauxOrdreEtCodageDesBits) {
  Temporaire t("ulma-dsd");
  const std::size_t octets = 2822400 / 8 / 4;
  const auto son = sigma_delta(2822400, octets, sinus_dsd(500, 0.5));
  const auto calme = repos(octets);
  // Swapped identifiers: the file's first channel is the right speaker.
  OptionsDff inverses;
  // The sound is stored first but labelled right, so it is expected in plane 1.
  inverses.ids = {"SRGT", "SLFT"};
  OptionsDff inconnu;
  // One unknown identifier is enough to drop the labels: channels stay in file order, and the
  // sound lands on the left although it is marked SRGT.
  inconnu.ids = {"SRGT", "XXXX"};
  const struct {
    std::string nom, contenu;
    double gauche, droite;
    std::uint64_t masque;
  } cas[] = {
      {"inverses.dff", dff({son, calme}, inverses), 0, 0.5, 3},
      {"inconnu.dff", dff({son, calme}, inconnu), 0.5, 0, 3},
      {"lsb.dsf", dsf({son, calme}, {.bits = 1}), 0.5, 0, 3},
      {"msb.dsf", dsf({son, calme}, {.bits = 8}), 0.5, 0, 3},
  };
  // Kept across iterations, so the lsb.dsf row has to come before msb.dsf in the table.
  std::vector<float> lsb;
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string chemin = (t / c.nom).string();
    ecrire_fichier(chemin, c.contenu);
    auto p = ouvrir_piste(chemin);
    ASSERT_TRUE(p.ok()) << p.erreur().message;
    const Decode l = decoder_tout(**p);
    EXPECT_EQ(l.masque, c.masque);
    EXPECT_NEAR(efficace(l.plans[0], 2000), c.gauche / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(efficace(l.plans[1], 2000), c.droite / std::sqrt(2.0), 0.01);
    // Idle bytes decode to near-silence.
    for (float v : (c.gauche == 0 ? l.plans[0] : l.plans[1])) ASSERT_LT(std::fabs(v), 1e-3f);
    if (c.nom == "lsb.dsf") lsb = l.plans[0];
    // The same samples stored in either bit order must decode to identical floats, not merely
    // close ones.
    if (c.nom == "msb.dsf") EXPECT_EQ(l.plans[0], lsb);
  }
}

TEST(FormatsDsd, FaitsEtLongueurs) {
  Temporaire t("ulma-dsd");
  // Ten seconds of stereo DSD64.
  const std::string dix = (t / "dix.dsf").string();
  ecrire_fichier(dix, dsf({repos(2822400 / 8 * 10), repos(2822400 / 8 * 10)}));
  auto i = lire_infos(dix);
  ASSERT_TRUE(i);
  EXPECT_EQ(i->codec, "DSD64");
  EXPECT_EQ(i->images, 28224000u);
  EXPECT_EQ(i->frequence, 2822400u);
  EXPECT_EQ(i->frequence_rendu, 88200u);
  // 28,224,000 samples over 2,822,400 Hz: the duration follows the DSD rate, not the rendered one.
  EXPECT_DOUBLE_EQ(i->duree, 10.0);
  EXPECT_FALSE(i->disposition);
  // A sample count that is not a multiple of 8 ends at ceil(count / 8) bytes.
  const std::string court = (t / "court.dsf").string();
  // 8 × 401 + 3 = 3211 samples need 402 bytes. The channel is given 1000, so the declared count
  // decides and not the data present.
  ecrire_fichier(court, dsf({repos(1000)}, {.type_canaux = 1, .echantillons = 8 * 401 + 3}));
  i = lire_infos(court);
  ASSERT_TRUE(i);
  EXPECT_EQ(i->octets_audio, 402u);
  // 5.1 with its layout; DSDIFF title and artist.
  const std::string six = (t / "six.dsf").string();
  ecrire_fichier(six, dsf(std::vector<std::vector<std::uint8_t>>(6, repos(800)), {.type_canaux = 7}));
  i = lire_infos(six);
  ASSERT_TRUE(i);
  EXPECT_EQ(i->disposition, "L R C LFE Ls Rs");
  EXPECT_EQ(i->canaux, 6);
  const std::string titre = (t / "titre.dff").string();
  // The spaces around the title are there to be trimmed, as the expected value below shows.
  ecrire_fichier(titre, dff({repos(800), repos(800)}, {.titre = " Un titre ", .artiste = "Quelqu'un"}));
  i = lire_infos(titre);
  ASSERT_TRUE(i);
  ASSERT_EQ(i->etiquettes.size(), 2u);
  EXPECT_EQ(i->etiquettes[0], (std::pair<std::string, std::string>("title", "Un titre")));
  EXPECT_EQ(i->etiquettes[1], (std::pair<std::string, std::string>("artist", "Quelqu'un")));
}

TEST(FormatsDsd, LesRefusSontMontresTelsQuels) {
  Temporaire t("ulma-dsd");
  const auto s = repos(800);
  std::string sans_forme = dff({s, s});
  // Offset 12 is the form type, after the 4-byte FRM8 marker and its 8-byte size. Each of these
  // edits swaps four characters for four, so sizes and offsets elsewhere stay valid and only the
  // named block goes missing.
  sans_forme.replace(12, 4, "DSX ");
  std::string sans_fmt = dsf({s, s});
  // The fmt block starts at 28, right after DSF's 28-byte opening chunk.
  sans_fmt.replace(28, 4, "fmX ");
  std::string sans_fs = dff({s, s});
  sans_fs.replace(sans_fs.find("FS  "), 4, "FX  ");
  const struct {
    std::string nom, contenu, texte;
  } cas[] = {
      {"impaire.dsf", dsf({s, s}, {.frequence = 2822401}), "Fréquence DSD non prévue : 2822401 Hz"},
      {"rapport48.dsf", dsf({s, s}, {.frequence = 4233600}), "Fréquence DSD non prévue : 4233600 Hz"},
      {"dst.dff", dff({s, s}, {.compression = "DST "}), "DFF compressé en DST : Ulma ne lit que le DSD non compressé"},
      {"bloc_dst.dff", dff({s, s}, {.bloc_dst = true}), "DFF compressé en DST : Ulma ne lit que le DSD non compressé"},
      {"forme.dff", sans_forme, "DFF abîmé : pas de forme DSD"},
      {"sans_fs.dff", sans_fs, "DFF abîmé : fréquence, canaux ou son introuvables"},
      {"sans_fmt.dsf", sans_fmt, "DSF abîmé : bloc fmt introuvable"},
      {"compresse.dsf", dsf({s, s}, {.format = 1}), "DSF compressé : non lisible"},
      {"neuf.dsf", dsf(std::vector<std::vector<std::uint8_t>>(9, s)), "DSF abîmé : en-tête incohérent"},
      {"bits.dsf", dsf({s, s}, {.bits = 4}), "DSF abîmé : en-tête incohérent"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    // A ".mid" name changes nothing: the marker chooses the reader.
    const std::string chemin = (t / (c.nom + ".mid")).string();
    ecrire_fichier(chemin, c.contenu);
    // Checked at both levels: the reader's text, then the message from ouvrir_piste, which has to
    // carry it unchanged and not replace it with a general refusal.
    EXPECT_EQ(refus_de(chemin), c.texte);
    auto p = ouvrir_piste(chemin);
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.erreur().message, c.texte);
  }
}

}  // namespace formats_dsd_test
}  // namespace
