// Modules, MIDI, RMI and the system decoder reached through the decoder choice, as the
// engine and the metadata reader reach them: the path that wins, the rate, channels,
// length and facts, a seek against a linear decode through the track interface, and the
// refusal texts that reach the user unchanged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/decodage.h"
#include "formats/rendu_partage.h"
#include "formats/soundfont.h"
#include "outils_dossier.h"
#include "outils_generateurs.h"

namespace {
namespace formats_lecteurs_rendus_test {

namespace fs = std::filesystem;
using namespace ulma;
using namespace ulma::essais;

namespace {

// Every frame of the track, channel by channel.
std::vector<std::vector<float>> decoder_tout(PisteAudio& p) {
  std::vector<std::vector<float>> tout;
  BlocAudio b;
  while (true) {
    auto r = p.decoder(b);
    EXPECT_TRUE(r.ok());
    if (!r.ok() || *r == PisteAudio::Lu::Fin) break;
    tout.resize(b.canaux);
    for (std::uint32_t c = 0; c < b.canaux; ++c) tout[c].insert(tout[c].end(), b.plans[c].begin(), b.plans[c].end());
  }
  return tout;
}

// A 1.5 s sine made once per fixtures folder by ffmpeg with `options` (codec, layout,
// container) and the lavfi inputs before them.
std::string par_ffmpeg(const std::string& nom, const std::string& options, const std::string& entrees = "") {
  const fs::path p = fs::path(ULMA_DOSSIER_FIXTURES) / "systeme" / ("registre-" + nom);
  if (!fs::exists(p)) {
    fs::create_directories(p.parent_path());
    const fs::path tmp = p.parent_path() / ("tmp-registre-" + nom);
    const std::string c = "ffmpeg -nostdin -y -f lavfi -i 'sine=frequency=440:sample_rate=48000:duration=1.5' " + entrees + " " +
                          options + " '" + tmp.string() + "' >/dev/null 2>&1 && mv '" + tmp.string() + "' '" + p.string() + "'";
    EXPECT_EQ(std::system(c.c_str()), 0);
  }
  return p.string();
}

}  // namespace

TEST(LecteursRendus, EachPathThroughTheDecoderChoice) {
  Temporaire t("ulma-rendus");
  fixer_dossier_soundfont((t / "SoundFont").string());
  (void)soundfont_regler(std::nullopt);
  struct Cas {
    std::string chemin;
    std::uint32_t freq, canaux;
    std::string codec, conteneur, codec_code;
    std::optional<std::string> titre;
  } cas[] = {
      {ecrire(t, "quatre.mod", module_mod("quatre")), 48000, 2, "ProTracker", "MOD", "module", "quatre"},
      {ecrire(t, "cinq.mtm", module_mtm(5)), 48000, 2, "MultiTracker", "MTM", "module", "mtm essai"},
      {ecrire(t, "air.mid", midi(1, 2.0, "Air")), 44100, 2, "MIDI type 1", "MIDI", "midi", "Air"},
      // The markers win over the names: RIFF "RMID" under .wav, MIDI under .kar.
      {ecrire(t, "air.wav", rmi(midi(0, 1.0, "Rmi"))), 44100, 2, "MIDI type 0", "RMI", "midi", "Rmi"},
      {ecrire(t, "karaoke.kar", midi(0, 1.0)), 44100, 2, "MIDI type 0", "MIDI", "midi", std::nullopt},
      // What only the system decoder plays: ASF by its first bytes, bare AC-3 and E-AC-3
      // streams that no container of the library holds (their facts still come from the
      // library's own readers, which the inspection may use).
      {par_ffmpeg("son.wma", "-ar 44100 -ac 2 -c:a wmav2"), 44100, 2, "WMA", "", "", std::nullopt},
      {par_ffmpeg("son.ac3", "-af 'pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0' -c:a ac3"), 48000, 6, "AC-3", "ac3", "", std::nullopt},
      {par_ffmpeg("son.ec3", "-ac 2 -c:a eac3 -f eac3"), 48000, 2, "E-AC-3", "eac3", "", std::nullopt},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.chemin);
    auto p = ouvrir_piste(c.chemin);
    ASSERT_TRUE(p.ok()) << p.erreur().message;
    auto& piste = **p;
    EXPECT_EQ(piste.freq(), c.freq);
    EXPECT_EQ(piste.canaux(), c.canaux);
    EXPECT_EQ(piste.codec(), c.codec);
    const auto infos = lire_infos(c.chemin);
    ASSERT_TRUE(infos.has_value());
    EXPECT_EQ(infos->conteneur, c.conteneur);
    EXPECT_EQ(infos->codec_code, c.codec_code);
    EXPECT_EQ(infos->titre, c.titre);
    EXPECT_EQ(infos->frequence, c.freq);

    const auto tout = decoder_tout(piste);
    ASSERT_EQ(tout.size(), c.canaux);
    if (!c.codec_code.empty()) {
      EXPECT_EQ(tout[0].size(), piste.images_declarees());
    }
    const std::uint64_t f = tout[0].size() / 3;
    BlocAudio b;
    auto a = piste.aller_exact(static_cast<double>(f) / c.freq, b);
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(a->atteinte);
    ASSERT_GT(b.images(), 0u);
    for (std::uint32_t ch = 0; ch < c.canaux; ++ch) {
      for (std::size_t i = 0; i < b.images(); ++i) ASSERT_EQ(b.plans[ch][i], tout[ch][f + i]) << ch << " " << i;
    }
  }
  fixer_dossier_soundfont(std::nullopt);
}

TEST(LecteursRendus, RefusalsReachTheUserUnchanged) {
  Temporaire t("ulma-rendus");
  struct Cas {
    std::string chemin, attendu;
  } cas[] = {
      {ecrire(t, "smpte.mid", entete_midi(1, 1, 0xE728) + piste_midi(std::string("\x00\xFF\x2F\x00", 4))),
       "MIDI à division SMPTE : non pris en charge"},
      {ecrire(t, "vide.rmi", rmi("rien")), "RMI sans MIDI dans son bloc data"},
      {ecrire(t, "coupe.mtm", module_mtm(4).substr(0, 300)), "MTM tronqué"},
      {ecrire(t, "texte.wma", "pas du son"), "Format non pris en charge : « texte.wma »"},
  };
  for (const auto& c : cas) {
    auto p = ouvrir_piste(c.chemin);
    ASSERT_FALSE(p.ok()) << c.chemin;
    EXPECT_EQ(p.erreur().message, c.attendu);
  }
}

// Appends `images` silent frames to `r` as its render thread does, block by block; false
// when a block is refused.
template <class T>
bool remplir(RenduPartage<T>& r, std::uint64_t images) {
  const std::vector<T> bloc(2 * kBlocRendu);
  for (std::uint64_t fait = 0; fait < images; fait += kBlocRendu) {
    if (!r.ajouter(bloc.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kBlocRendu, images - fait)))) return false;
  }
  return true;
}

// The budget is shared by the kinds and taken as renders grow: a render that outgrows
// it while another kind's render is read ends short for lack of memory; once that other
// render is idle, a new one releases it to make room. The two lists here stand beside the
// program's, whose idle renders may be released too: the second render is sized so that
// they can never make room for it alone.
TEST(LecteursRendus, AnIdleRenderOfAnotherKindMakesRoom) {
  ListeRendus<float> midi;
  ListeRendus<std::int16_t> modules;
  const auto rien = [](const auto&) -> Resultat<void> { return {}; };
  const std::uint64_t ailleurs = memoire_rendus();
  ASSERT_LT(ailleurs + (64u << 20), kBudgetRendus);
  // All the budget left but 8 MiB (room for the last pages of renders still running from
  // earlier tests), rendered.
  const std::uint64_t images_grand = (kBudgetRendus - ailleurs - (8u << 20)) / (2 * sizeof(float));
  auto grand = midi.partager(1, images_grand, 3, "MIDI trop long", rien);
  ASSERT_TRUE(grand.ok()) << grand.erreur().message;
  ASSERT_TRUE(remplir(**grand, images_grand));
  const std::uint64_t petit = (ailleurs + (16u << 20)) / (2 * sizeof(std::int16_t));
  const std::string trop = "Module trop long pour la mémoire disponible";
  auto court = modules.partager(2, petit, 3, trop, rien);
  ASSERT_TRUE(court.ok()) << court.erreur().message;
  EXPECT_FALSE(remplir(**court, petit));
  EXPECT_TRUE((*court)->en_manque());
  EXPECT_EQ((*court)->texte_manque(), trop);
  EXPECT_TRUE(midi.contient(1));
  EXPECT_LE(memoire_rendus(), kBudgetRendus);
  modules.retirer(*court);
  court = erreur("fermé");

  grand = erreur("fermé");
  auto admis = modules.partager(3, petit, 3, trop, rien);
  ASSERT_TRUE(admis.ok()) << admis.erreur().message;
  EXPECT_TRUE(remplir(**admis, petit));
  EXPECT_FALSE(midi.contient(1));
  EXPECT_LE(memoire_rendus(), kBudgetRendus);
  // A song longer than the whole budget is refused at its opening.
  auto jamais = modules.partager(4, kBudgetRendus / (2 * sizeof(std::int16_t)) + 1, 3, trop, rien);
  ASSERT_FALSE(jamais.ok());
  EXPECT_EQ(jamais.erreur().message, trop);
}

// Two songs near the 30-minute cap (635 MB of render each, more than the budget holds for
// both): the second opens while the first is still held, as when the player moves from
// one to the other, and renders whole once the first is let go.
TEST(LecteursRendus, TwoLongSongsCanFollowEachOther) {
  ListeRendus<float> midi;
  const auto rien = [](const auto&) -> Resultat<void> { return {}; };
  const std::uint64_t images = 1830ull * 44100;
  ASSERT_GT(2 * images * 2 * sizeof(float), kBudgetRendus);
  auto premier = midi.partager(11, images, 3, "MIDI trop long", rien);
  ASSERT_TRUE(premier.ok()) << premier.erreur().message;
  ASSERT_TRUE(remplir(**premier, images));
  auto second = midi.partager(12, images, 3, "MIDI trop long", rien);
  ASSERT_TRUE(second.ok()) << second.erreur().message;
  premier = erreur("fermé");  // idle now, kept for a replay until room is needed
  EXPECT_TRUE(midi.contient(11));
  EXPECT_TRUE(remplir(**second, images));
  EXPECT_FALSE((*second)->en_manque());
  EXPECT_FALSE(midi.contient(11));
  EXPECT_LE(memoire_rendus(), kBudgetRendus);
}

}  // namespace formats_lecteurs_rendus_test
}  // namespace
