// MIDI files from hand-written bytes: the analysis (length by tempo map, title, the
// refusals), the render through the SoundFont in force (length, seeks against a linear
// decode, shared renders, the cap on huge delta times), and the choice of the SoundFont.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commun/json_sortie.h"
#include "formats/decodage.h"
#include "formats/midi_analyse.h"
#include "formats/midi_lecture.h"
#include "formats/soundfont.h"
#include "outils_dossier.h"
#include "outils_generateurs.h"
#include "outils_sanitiseurs.h"

namespace {
namespace formats_midi_test {

using namespace ulma;
using namespace ulma::essais;

namespace {

std::vector<std::uint8_t> octets(const std::string& s) { return {s.begin(), s.end()}; }

std::string ecrire(const std::filesystem::path& p, const std::string& contenu) {
  std::ofstream(p, std::ios::binary) << contenu;
  return p.string();
}


// Each test starts with no setting and no SoundFont folder: the built-in bank.
class Midi : public ::testing::Test {
 protected:
  void SetUp() override {
    fixer_dossier_soundfont((dossier_ / "SoundFont").string());
    (void)soundfont_regler(std::nullopt);
  }
  void TearDown() override {
    (void)soundfont_regler(std::nullopt);
    fixer_dossier_soundfont(std::nullopt);
  }
  Temporaire dossier_{"ulma-midi"};
};

}  // namespace

TEST(MidiAnalyse, LengthTitleAndContainer) {
  struct Cas {
    const char* nom;
    std::string octets;
    double duree;
    std::optional<std::string> titre;
    std::uint16_t type, pistes;
    bool rmi;
  } cas[] = {
      {"type 0, 60 s", midi(0, 60.0, "Valse"), 60.0, "Valse", 0, 1, false},
      {"type 1, 10 s", midi(1, 10.0, "  Menuet  "), 10.0, "Menuet", 1, 2, false},
      {"tempo 1 s a beat", midi(1, 12.0, "", 1000000), 12.0, std::nullopt, 1, 2, false},
      {"Latin-1 name", midi(1, 2.0, "Caf\xE9"), 2.0, "Café", 1, 2, false},
      {"UTF-8 name", midi(1, 2.0, "Caf\xC3\xA9"), 2.0, "Café", 1, 2, false},
      {"RMI", rmi(midi(0, 3.0, "Rmi")), 3.0, "Rmi", 0, 1, true},
  };
  for (const auto& c : cas) {
    auto b = octets(c.octets);
    auto a = midi_analyser(b);
    ASSERT_TRUE(a.ok()) << c.nom << ": " << a.erreur().message;
    EXPECT_NEAR(a->duree, c.duree, 1e-9) << c.nom;
    EXPECT_EQ(a->titre, c.titre) << c.nom;
    EXPECT_EQ(a->type, c.type) << c.nom;
    EXPECT_EQ(a->pistes, c.pistes) << c.nom;
    EXPECT_EQ(a->rmi, c.rmi) << c.nom;
  }
}

TEST(MidiAnalyse, TitleOnlyFromLeadingMetaEvents) {
  // The first event of the first track is a note: no title, even with a name later.
  Ecrit ev;
  vlq(ev, 0);
  ev.brut("\x90\x3C\x64");
  vlq(ev, 0);
  ev.brut("\xFF\x03\x03Nom");
  vlq(ev, 480);
  ev.brut(std::string("\xFF\x2F\x00", 3));
  auto a = midi_analyser(octets(entete_midi(0, 1, 480) + piste_midi(ev.o)));
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a->titre, std::nullopt);
  EXPECT_NEAR(a->duree, 0.5, 1e-9);
}

TEST(MidiAnalyse, Refusals) {
  const std::string bon = midi(0, 1.0);
  struct Cas {
    std::string octets, attendu;
  } cas[] = {
      {"", "Pas un fichier MIDI"},
      {"RIFF\x10\x00\x00\x00WAVEfmt ", "Pas un fichier MIDI"},
      {rmi("pas du midi"), "RMI sans MIDI dans son bloc data"},
      {rmi(bon, "DATA"), "RMI sans MIDI dans son bloc data"},
      {bon.substr(0, 13), "MIDI abîmé : en-tête trop court"},
      {entete_midi(1, 1, 0xE728) + bon.substr(14), "MIDI à division SMPTE : non pris en charge"},
      {entete_midi(1, 1, 0) + bon.substr(14), "MIDI à division SMPTE : non pris en charge"},
      {entete_midi(0, 1, 480), "MIDI abîmé : aucune piste"},
      {entete_midi(0, 1, 480) + piste_midi(std::string("\x00\x3C\x64", 3)), "MIDI abîmé : évènement sans octet d'état"},
  };
  for (const auto& c : cas) {
    auto r = midi_analyser(octets(c.octets));
    ASSERT_FALSE(r.ok()) << c.attendu;
    EXPECT_EQ(r.erreur().message, c.attendu);
  }
}

TEST_F(Midi, SixtySecondsLastTwoMillionSevenHundredTwelveThousandFrames) {
  const auto chemin = ecrire(dossier_ / "une_minute.mid", midi(1, 60.0, "Minute"));
  auto info = midi_infos(chemin);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->images, 2712150u);
  EXPECT_DOUBLE_EQ(info->duree, 61.5);
  auto b = octets(midi(1, 60.0, "Minute"));
  auto o = midi_ouvrir(b);
  ASSERT_TRUE(o.ok()) << o.erreur().message;
  EXPECT_EQ(o->images, 2712150u);
  EXPECT_EQ(o->titre, "Minute");
}

TEST_F(Midi, RenderIsHeardAndSeeksLandOnTheLinearDecode) {
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    auto b = octets(midi(type, 3.0));
    auto o = midi_ouvrir(b);
    ASSERT_TRUE(o.ok()) << o.erreur().message;
    const auto tout = tout_lire(*o->source);
    ASSERT_EQ(tout.size(), o->images * 2);
    EXPECT_EQ(o->images, images_midi(3.0));
    double energie = 0;
    for (float v : tout) energie += v * v;
    EXPECT_GT(energie, 1.0);
    for (std::uint64_t f : {std::uint64_t{0}, std::uint64_t{44100}, o->images - 10}) {
      ASSERT_TRUE(o->source->aller(f).ok());
      std::vector<float> x;
      auto n = o->source->lire(x, 256);
      ASSERT_TRUE(n.ok());
      ASSERT_EQ(*n, std::min<std::uint64_t>(256, o->images - f));
      for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(x[i], tout[f * 2 + i]) << f;
    }
  }
}

// Data bytes with their top bit set (note-on velocities 0xCC, 0xFF, a key of 0xBC) are
// read as their 7 low bits, as MIDI players read them: the song sounds as its masked twin.
TEST_F(Midi, DataBytesAreReadAsSevenBits) {
  const auto avec = [](const std::string& note) {
    std::string m = midi(0, 2.0);
    for (std::size_t k = m.find("\x90\x3C\x64"); k != std::string::npos; k = m.find("\x90\x3C\x64", k + 3)) {
      m.replace(k, 3, note);
    }
    return octets(m);
  };
  const struct {
    std::string haut, masque;
  } cas[] = {
      {"\x90\x3C\xCC", "\x90\x3C\x4C"},
      {"\x90\x3C\xFF", "\x90\x3C\x7F"},
      {"\x90\xBC\x64", "\x90\x3C\x64"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.haut[2])));
    auto b_haut = avec(c.haut), b_masque = avec(c.masque);
    auto haut = midi_ouvrir(b_haut);
    auto masque = midi_ouvrir(b_masque);
    ASSERT_TRUE(haut.ok()) << haut.erreur().message;
    ASSERT_TRUE(masque.ok()) << masque.erreur().message;
    const auto h = tout_lire(*haut->source), m = tout_lire(*masque->source);
    double energie = 0;
    for (float v : h) energie += v * v;
    EXPECT_GT(energie, 1.0);
    EXPECT_TRUE(h == m);
  }
}

TEST_F(Midi, SameFileSharesItsRenderUntilTheSoundFontChanges) {
  auto b = octets(midi(0, 2.0, "Deux"));
  auto o1 = midi_ouvrir(b);
  auto o2 = midi_ouvrir(b);
  ASSERT_TRUE(o1.ok() && o2.ok());
  EXPECT_EQ(o1->source->rendu(), o2->source->rendu());
  const auto chemin = ecrire(dossier_ / "autre.sf2", soundfont(2));
  EXPECT_TRUE(soundfont_regler(chemin));
  auto o3 = midi_ouvrir(b);
  ASSERT_TRUE(o3.ok()) << o3.erreur().message;
  EXPECT_NE(o3->source->rendu(), o1->source->rendu());
}

// A delta time of 2^28 − 1 ticks at a slow tempo claims days of music: the render is cut
// after 30 minutes (plus the tail) and holds no more than that in the budget. Closed
// before its end, it stops and leaves the kept renders with its memory, instead of
// rendering the 30 minutes for nobody (and running on while the program exits).
TEST_F(Midi, HugeDeltaTimesAreCappedAndReserveNothingAhead) {
  Ecrit ev;
  vlq(ev, 0);
  ev.brut("\xFF\x51\x03\x7F\xFF\xFF");
  vlq(ev, 0);
  ev.brut("\x90\x3C\x64");
  for (int i = 0; i < 4; ++i) {
    vlq(ev, 0x0FFFFFFF);
    ev.brut(std::string("\x80\x3C\x00", 3));
  }
  vlq(ev, 0);
  ev.brut(std::string("\xFF\x2F\x00", 3));
  auto b = octets(entete_midi(0, 1, 1) + piste_midi(ev.o));
  auto a = midi_analyser(b);
  ASSERT_TRUE(a.ok());
  EXPECT_GT(a->duree, 1e9);
  const auto avant = memoire_rendus();
  auto o = midi_ouvrir(b);
  ASSERT_TRUE(o.ok()) << o.erreur().message;
  EXPECT_EQ(o->images, images_midi(kDureeMaxMidi));
  // Signed: a render of an earlier test may be freed meanwhile.
  EXPECT_LE(static_cast<std::int64_t>(memoire_rendus() - avant), static_cast<std::int64_t>(o->images * 2 * sizeof(float)));
  std::vector<float> x;
  ASSERT_TRUE(o->source->lire(x, 16).ok());
  EXPECT_LT(o->source->rendu()->rendues(), o->images);  // rendered as it is read, not at once

  std::weak_ptr<RenduPartage<float>> rendu = o->source->rendu();
  const auto cle = o->source->rendu()->cle();
  o = erreur("fermé");
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The last holder frees the pages, then the budget: expired comes before that ends.
  while ((!rendu.expired() || memoire_rendus() > avant) && std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(rendu.expired());
  EXPECT_FALSE(rendus_midi().contient(cle));
  EXPECT_LE(memoire_rendus(), avant);

  // Opened again, the song renders anew from its start, whole.
  auto encore = midi_ouvrir(b);
  ASSERT_TRUE(encore.ok()) << encore.erreur().message;
  EXPECT_EQ(encore->images, images_midi(kDureeMaxMidi));
  x.clear();
  ASSERT_TRUE(encore->source->lire(x, 16).ok());
  EXPECT_EQ(x.size(), 32u);
}

// A render whose pages cannot be allocated midway (the address space capped once the
// synthesizer is made) ends for its reader with the memory error, not with an early end
// of the song nor an abort of the program; it is not kept for a later opening.
TEST_F(Midi, ARenderOutOfMemoryIsAnErrorForThatFile) {
  if (essais::kSousSanitiseur) GTEST_SKIP() << "the sanitizer's allocator stops the program when the address space runs out";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto corps = [] {
    Ecrit ev;
    vlq(ev, 0);
    ev.brut("\x90\x3C\x64");
    vlq(ev, 0x0FFFFFFF);
    ev.brut(std::string("\x80\x3C\x00", 3));
    vlq(ev, 0);
    ev.brut(std::string("\xFF\x2F\x00", 3));
    const auto b = octets(entete_midi(0, 1, 1) + piste_midi(ev.o));
    auto o = midi_ouvrir(b);
    if (!o.ok()) std::_Exit(2);
    const auto cle = o->source->rendu()->cle();
    // The address space in use now, plus 64 MiB: about 8 million frames can be rendered.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    const rlim_t limite = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + (64u << 20);
    const rlimit r{limite, limite};
    if (::setrlimit(RLIMIT_AS, &r) != 0) std::_Exit(3);
    std::vector<float> x;
    x.reserve(2 * 4096);
    std::uint64_t lues = 0;
    for (;;) {
      x.clear();
      auto n = o->source->lire(x, 4096);
      if (!n.ok()) {
        const bool bon = n.erreur().message == "MIDI trop long pour la mémoire disponible" && lues > 0 &&
                         lues < o->images && !rendus_midi().contient(cle);
        std::_Exit(bon ? 0 : 4);
      }
      if (*n == 0) std::_Exit(5);  // an early end, or the whole song within 64 MiB
      lues += *n;
    }
  };
  EXPECT_EXIT(corps(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Midi, SoundFontInForce) {
  // Nothing set, no folder: the built-in bank, described without loading it.
  auto e = soundfont_resoudre();
  EXPECT_EQ(e.source, "integree");
  EXPECT_EQ(e.nom, kNomSoundFontIntegree);
  EXPECT_EQ(e.chemin, kEtiquetteSoundFontIntegree);
  EXPECT_EQ(e.octets, kOctetsSoundFontIntegree);
  EXPECT_GT(e.presets, 100u);
  EXPECT_EQ(e.erreur, std::nullopt);
  EXPECT_EQ(e.dossier, (dossier_ / "SoundFont").string());

  // A folder with two banks, one with an upper-case extension: the first by path.
  std::filesystem::create_directories(dossier_ / "SoundFont" / "sous.sf2");
  ecrire(dossier_ / "SoundFont" / "B.SF2", soundfont(3, "B"));
  ecrire(dossier_ / "SoundFont" / "c.sf2", soundfont(5, "C"));
  ecrire(dossier_ / "SoundFont" / "a.sf3", soundfont(5, "A"));
  e = soundfont_resoudre();
  EXPECT_EQ(e.source, "exe");
  EXPECT_EQ(e.nom, "B.SF2");
  EXPECT_EQ(e.presets, 3u);

  // A setting wins; a text file is refused with its reason, and MIDI files fail with it.
  const auto texte = ecrire(dossier_ / "notes.sf2", "pas une banque");
  EXPECT_TRUE(soundfont_regler(texte));
  e = soundfont_resoudre();
  EXPECT_EQ(e.source, "reglage");
  EXPECT_EQ(e.nom, "notes.sf2");
  ASSERT_TRUE(e.erreur.has_value());
  EXPECT_EQ(e.erreur->rfind("« notes.sf2 » n'est pas une SoundFont lisible (.sf2) : ", 0), 0u) << *e.erreur;
  auto b = octets(midi(0, 1.0));
  auto o = midi_ouvrir(b);
  ASSERT_FALSE(o.ok());
  EXPECT_EQ(o.erreur().message, *e.erreur);

  // The same setting twice is no change; a missing file is named.
  EXPECT_FALSE(soundfont_regler(texte));
  const auto absent = (dossier_ / "absent.sf2").string();
  EXPECT_TRUE(soundfont_regler(absent));
  EXPECT_EQ(soundfont_resoudre().erreur, "SoundFont introuvable : " + absent);

  // A bank replaced on disk is loaded again.
  const auto banque = ecrire(dossier_ / "choisie.sf2", soundfont(2));
  EXPECT_TRUE(soundfont_regler(banque));
  EXPECT_EQ(soundfont_resoudre().presets, 2u);
  ecrire(banque, soundfont(7));
  EXPECT_EQ(soundfont_resoudre().presets, 7u);

  // Back to no setting: the folder's bank again; a blank path is no setting either.
  EXPECT_TRUE(soundfont_regler(std::nullopt));
  EXPECT_EQ(soundfont_resoudre().source, "exe");
  for (const char* vide : {"", "   ", " \t\n"}) {
    SCOPED_TRACE(std::string("«") + vide + "»");
    EXPECT_TRUE(soundfont_regler(banque));
    EXPECT_TRUE(soundfont_regler(std::string(vide)));
    EXPECT_EQ(soundfont_resoudre().source, "exe");
    EXPECT_FALSE(soundfont_regler(std::nullopt));
  }
}

// A bank that is no regular file, or no bank at all, is refused at once with a French
// reason: a device is never read whole (/dev/zero ran out of memory), a FIFO never waits
// for a writer, and the synthesizer's own English never reaches the user.
TEST_F(Midi, ABankThatIsNoFileOrNoBankIsRefusedAtOnce) {
  const auto fifo = (dossier_ / "tube.sf2").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string pas_un_fichier = " n'est pas une SoundFont lisible (.sf2) : ce n'est pas un fichier";
  const std::string pas_une_banque = " n'est pas une SoundFont lisible (.sf2) : ce n'est pas une banque SoundFont";
  const struct {
    std::string chemin, erreur;
  } cas[] = {
      {"/dev/zero", "« zero »" + pas_un_fichier},
      {"/dev/null", "« null »" + pas_un_fichier},
      {fifo, "« tube.sf2 »" + pas_un_fichier},
      {dossier_.racine.string(), "« " + nom_fichier(dossier_.racine.string()) + " »" + pas_un_fichier},
      {ecrire(dossier_ / "vide.sf2", ""), "« vide.sf2 »" + pas_une_banque},
      {ecrire(dossier_ / "wav.sf2", "RIFF\x04\x00\x00\x00WAVE"), "« wav.sf2 »" + pas_une_banque},
      {ecrire(dossier_ / "abimee.sf2", std::string("RIFF\x10\x00\x00\x00sfbkLIST\x04\x00\x00\x00INFO", 20)),
       "« abimee.sf2 » n'est pas une SoundFont lisible (.sf2) : banque abîmée"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.chemin);
    (void)soundfont_regler(c.chemin);
    EXPECT_EQ(soundfont_resoudre().erreur, c.erreur);
  }
}

TEST_F(Midi, StateRecordKeysInOrder) {
  EtatSoundFont e;
  e.chemin = "/m/b.sf2";
  e.nom = "b.sf2";
  e.octets = 12;
  e.presets = 3;
  e.source = "reglage";
  EXPECT_EQ(en_json(e), R"({"chemin":"/m/b.sf2","nom":"b.sf2","octets":12,"presets":3,"source":"reglage","erreur":null,"dossier":null})");
}

}  // namespace formats_midi_test
}  // namespace
