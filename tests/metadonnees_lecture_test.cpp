// Reading one file: tags of every common format as the tags hold them, the technical
// values ffprobe reports, our own chunk readers (WAV acid/bext, AIFF text chunks, CAF
// info), the formats the program reads itself, unreadable and unopenable files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "metadonnees/lecture.h"
#include "outils_commande.h"
#include "outils_dsd.h"
#include "outils_generateurs.h"

namespace ulma {
namespace {
namespace metadonnees_lecture_test {

namespace fs = std::filesystem;
using nlohmann::json;

// Checks lire_fiche from end to end: a sound file is made by ffmpeg or assembled byte by byte,
// read back, and the resulting Fiche compared with literals, with ffprobe's report or with
// lire_infos. fabriquer and ecrire both return the path of the file they wrote, which the tests
// hand straight to the reader. le32, be32 and bloc produce the chunks that wav, acid, bext and the
// AIFF test put together. The last test skips files and calls completer_fiche on records in
// memory. The tests share one folder, so a new fixture needs a name not already taken.
const fs::path& dossier() {
  static const fs::path d = essai::dossier_fixtures("metadonnees_lecture");
  return d;
}

using essai::sortie_de;

// Made once per run with ffmpeg; the same tags in every format.
fs::path fabriquer(const std::string& nom, const std::string& options) {
  const fs::path p = dossier() / nom;
  // The options stand between the input and the output name, so ffmpeg applies them to the output:
  // a -t there shortens the 1.7 s sine. The string goes through a shell, so a name containing a
  // single quote would break the command.
  const std::string c = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=f=330:d=1.7 " + options +
                        " -metadata title='Le Titre é' -metadata artist='L Artiste' -metadata album='L Album'"
                        " -metadata date=2004-06-01 -metadata genre=Jazz -metadata comment='Un commentaire' '" +
                        p.string() + "'";
  // GoogleTest's ASSERT macros need a function returning void, so a failed command is only
  // recorded here and the path is returned all the same.
  EXPECT_EQ(std::system(c.c_str()), 0) << c;
  return p;
}

// bits stays at 0 when ffprobe states no sample depth, as for the lossy codecs; the parameterised
// test takes that as "no resolution expected".
struct Probe {
  double duree = 0;
  std::uint32_t frequence = 0;
  std::uint32_t canaux = 0;
  std::uint32_t bits = 0;
};

// a:0 restricts the report to the first audio stream, which is why streams[0] is the right entry.
// ffprobe writes the duration and the rate as JSON strings and the channel count as a number,
// hence the different conversions. Output that is not JSON makes json::parse throw, which fails
// the test.
Probe ffprobe(const fs::path& p) {
  const json j = json::parse(sortie_de("ffprobe -v error -select_streams a:0 -show_entries "
                                       "format=duration:stream=sample_rate,channels,bits_per_sample,bits_per_raw_sample "
                                       "-of json '" + p.string() + "'"));
  Probe r;
  r.duree = std::stod(j["format"]["duration"].get<std::string>());
  const json& s = j["streams"][0];
  r.frequence = static_cast<std::uint32_t>(std::stoul(s["sample_rate"].get<std::string>()));
  r.canaux = s["channels"];
  // The raw depth is asked first because it is the real one when samples travel in a wider type: a
  // 24-bit FLAC reports 24 here and 0 in bits_per_sample. PCM in a WAV has only the second field,
  // read by the fallback.
  if (s.contains("bits_per_raw_sample")) r.bits = static_cast<std::uint32_t>(std::stoul(s["bits_per_raw_sample"].get<std::string>()));
  if (r.bits == 0) r.bits = s.value("bits_per_sample", 0);
  return r;
}

// The extension in nom makes ffmpeg choose the container, and the whole name becomes the name of
// the test case, so it must be unique in the table.
struct Format {
  const char* nom;
  const char* options;
  bool bpm_et_cle;  // the container carries tempo and key in these options
};

class Formats : public ::testing::TestWithParam<Format> {};

TEST_P(Formats, EtiquettesEtValeursTechniquesCommeFfprobe) {
  const Format& f = GetParam();
  const fs::path p = fabriquer(f.nom, f.options);
  const Fiche fiche = lire_fiche(p.string());
  EXPECT_EQ(fiche.erreur, std::nullopt);
  EXPECT_EQ(fiche.chemin, p.string());
  EXPECT_EQ(fiche.titre, "Le Titre é");
  EXPECT_EQ(fiche.artiste, "L Artiste");
  EXPECT_EQ(fiche.album, "L Album");
  // The date tag is 2004-06-01; only its year is kept.
  EXPECT_EQ(fiche.annee, 2004);
  EXPECT_EQ(fiche.genre, "Jazz");
  EXPECT_TRUE(fiche.commentaire == "Un commentaire") << fiche.commentaire.value_or("(null)");
  if (f.bpm_et_cle) {
    // The table writes the tempo as "126.5" except for id3v24.mp3, which has "126,5": a decimal
    // comma must give the same number as a point.
    EXPECT_EQ(fiche.bpm, 126.5);
    EXPECT_EQ(fiche.tonalite, "Am");
  }
  const Probe attendu = ffprobe(p);
  ASSERT_TRUE(fiche.duree.has_value());
  EXPECT_NEAR(*fiche.duree, attendu.duree, 0.010);
  EXPECT_EQ(fiche.frequence, attendu.frequence);
  EXPECT_EQ(fiche.canaux, attendu.canaux);
  // An unknown depth must come out as no value at all, not as a resolution of 0.
  if (attendu.bits == 0) {
    EXPECT_EQ(fiche.resolution, std::nullopt);
  } else {
    EXPECT_EQ(fiche.resolution, attendu.bits);
  }
  // The bit rate is not compared with ffprobe's: it only has to be present and positive.
  ASSERT_TRUE(fiche.debit.has_value());
  EXPECT_GT(*fiche.debit, 0u);
}

// Tempo and key go under the names each tag family uses: TBPM and TKEY for ID3v2, BPM and
// INITIALKEY for FLAC and Ogg comments. The M4A and WAV rows write neither, so their flag is
// false. The rates differ between rows, for instance 48000 and 22050, so that a fixed default
// would be noticed.
INSTANTIATE_TEST_SUITE_P(
    Lecture, Formats,
    ::testing::Values(
        Format{"id3v23.mp3", "-ac 2 -id3v2_version 3 -metadata TBPM=126.5 -metadata TKEY=Am", true},
        Format{"id3v24.mp3", "-ar 48000 -id3v2_version 4 -metadata TBPM=126,5 -metadata TKEY=Am", true},
        Format{"a.flac", "-ac 2 -sample_fmt s32 -metadata BPM=126.5 -metadata INITIALKEY=Am", true},
        Format{"a.ogg", "-c:a libvorbis -metadata BPM=126.5 -metadata INITIALKEY=Am", true},
        Format{"a.opus", "-c:a libopus -metadata BPM=126.5 -metadata INITIALKEY=Am", true},
        Format{"a.m4a", "-c:a aac -ac 2", false},
        Format{"info.wav", "-ar 22050", false},
        Format{"a.aiff", "-write_id3v2 1 -id3v2_version 3 -metadata TBPM=126.5 -metadata TKEY=Am", true}),
    [](const auto& i) {
      std::string n = i.param.nom;
      for (char& c : n) {
        // GoogleTest refuses a dot in the name of a parameterised case: "id3v23.mp3" becomes
        // "id3v23_mp3".
        if (c == '.') c = '_';
      }
      return n;
    });

// --- Files built byte by byte ---

void le32(std::string& s, std::uint32_t v) {
  // Shifting makes the result independent of the machine's byte order: 8000 is 0x1F40 and gives 40
  // 1F 00 00.
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}
void le16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8);
}
void be32(std::string& s, std::uint32_t v) {
  // The same shifts from the top down: 8000 gives 00 00 1F 40.
  for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}
// Exactly four characters of id are copied, hence the trailing space in "fmt ". The size field
// counts the data alone, while an odd length is followed by a zero byte that keeps the next chunk
// on an even offset: 5 bytes of data declare 5 and occupy 6.
std::string bloc(const char* id, const std::string& donnees, bool gros_boutiste = false) {
  std::string s(id, 4);
  gros_boutiste ? be32(s, static_cast<std::uint32_t>(donnees.size())) : le32(s, static_cast<std::uint32_t>(donnees.size()));
  s += donnees;
  if (donnees.size() % 2) s += '\0';
  return s;
}

// 1 s of silence, 8 kHz mono 16-bit, with the given extra chunks.
std::string wav(const std::string& blocs) {
  // In order: PCM, one channel, 8000 frames a second, 16000 bytes a second (8000 x 2), 2 bytes a
  // frame, 16 bits. The 16000 bytes of the data chunk therefore last 1 s.
  std::string fmt;
  le16(fmt, 1);
  le16(fmt, 1);
  le32(fmt, 8000);
  le32(fmt, 16000);
  le16(fmt, 2);
  le16(fmt, 16);
  // The extra chunks come before the sound. The RIFF size written next counts from "WAVE" on,
  // without the eight bytes of "RIFF" and of the size itself.
  std::string corps = "WAVE" + bloc("fmt ", fmt) + blocs + bloc("data", std::string(16000, '\0'));
  std::string s = "RIFF";
  le32(s, static_cast<std::uint32_t>(corps.size()));
  return s + corps;
}

// The chunk body is 24 bytes: flags at 0, root note at 4, 14 zero bytes, then the tempo at 20 as a
// 32-bit float. memcpy takes the float's bit pattern without converting its value: 120.0f is
// 0x42F00000 and is written 00 00 F0 42.
std::string acid(std::uint32_t drapeaux, std::uint16_t racine, float tempo) {
  std::string a;
  le32(a, drapeaux);
  le16(a, racine);
  a += std::string(14, '\0');
  std::uint32_t t;
  std::memcpy(&t, &tempo, 4);
  le32(a, t);
  return bloc("acid", a);
}

std::string bext(const std::string& description, const std::string& date) {
  // 602 bytes is the fixed part of a bext chunk. The description has the first 256 and the date
  // the 10 from offset 320; anything longer is cut, and anything shorter is followed by zeros.
  std::string b(602, '\0');
  std::memcpy(b.data(), description.data(), std::min<std::size_t>(description.size(), 256));
  std::memcpy(b.data() + 320, date.data(), std::min<std::size_t>(date.size(), 10));
  return bloc("bext", b);
}

fs::path ecrire(const std::string& nom, const std::string& octets) {
  const fs::path p = dossier() / nom;
  // The stream is a temporary, destroyed at the end of this statement: the file is flushed and
  // closed before its path is returned.
  std::ofstream(p, std::ios::binary) << octets;
  return p;
}

// An MP4 file's length is the decoding library's to the bit (its edit-list length, not
// the tag reader's media length): read from the movie header where it can be, from the
// library where the header leaves a doubt (fragments, two movie headers, a movie box cut
// short). The time scale of 3 makes the microsecond rounding show.
TEST(Lecture, LaDureeDUnMp4EstCelleDeLaLibrairie) {
  const auto octets = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // This also leaves duree.m4a on disk, which the list of cases below names by its path only, so
  // it has to run first.
  const std::string aac = octets(fabriquer("duree.m4a", "-c:a aac -ac 2"));
  const std::size_t mvhd = aac.find("mvhd");
  ASSERT_NE(mvhd, std::string::npos);
  std::string tiers = aac;  // 20 units of 1/3 s
  for (int i = 0; i < 4; ++i) {
    // Counted from the "mvhd" type, a version 0 header has its time scale at +16 and its duration
    // at +20, after the type, the version and flags, and two dates of 4 bytes each. 20 units at 3
    // a second are 6.666... s.
    tiers[mvhd + 16 + i] = "\0\0\0\3"[i];
    tiers[mvhd + 20 + i] = "\0\0\0\x14"[i];
  }
  std::string deux_entetes = aac;  // a second movie header, which the library reads last
  // The box is 108 bytes, 8 of header and 100 of body, and starts four bytes before its type, with
  // its size. The copy goes right after the "moov" type and so becomes the first child, ahead of
  // the original.
  deux_entetes.replace(aac.find("moov") + 4, 0, aac.substr(mvhd - 4, 8 + 100));
  const std::size_t moov = deux_entetes.find("moov") - 4;
  // The big-endian size of moov must grow by the 108 bytes inserted, or the end of the box would
  // fall outside it. The casts to unsigned bytes prevent values from 0x80 up from being
  // sign-extended. ffmpeg puts moov after the sound by default, so the offsets to the sound stay
  // right.
  const std::uint32_t n = (static_cast<std::uint8_t>(deux_entetes[moov]) << 24 | static_cast<std::uint8_t>(deux_entetes[moov + 1]) << 16 |
                           static_cast<std::uint8_t>(deux_entetes[moov + 2]) << 8 | static_cast<std::uint8_t>(deux_entetes[moov + 3])) +
                          108;
  for (int i = 0; i < 4; ++i) deux_entetes[moov + i] = static_cast<char>(n >> (24 - 8 * i));
  const fs::path cas[] = {
      dossier() / "duree.m4a",
      fabriquer("duree_impaire.m4a", "-c:a aac -ac 2 -t 1.2345"),
      fabriquer("duree_48k.mp4", "-c:a aac -ac 2 -ar 48000 -t 0.777"),
      fabriquer("duree_alac.m4a", "-c:a alac -ac 2 -t 1.111"),
      fabriquer("duree_fragments.m4a", "-c:a aac -ac 2 -movflags frag_keyframe+empty_moov"),
      ecrire("duree_tiers.m4a", tiers),
      ecrire("duree_deux_entetes.m4a", deux_entetes),
  };
  for (const fs::path& p : cas) {
    SCOPED_TRACE(p.filename().string());
    const auto infos = lire_infos(p.string());
    ASSERT_TRUE(infos);
    const Fiche f = lire_fiche(p.string());
    ASSERT_FALSE(f.erreur) << *f.erreur;
    EXPECT_EQ(f.duree, infos->duree);
  }
  // The loop only shows that the two readings agree; this pins the value itself, 20/3 rounded to
  // the microsecond.
  EXPECT_EQ(lire_fiche((dossier() / "duree_tiers.m4a").string()).duree, 6.666667);
}

TEST(Blocs, AcidTempoEtNoteRacine) {
  // Flag 2 says that the root note counts: MIDI note 60 is a C. The tempo is rounded to two
  // decimals, 127.456 to 127.46.
  const Fiche f = lire_fiche(ecrire("acid.wav", wav(acid(2, 60, 127.456f))).string());
  EXPECT_EQ(f.bpm, 127.46);
  EXPECT_EQ(f.tonalite, "C");
  EXPECT_EQ(f.duree, 1.0);
  EXPECT_EQ(f.frequence, 8000u);
  EXPECT_EQ(f.resolution, 16);
  // Flag 1 marks a one-shot sound: the 120 in the chunk must be ignored, a single hit having no
  // tempo.
  const Fiche unique = lire_fiche(ecrire("acid_oneshot.wav", wav(acid(1, 61, 120.0f))).string());
  EXPECT_EQ(unique.bpm, std::nullopt);
  EXPECT_EQ(unique.tonalite, std::nullopt);  // root note flag clear
}

TEST(Blocs, BextDescriptionEtDate) {
  // The spaces around the text are trimmed. No other comment exists in this file, and the
  // description fills that field too.
  const Fiche f = lire_fiche(ecrire("bext.wav", wav(bext("  Prise 3 ", "1987-02-03"))).string());
  EXPECT_EQ(f.description, "Prise 3");
  EXPECT_EQ(f.commentaire, "Prise 3");
  EXPECT_EQ(f.annee, 1987);
  const Fiche vide = lire_fiche(ecrire("bext_vide.wav", wav(bext("", ""))).string());
  EXPECT_EQ(vide.description, std::nullopt);
}

TEST(Blocs, TextesAiff) {
  std::string comm;
  comm += '\0';
  comm += '\1';  // 1 channel
  be32(comm, 8000);  // frames
  comm += '\0';
  comm += '\x10';  // 16 bits
  // 0x400B is the biased exponent: 16395 - 16383 = 12. The mantissa's first byte, 0xFA, stands for
  // 250/128 = 1.953125, and 1.953125 x 4096 = 8000.
  const unsigned char freq[10] = {0x40, 0x0b, 0xfa, 0, 0, 0, 0, 0, 0, 0};  // 8000 Hz, 80-bit float
  comm.append(reinterpret_cast<const char*>(freq), 10);
  // SSND opens with an offset and a block size of four bytes each, both zero here, before the
  // samples: 8000 frames of 2 bytes.
  std::string ssnd(8, '\0');
  ssnd += std::string(16000, '\0');
  std::string corps = "AIFF" + bloc("COMM", comm, true) + bloc("NAME", "Nom AIFF", true) + bloc("AUTH", "Auteur", true) +
                      bloc("ANNO", "Annotation", true) + bloc("SSND", ssnd, true);
  std::string s = "FORM";
  be32(s, static_cast<std::uint32_t>(corps.size()));
  const Fiche f = lire_fiche(ecrire("textes.aif", s + corps).string());
  EXPECT_EQ(f.titre, "Nom AIFF");
  EXPECT_EQ(f.artiste, "Auteur");
  EXPECT_EQ(f.commentaire, "Annotation");
  EXPECT_EQ(f.frequence, 8000u);
  EXPECT_NEAR(f.duree.value_or(0), 1.0, 0.001);
}

TEST(Blocs, InfoCaf) {
  const fs::path p = dossier() / "a.caf";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=d=0.5 -metadata title=CafTitre "
                         "-metadata artist=CafArtiste '" + p.string() + "'").c_str()),
            0);
  const Fiche f = lire_fiche(p.string());
  EXPECT_EQ(f.titre, "CafTitre");
  EXPECT_EQ(f.artiste, "CafArtiste");
  EXPECT_NEAR(f.duree.value_or(0), 0.5, 0.01);
}

// The prefix tells the two failures apart: a file that opens but cannot be read, even an empty
// one, gives "illisible : ", and a path that cannot be opened gives "ouverture : " followed by the
// system's own text.
TEST(Erreurs, IllisibleEtOuverture) {
  const Fiche zero = lire_fiche(ecrire("zero.mp3", std::string(4096, '\0')).string());
  ASSERT_TRUE(zero.erreur.has_value());
  EXPECT_THAT(*zero.erreur, ::testing::StartsWith("illisible : "));
  EXPECT_EQ(zero.duree, std::nullopt);
  const Fiche vide = lire_fiche(ecrire("vide.flac", "").string());
  EXPECT_THAT(vide.erreur.value_or(""), ::testing::StartsWith("illisible : "));
  const Fiche absent = lire_fiche((dossier() / "absent.wav").string());
  EXPECT_EQ(absent.erreur, std::string("ouverture : ") + std::strerror(ENOENT));
  // Comparing whole records shows that nothing beyond the path and the error was filled in.
  EXPECT_EQ(absent, fiche_vide(absent.chemin, *absent.erreur));
}

TEST(Erreurs, AdtsSansLecteurDEtiquettes) {
  const fs::path p = fabriquer("a.aac", "-c:a aac");
  const Fiche f = lire_fiche(p.string());
  EXPECT_EQ(f.erreur, std::nullopt);
  EXPECT_EQ(f.frequence, ffprobe(p).frequence);
  // A raw ADTS stream has no header stating its length, so the check is loose: over 1 s for a 1.7
  // s sine.
  EXPECT_GT(f.duree.value_or(0), 1.0);
}

// Tracker modules, MIDI, DSD: the tag reader knows none of them, the record takes the
// facts of our own readers, the title included. The extension chooses which files are
// looked at, the first bytes the reader.
TEST(FormatsPropres, LesFaitsDeNosLecteursCompletentLaFiche) {
  // After the magic come five big-endian words: data offset 24, 4000 bytes of data, encoding 1
  // (µ-law), 8000 Hz, one channel. At one byte a sample, 4000 / 8000 = 0.5 s.
  std::string au_mulaw = ".snd";
  for (std::uint32_t v : {24u, 4000u, 1u, 8000u, 1u}) {
    for (int k = 3; k >= 0; --k) au_mulaw.push_back(static_cast<char>(v >> (8 * k)));
  }
  au_mulaw += std::string(4000, '\x7F');
  // The expected length below counts 44100 bytes a channel, each of eight one-bit samples: 352800
  // / 2822400 = 0.125 s.
  const std::string dsd = essais::dsf({essais::sigma_delta(2822400, 44100, essais::sinus_dsd(1000, 0.5)),
                                       essais::sigma_delta(2822400, 44100, essais::sinus_dsd(1000, 0.5))});
  // A negative duree means that the length is not checked, as for xm.mod. An absent title is
  // checked like the others: the record must then have none.
  struct Cas {
    const char* nom;
    std::string octets;
    std::optional<std::string> titre;
    std::optional<std::uint32_t> frequence;
    std::optional<std::uint8_t> canaux, resolution;
    double duree;  // seconds (a MIDI file's includes the 1.5 s of tail)
  } cas[] = {
      {"quatre.mod", essais::module_mod("  quatre  "), "quatre", 48000, 2, std::nullopt, 7.68},
      {"air.mid", essais::midi(1, 2.0, "Air"), "Air", 44100, 2, std::nullopt, 3.5},
      {"air.rmi", essais::rmi(essais::midi(0, 2.0, "Rmi")), "Rmi", 44100, 2, std::nullopt, 3.5},
      {"un.dsf", dsd, std::nullopt, 2822400, 2, 1, 44100.0 * 8 / 2822400},
      // The bytes choose: a DSD file named ".mid" is read as DSD, an XM named ".mod" as XM.
      {"dsd.mid", dsd, std::nullopt, 2822400, 2, 1, 44100.0 * 8 / 2822400},
      {"xm.mod", essais::module_xm("Un xm"), "Un xm", 48000, 2, std::nullopt, -1},
      // µ-law AU: 8 bits a sample.
      {"mulaw.au", au_mulaw, std::nullopt, 8000, 1, 8, 0.5},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const Fiche f = lire_fiche(ecrire(c.nom, c.octets).string());
    EXPECT_EQ(f.erreur, std::nullopt);
    EXPECT_EQ(f.titre, c.titre);
    EXPECT_EQ(f.frequence, c.frequence);
    EXPECT_EQ(f.canaux, c.canaux);
    EXPECT_EQ(f.resolution, c.resolution);
    if (c.duree >= 0) {
      EXPECT_NEAR(f.duree.value_or(0), c.duree, 0.05);
    }
  }
  // An RMI named ".wav" is not among the names looked at: no title from the MIDI reader.
  EXPECT_EQ(lire_fiche(ecrire("rmi.wav", essais::rmi(essais::midi(0, 1.0, "Rmi"))).string()).titre, std::nullopt);
}

// Facts replace the technical values already in the record even when they have nothing to offer: a
// length of 0 erases the 12.0 and a resolution never set erases the 16. 300 channels are held to
// 255, the largest eight-bit count, and a blank title counts as none. A successful reading also
// clears the earlier error.
TEST(FormatsPropres, LeTitreDesEtiquettesResteEtLErreurSEfface) {
  InfoFormat faits;
  faits.duree = 0;
  faits.frequence = 44100;
  faits.canaux = 300;
  faits.titre = "  ";
  Fiche f;
  f.duree = 12.0;
  f.resolution = 16;
  f.erreur = "illisible : format non reconnu par le lecteur d'étiquettes";
  completer_fiche(faits, f);
  EXPECT_EQ(f.duree, std::nullopt);
  EXPECT_EQ(f.frequence, 44100u);
  EXPECT_EQ(f.canaux, 255);
  EXPECT_EQ(f.resolution, std::nullopt);
  EXPECT_EQ(f.titre, std::nullopt);
  EXPECT_EQ(f.erreur, std::nullopt);
  // The title follows the opposite rule: it only fills a gap, and one that came from the tags
  // stays.
  faits.titre = "Du module";
  f.titre = "Des étiquettes";
  completer_fiche(faits, f);
  EXPECT_EQ(f.titre, "Des étiquettes");
}

}  // namespace metadonnees_lecture_test
}  // namespace
}  // namespace ulma
