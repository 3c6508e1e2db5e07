// Copying, moving, converting and renaming through the test driver, on temporary
// folders: the conflict policies, files told apart by exact name, a move across
// filesystems, a replacement that cannot complete, the name rules, and a batch where
// every source is accounted for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "outils_dossier.h"
#include "outils_maison.h"
#include "outils_pilote.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using ulma::essais::Pilote;
using ulma::essais::Temporaire;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using ulma::essais::g_maison;
// Registering at namespace scope runs before main, hence before the tests start. GoogleTest takes
// ownership of the environment and deletes it, so g_env must not be deleted here; the variable
// exists to make the call happen.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new ulma::essais::Maison("ulma-transferts"));

// Parent folders are created on the way, so a test can name a nested path directly. The stream is
// a temporary destroyed at the end of its statement, so the bytes are flushed and the file closed
// before the driver looks at it.
void ecrire(const fs::path& p, const std::string& contenu) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << contenu;
}

// Reads raw bytes through stream buffer iterators, which skip no blanks. A file that cannot be
// opened reads as an empty string, so comparing with a non-empty text also proves that the file
// exists.
std::string lire(const fs::path& p) {
  std::ifstream e(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(e), {}};
}

// Names in `d`, sorted (hidden ones too, so that a left-over temporary file shows).
std::vector<std::string> noms(const fs::path& d) {
  // The set orders names by byte value, capitals before small letters: "Song.mp3" comes before
  // "song.mp3". Lists given to ElementsAre must follow that order.
  std::set<std::string> s;
  for (const auto& e : fs::directory_iterator(d)) s.insert(e.path().filename().string());
  return {s.begin(), s.end()};
}

// Sends one transfer request and returns the content of its "ok" member, so refusals of the whole
// request must go through p.appeler instead. A null `wav` leaves the key out and asks for a plain
// transfer; an empty object is not null and asks for a conversion with the default settings.
Json transferer(Pilote& p, const std::vector<std::string>& sources, const fs::path& dossier, const char* conflit,
                bool deplacer, const Json& wav = nullptr) {
  Json a{{"sources", sources}, {"dossier", dossier.string()}, {"conflit", conflit}, {"deplacer", deplacer}};
  if (!wav.is_null()) a["wav"] = wav;
  const Json r = p.appeler("fichiers_transferer", a);
  EXPECT_TRUE(r.contains("ok")) << r.dump();
  return r["ok"];
}

// Result lists hold either bare paths or objects with a "source" member. Both are reduced to the
// path, in list order and with duplicates kept, so a comparison also checks order and repeats.
std::vector<std::string> sources_de(const Json& liste) {
  std::vector<std::string> v;
  for (const auto& e : liste) v.push_back(e.is_string() ? e.get<std::string>() : e["source"].get<std::string>());
  return v;
}

// --- Copy and move without conversion: a.mp3 ("neuf") into a folder, by policy. ---
struct CasTransfert {
  // Becomes part of the GoogleTest name: it must be unique in the table and hold only ASCII
  // letters, digits or underscores.
  const char* nom;
  bool deplacer;
  const char* conflit;
  const char* deja;     // what the target folder already holds as a.mp3: "", "fichier", "dossier"
  bool meme_dossier;    // the target folder is the source's own
  const char* ecrit;    // the name written, "" when nothing is done
  bool remplace;
  bool ignore;
  const char* erreur;   // "" when none
  // True for a copy, but also for a move that was skipped or refused: the source may go only once
  // its file has arrived.
  bool source_reste;
};

// The last cases pin down the less obvious choices. Onto its own folder, a copy becomes "a
// (2).mp3" even under "remplacer", while a move is counted as ignored and touches nothing. A
// folder named a.mp3 is never replaced: "remplacer" gives an error, whereas "renommer" steps aside
// to "a (2).mp3".
const CasTransfert kCasTransfert[] = {
    {"CopieLibre", false, "renommer", "", false, "a.mp3", false, false, "", true},
    {"CopieRenommee", false, "renommer", "fichier", false, "a (2).mp3", false, false, "", true},
    {"CopieIgnoree", false, "ignorer", "fichier", false, "", false, true, "", true},
    {"CopieRemplacante", false, "remplacer", "fichier", false, "a.mp3", true, false, "", true},
    {"CopieSurElleMeme", false, "remplacer", "", true, "a (2).mp3", false, false, "", true},
    {"DeplacementLibre", true, "ignorer", "", false, "a.mp3", false, false, "", false},
    {"DeplacementRenomme", true, "renommer", "fichier", false, "a (2).mp3", false, false, "", false},
    {"DeplacementIgnore", true, "ignorer", "fichier", false, "", false, true, "", true},
    {"DeplacementRemplacant", true, "remplacer", "fichier", false, "a.mp3", true, false, "", false},
    {"DeplacementSurLuiMeme", true, "renommer", "", true, "", false, true, "", true},
    {"CopieSurUnDossier", false, "remplacer", "dossier", false, "", false, false,
     "Un dossier s'appelle déjà « a.mp3 » ici.", true},
    {"DeplacementSurUnDossier", true, "remplacer", "dossier", false, "", false, false,
     "Un dossier s'appelle déjà « a.mp3 » ici.", true},
    {"DeplacementRenommeAcoteDunDossier", true, "renommer", "dossier", false, "a (2).mp3", false, false, "", false},
};

// The instantiated suite is called Cas/Transfert, so the plain TEST(Transfert, ...) cases below
// form a separate suite and do not clash with this fixture.
class Transfert : public ::testing::TestWithParam<CasTransfert> {};

// Builds the source and the target folder from the case, runs one transfer, then checks the three
// result lists against the disk. A wrong report and a wrong file operation are therefore caught
// separately.
TEST_P(Transfert, SelonLaPolitique) {
  const CasTransfert& c = GetParam();
  Temporaire t("ulma-transfert");
  const fs::path source = t / "de/a.mp3";
  ecrire(source, "neuf");
  const fs::path cible = c.meme_dossier ? t / "de" : t / "vers";
  fs::create_directories(cible);
  // The old content differs from "neuf", so reading a.mp3 afterwards tells which of the two files
  // survived.
  if (std::string(c.deja) == "fichier") ecrire(cible / "a.mp3", "ancien");
  // Writing a file below a.mp3 makes a.mp3 itself a folder, and one that is not empty.
  if (std::string(c.deja) == "dossier") ecrire(cible / "a.mp3/dedans.txt", "x");
  Pilote p;
  const Json b = transferer(p, {source.string()}, cible, c.conflit, c.deplacer);
  if (*c.ecrit) {
    // ASSERT rather than EXPECT, because element 0 is read next and a const JSON array must not be
    // indexed past its end.
    ASSERT_EQ(b["faits"].size(), 1u) << b.dump();
    const Json& f = b["faits"][0];
    EXPECT_EQ(f["source"], source.string());
    EXPECT_EQ(f["cible"], (cible / c.ecrit).string());
    EXPECT_EQ(f["nom"], c.ecrit);
    // "neuf" is four bytes long; the size of a replaced "ancien" would be six.
    EXPECT_EQ(f["octets"], 4);
    EXPECT_EQ(f["remplace"], c.remplace);
    EXPECT_EQ(lire(cible / c.ecrit), "neuf");
  } else {
    EXPECT_THAT(b["faits"], IsEmpty());
  }
  EXPECT_EQ(b["ignores"].size(), c.ignore ? 1u : 0u) << b.dump();
  if (*c.erreur) {
    ASSERT_EQ(b["erreurs"].size(), 1u) << b.dump();
    EXPECT_EQ(b["erreurs"][0]["erreur"], c.erreur);
  } else {
    EXPECT_THAT(b["erreurs"], IsEmpty()) << b.dump();
  }
  // A plain transfer reports nothing in the trash list, whether it moves, replaces or skips; the
  // conversion test further down covers the case where an original goes there.
  EXPECT_THAT(b["corbeille"], IsEmpty());
  EXPECT_EQ(fs::exists(source), c.source_reste);
  if (c.source_reste) EXPECT_EQ(lire(source), "neuf");
  // Whatever was not replaced keeps its bytes, and no temporary file is left.
  if (std::string(c.deja) == "fichier" && !c.remplace) EXPECT_EQ(lire(cible / "a.mp3"), "ancien");
  // Temporary names are expected to start with a dot, which is why noms() lists hidden entries
  // too.
  for (const auto& n : noms(cible)) EXPECT_FALSE(n.starts_with(".")) << n;
}

INSTANTIATE_TEST_SUITE_P(Cas, Transfert, ::testing::ValuesIn(kCasTransfert),
                         [](const auto& i) { return std::string(i.param.nom); });

// Uses "ignorer" on purpose: if Song.mp3 and song.mp3 counted as the same name, the source would
// be skipped and "faits" would be empty. The test needs a case-sensitive filesystem under the
// temporary folder.
TEST(Transfert, LaCasseDistingueDeuxFichiers) {
  Temporaire t("ulma-transfert");
  ecrire(t / "de/Song.mp3", "neuf");
  ecrire(t / "vers/song.mp3", "ancien");
  Pilote p;
  const Json b = transferer(p, {(t / "de/Song.mp3").string()}, t / "vers", "ignorer", true);
  ASSERT_EQ(b["faits"].size(), 1u) << b.dump();
  EXPECT_EQ(b["faits"][0]["nom"], "Song.mp3");
  EXPECT_THAT(noms(t / "vers"), ElementsAre("Song.mp3", "song.mp3"));
  EXPECT_EQ(lire(t / "vers/song.mp3"), "ancien");
}

TEST(Transfert, RefusParSource) {
  Temporaire t("ulma-transfert");
  ecrire(t / "de/notes.txt", "x");
  ecrire(t / "de/a.mp3", "neuf");
  fs::create_directories(t / "vers");
  Pilote p;
  // Two bad sources come before a good one: a refusal must not stop the batch, and errors must
  // keep the order sent.
  const Json b = transferer(p, {(t / "de/notes.txt").string(), (t / "de/absent.mp3").string(), (t / "de/a.mp3").string()},
                            t / "vers", "renommer", false);
  ASSERT_EQ(b["erreurs"].size(), 2u) << b.dump();
  EXPECT_EQ(b["erreurs"][0]["erreur"], "« notes.txt » n'est pas un fichier audio.");
  EXPECT_EQ(b["erreurs"][1]["erreur"], "Introuvable : « absent.mp3 »");
  EXPECT_EQ(b["faits"].size(), 1u);

  // This path is never created, which stands for a disk that has gone away.
  const fs::path parti = t / "debranche";
  const Json d = transferer(p, {(t / "de/a.mp3").string(), (t / "de/notes.txt").string()}, parti, "renommer", true);
  ASSERT_EQ(d["erreurs"].size(), 2u) << d.dump();
  // The missing folder is reported for both sources, including notes.txt, so it takes precedence
  // over the complaint about a file that is not audio.
  for (const auto& e : d["erreurs"])
    EXPECT_EQ(e["erreur"], "Dossier introuvable : « " + parti.string() + " » (disque débranché ?)");
  // A move was asked for, yet the source must stay because it had nowhere to go.
  EXPECT_TRUE(fs::exists(t / "de/a.mp3"));

  // Without its policy the request is refused whole and nothing is copied.
  const Json r = p.appeler("fichiers_transferer", {{"sources", {(t / "de/a.mp3").string()}},
                                                   {"dossier", (t / "vers").string()},
                                                   {"deplacer", false}});
  EXPECT_EQ(r["erreur"], "invalid args `conflit` for command `fichiers_transferer`: command fichiers_transferer missing required key conflit");
  // This a.mp3 is the copy made by the first batch; a second copy would have shown up as another
  // name or as an error.
  EXPECT_THAT(noms(t / "vers"), ElementsAre("a.mp3"));
}

// A move from a RAM filesystem onto the disk: the file arrives whole and the source
// goes; with "remplacer" the existing file is replaced the same way.
TEST(Transfert, DeplacementEntreDeuxSystemesDeFichiers) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "pas de /dev/shm";
  // The relative name climbs out of the temporary directory into /dev/shm, so this folder lies on
  // the RAM filesystem. A plain rename cannot cross from there to the other folder; the data has
  // to be copied and the source then removed.
  Temporaire ram("../dev/shm/ulma-transfert");
  Temporaire t("ulma-transfert");
  ASSERT_TRUE(fs::is_directory(ram.racine)) << ram.racine;
  // 3 << 20 is 3,145,728 bytes, large enough for a copy that stops after a first block to show in
  // the size and in the content comparison.
  std::string gros(3 << 20, 'x');
  ecrire(ram / "a.mp3", gros);
  ecrire(ram / "b.mp3", "neuf");
  ecrire(t / "b.mp3", "ancien");
  Pilote p;
  const Json b = transferer(p, {(ram / "a.mp3").string()}, t.racine, "renommer", true);
  ASSERT_EQ(b["faits"].size(), 1u) << b.dump();
  EXPECT_EQ(b["faits"][0]["octets"], gros.size());
  EXPECT_EQ(lire(t / "a.mp3"), gros);
  EXPECT_FALSE(fs::exists(ram / "a.mp3"));
  const Json r = transferer(p, {(ram / "b.mp3").string()}, t.racine, "remplacer", true);
  ASSERT_EQ(r["faits"].size(), 1u) << r.dump();
  EXPECT_TRUE(r["faits"][0]["remplace"]);
  EXPECT_EQ(lire(t / "b.mp3"), "neuf");
  EXPECT_FALSE(fs::exists(ram / "b.mp3"));
  // Also proves that the copies across filesystems left no temporary file behind in the target.
  EXPECT_THAT(noms(t.racine), ElementsAre("a.mp3", "b.mp3"));
}

// Makes `d` refuse every change to its entries, also to root: the immutable attribute
// where the filesystem has it, else (not root) the permission bits. False: cannot.
bool verrouiller(const fs::path& d, bool oui) {
  // Root ignores permission bits, so the immutable attribute is needed there. Not all filesystems
  // support it; chattr then exits with a non-zero status, its message is hidden, and the caller
  // gets false and can skip.
  if (::geteuid() == 0) {
    const std::string c = std::string("chattr ") + (oui ? "+i" : "-i") + " '" + d.string() + "' 2>/dev/null";
    return std::system(c.c_str()) == 0;
  }
  // Read and execute alone still let the folder be listed and its files opened, but entries can no
  // longer be added, renamed or removed. Unlocking restores full owner rights.
  fs::permissions(d, oui ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
  return true;
}

TEST(Transfert, UnRemplacementImpossibleLaisseLaSource) {
  Temporaire t("ulma-transfert");
  ecrire(t / "de/a.mp3", "neuf");
  ecrire(t / "fige/a.mp3", "ancien");
  // The same refusal is tried along two routes: a source beside the target, where a rename would
  // do, and one in RAM, where the data must first be copied. The second is added only if the RAM
  // folder exists.
  std::vector<fs::path> sources{t / "de/a.mp3"};
  Temporaire ram("../dev/shm/ulma-transfert");
  if (fs::is_directory(ram.racine)) {
    ecrire(ram / "a.mp3", "neuf en ram");
    sources.push_back(ram / "a.mp3");
  }
  // Locking comes after "ancien" is written, since nothing can be created in the folder from here
  // on.
  if (!verrouiller(t / "fige", true)) GTEST_SKIP() << "ce système de fichiers ne fige pas un dossier pour root";
  Pilote p;
  for (const auto& s : sources) {
    const Json b = transferer(p, {s.string()}, t / "fige", "remplacer", true);
    EXPECT_THAT(b["faits"], IsEmpty()) << b.dump();
    ASSERT_EQ(b["erreurs"].size(), 1u) << b.dump();
    // Only the quoted file name is checked, because the rest of the message may depend on the
    // system error.
    EXPECT_THAT(b["erreurs"][0]["erreur"].get<std::string>(), HasSubstr("« a.mp3 »"));
    EXPECT_TRUE(fs::exists(s)) << s;
  }
  // Must happen before `t` goes out of scope: the entries of a locked folder cannot be deleted
  // with the temporary folder.
  verrouiller(t / "fige", false);
  EXPECT_EQ(lire(t / "de/a.mp3"), "neuf");
  EXPECT_EQ(lire(t / "fige/a.mp3"), "ancien");
  EXPECT_THAT(noms(t / "fige"), ElementsAre("a.mp3"));
}

// 200 sources at once: each is done, left out or failed, once, in the order sent.
TEST(Transfert, DeuxCentsFichiersTousComptes) {
  Temporaire t("ulma-transfert");
  fs::create_directories(t / "vers");
  std::vector<std::string> sources;
  std::vector<std::string> faits, ignores, erreurs;
  // The index picks the fate of a file. i % 20 == 7 gives 10 text files, i % 25 == 3 gives 8
  // missing ones, and i % 5 == 1 gives 40 names already taken. Modulo 5 these groups leave 2, 3
  // and 1, so they never overlap: 18 errors, 40 ignored and 142 copied, 200 in all.
  for (int i = 0; i < 200; ++i) {
    const std::string nom = "piste " + std::to_string(i) + (i % 20 == 7 ? ".txt" : ".flac");
    const fs::path s = t / "de" / nom;
    // The content carries the index, so the final comparison would notice two files copied under
    // each other's names.
    if (i % 25 != 3) ecrire(s, "son " + std::to_string(i));
    if (i % 5 == 1) ecrire(t / "vers" / nom, "déjà là");
    sources.push_back(s.string());
    if (i % 25 == 3 || i % 20 == 7) {
      erreurs.push_back(s.string());
    } else if (i % 5 == 1) {
      ignores.push_back(s.string());
    } else {
      faits.push_back(s.string());
    }
  }
  Pilote p;
  const Json b = transferer(p, sources, t / "vers", "ignorer", false);
  // Comparing whole vectors checks membership, order and absence of duplicates at once.
  EXPECT_EQ(sources_de(b["faits"]), faits);
  EXPECT_EQ(sources_de(b["ignores"]), ignores);
  EXPECT_EQ(sources_de(b["erreurs"]), erreurs);
  for (const auto& f : b["faits"]) EXPECT_EQ(lire(f["cible"].get<std::string>()), lire(f["source"].get<std::string>()));
}

// --- Conversion to WAV. ---

std::string sinus(const fs::path& p, const std::string& options) {
  // ffmpeg does not create missing folders itself.
  fs::create_directories(p.parent_path());
  // Makes one second of a 440 Hz tone at 44,100 Hz. `options` stands just before the output path,
  // so it applies to the output: "-ac 2" writes stereo. The extension of `p` chooses the file
  // format, and -nostdin keeps ffmpeg from consuming the test's input.
  const std::string c = "ffmpeg -nostdin -y -loglevel error -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=1' " +
                        options + " '" + p.string() + "'";
  EXPECT_EQ(std::system(c.c_str()), 0);
  return p.string();
}

// Values stay zero when the file is not a WAV or when a chunk is absent, so the comparisons in the
// tests then fail.
struct EnteteWav {
  std::uint16_t format = 0, canaux = 0, bits = 0;
  std::uint32_t freq = 0, donnees = 0;
};

// Walks the RIFF chunks instead of trusting fixed offsets, so an extra chunk before the sound does
// not upset the reading.
EnteteWav entete(const fs::path& p) {
  const std::string o = lire(p);
  EnteteWav e;
  // 44 bytes is the smallest usual header: 12 for RIFF/WAVE, 24 for a 16-byte "fmt " chunk and 8
  // for the "data" header.
  if (o.size() < 44 || o.compare(0, 4, "RIFF") != 0 || o.compare(8, 4, "WAVE") != 0) return e;
  // WAV numbers are little-endian. Going through uint8_t first matters where char is signed, as a
  // byte above 0x7F would otherwise spread ones into the high bits. Bytes 80 BB 00 00 give 0xBB80,
  // or 48000, through u32.
  const auto u16 = [&](std::size_t i) { return static_cast<std::uint16_t>(static_cast<std::uint8_t>(o[i]) | static_cast<std::uint8_t>(o[i + 1]) << 8); };
  const auto u32 = [&](std::size_t i) { return static_cast<std::uint32_t>(u16(i) | static_cast<std::uint32_t>(u16(i + 2)) << 16); };
  // Each step skips the 8-byte chunk header plus the size stored at i + 4: a 16-byte "fmt " chunk
  // at 12 leads to 36. The condition guarantees that a whole chunk header can be read.
  for (std::size_t i = 12; i + 8 <= o.size(); i += 8 + u32(i + 4)) {
    if (o.compare(i, 4, "fmt ") == 0) {
      e.format = u16(i + 8);
      e.canaux = u16(i + 10);
      e.freq = u32(i + 12);
      e.bits = u16(i + 22);
    } else if (o.compare(i, 4, "data") == 0) {
      e.donnees = u32(i + 4);
      // The sound must run exactly to the end of the file, which proves that the size field
      // matches what was really written.
      EXPECT_EQ(i + 8 + e.donnees, o.size());
      break;
    }
  }
  return e;
}

struct CasConversion {
  const char* nom;
  // Sent unchanged as the "wav" argument; keys left out take the defaults, as the ParDefaut case
  // shows with 24-bit stereo at 48,000 Hz.
  Json wav;
  std::uint16_t format, canaux, bits;
  std::uint32_t freq;
};

class Conversion : public ::testing::TestWithParam<CasConversion> {};

TEST_P(Conversion, EcritLeFormatDemande) {
  const CasConversion& c = GetParam();
  Temporaire t("ulma-conversion");
  const std::string s = sinus(t / "de/b.flac", "-ac 2");
  Pilote p;
  // The target is the source's own folder. With the extension changed, b.wav does not collide with
  // b.flac, so even "renommer" adds no number.
  const Json b = transferer(p, {s}, t / "de", "renommer", false, c.wav);
  ASSERT_EQ(b["faits"].size(), 1u) << b.dump();
  EXPECT_EQ(b["faits"][0]["nom"], "b.wav");
  // The header is checked first, then the length: 24-bit stereo takes 2 * 24 / 8 = 6 bytes per
  // frame, so one second at 48,000 Hz holds 288,000 bytes of sound.
  const EnteteWav e = entete(t / "de/b.wav");
  EXPECT_EQ(e.format, c.format);
  EXPECT_EQ(e.canaux, c.canaux);
  EXPECT_EQ(e.bits, c.bits);
  EXPECT_EQ(e.freq, c.freq);
  // One second of sound: exactly the target rate's frames.
  EXPECT_EQ(e.donnees / (c.canaux * c.bits / 8), c.freq);
  EXPECT_EQ(b["faits"][0]["octets"], fs::file_size(t / "de/b.wav"));
  EXPECT_TRUE(fs::exists(s));
  // The same bytes as an extract of the whole file at that format: one decoder, one writer.
  if (!c.wav.contains("vitesse")) {
    // The extract gets its own folder so that it cannot meet the b.wav already written. The case
    // with "vitesse" is left out of this comparison; its expected 44,100 frames show that a
    // transfer keeps the full second despite a speed of 2.
    fs::create_directories(t / "ex");
    // The end, 1e9, lies far beyond the one-second file and so selects all of it.
    const Json x = p.appeler("extraction_extraire", {{"chemin", s}, {"debut", 0}, {"fin", 1e9}, {"options", c.wav},
                                                     {"vers", (t / "ex").string()}});
    ASSERT_TRUE(x.contains("ok")) << x.dump();
    // Comparing inside EXPECT_TRUE keeps a failure from printing the binary content of both files.
    EXPECT_TRUE(lire(x["ok"]["chemin"].get<std::string>()) == lire(t / "de/b.wav"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cas, Conversion,
    ::testing::Values(CasConversion{"ParDefaut", Json::object(), 1, 2, 24, 48000},
                      CasConversion{"Flottant96kMono", Json{{"freq", 96000}, {"bits", 32}, {"mono", true}}, 3, 1, 32, 96000},
                      CasConversion{"MemeFrequence16", Json{{"freq", 44100}, {"bits", 16}}, 1, 2, 16, 44100},
                      CasConversion{"VitesseIgnoree", Json{{"freq", 44100}, {"bits", 16}, {"vitesse", 2.0}}, 1, 2, 16, 44100}),
    [](const auto& i) { return std::string(i.param.nom); });

// A conversion does not carry the original's exact bytes over, so a move sends the source to the
// trash rather than deleting it. The source sits in the test home, whose trash folder can then be
// inspected.
TEST(Conversion, DeplacerEnvoieLOriginalALaCorbeille) {
  Temporaire t("ulma-conversion");
  const std::string s = sinus(g_maison / "Music/c.mp3", "-ac 1");
  ecrire(t / "c.wav", "ancien");
  Pilote p;
  const Json b = transferer(p, {s}, t.racine, "remplacer", true, Json{{"bits", 16}});
  ASSERT_EQ(b["faits"].size(), 1u) << b.dump();
  EXPECT_TRUE(b["faits"][0]["remplace"]);
  // Only the source is listed: the c.wav that was replaced does not go to the trash.
  EXPECT_THAT(sources_de(b["corbeille"]), ElementsAre(s));
  EXPECT_FALSE(fs::exists(s));
  EXPECT_TRUE(fs::exists(g_maison / ".local/share/Trash/files/c.mp3"));
  // The source is mono and the request does not set "mono", so the output becomes stereo by
  // default.
  EXPECT_EQ(entete(t / "c.wav").canaux, 2);
  EXPECT_THAT(noms(t.racine), ElementsAre("c.wav"));
}

TEST(Conversion, Refus) {
  Temporaire t("ulma-conversion");
  // The extension passes for audio but the content is text, so the failure comes from decoding
  // rather than from the check on the name.
  ecrire(t / "de/faux.flac", "pas du son");
  const std::string s = sinus(t / "de/b.flac", "");
  Pilote p;
  // An unsupported rate yields one error per source, even for b.flac, which could be decoded.
  const Json f = transferer(p, {s, (t / "de/faux.flac").string()}, t / "de", "renommer", false, Json{{"freq", 22050}});
  ASSERT_EQ(f["erreurs"].size(), 2u) << f.dump();
  EXPECT_EQ(f["erreurs"][0]["erreur"], "Fréquence de 22050 Hz non proposée.");
  const Json b = transferer(p, {(t / "de/faux.flac").string()}, t / "de", "renommer", false, Json::object());
  ASSERT_EQ(b["erreurs"].size(), 1u) << b.dump();
  EXPECT_THAT(b["erreurs"][0]["erreur"].get<std::string>(), HasSubstr("« faux.flac »"));
  // The unfinished WAV file is deleted.
  EXPECT_THAT(noms(t / "de"), ElementsAre("b.flac", "faux.flac"));
}

// --- Renaming. ---

struct CasRenommer {
  const char* nom;
  // Typed without an extension; the file keeps its own.
  const char* saisie;
  // Also "" when the name is accepted exactly as typed: the test then expects `saisie` plus
  // ".mp3", which spares writing out the 200 letters.
  const char* ecrit;   // the new file name, "" when refused
  const char* erreur;  // the refusal, "" when done
};

// These strings must stay above the table, which stores their c_str() pointers: within a file,
// globals are initialised in order and live until the program ends.
const std::string k200(200, 'n');
const std::string k201(201, 'n');

// Outer blanks and trailing dots go first: "  New Name . " becomes "New Name", while " . " leaves
// nothing and is refused. A reserved name is judged on the part before the dot, whatever its case,
// so "com1.live" fails. The 200-character limit excludes the extension: k200 gives a 204-character
// file name. Keeping the same name succeeds instead of colliding with itself.
const CasRenommer kCasRenommer[] = {
    {"Rogne", "  New Name . ", "New Name.mp3", ""},
    {"CasseSeule", "A", "A.mp3", ""},
    {"Inchange", "a", "a.mp3", ""},
    {"Accents", "Été à Noël", "Été à Noël.mp3", ""},
    {"DeuxCentsCaracteres", k200.c_str(), "", ""},
    {"Vide", " . ", "", "Le nom ne peut pas être vide."},
    {"Reserve", "CON", "", "« CON » est un nom réservé sur certains systèmes."},
    {"ReserveAvecPoint", "com1.live", "", "« com1 » est un nom réservé sur certains systèmes."},
    {"DeuxPoints", "a:b", "",
     "Un nom de fichier ne peut pas contenir « : ». Interdits sur certains systèmes : \\ / : * ? \" < > |"},
    {"Barre", "x/y", "",
     "Un nom de fichier ne peut pas contenir « / ». Interdits sur certains systèmes : \\ / : * ? \" < > |"},
    {"Tabulation", "a\tb", "",
     "Un nom de fichier ne peut pas contenir un caractère invisible. Interdits sur certains systèmes : \\ / : * ? \" < "
     "> |"},
    {"TropLong", k201.c_str(), "", "Nom trop long (200 caractères au plus)."},
    {"Existant", "b", "", "« b.mp3 » existe déjà dans ce dossier."},
};

class Renommer : public ::testing::TestWithParam<CasRenommer> {};

TEST_P(Renommer, SelonLeNom) {
  const CasRenommer& c = GetParam();
  Temporaire t("ulma-renommer");
  ecrire(t / "a.mp3", "son a");
  ecrire(t / "b.mp3", "son b");
  Pilote p;
  const Json r = p.appeler("fichiers_renommer", {{"chemin", (t / "a.mp3").string()}, {"nom", c.saisie}});
  // A refusal must leave both files under their names, and b.mp3 with its bytes, which matters
  // most for the Existant case.
  if (*c.erreur) {
    EXPECT_EQ(r["erreur"], c.erreur) << r.dump();
    EXPECT_THAT(noms(t.racine), ElementsAre("a.mp3", "b.mp3"));
    EXPECT_EQ(lire(t / "b.mp3"), "son b");
    return;
  }
  const std::string ecrit = *c.ecrit ? c.ecrit : std::string(c.saisie) + ".mp3";
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  // Comparing the whole object also catches an extra or missing key. "son a" is five bytes.
  EXPECT_EQ(r["ok"], (Json{{"source", (t / "a.mp3").string()},
                           {"cible", (t / ecrit).string()},
                           {"nom", ecrit},
                           {"octets", 5},
                           {"remplace", false}}));
  EXPECT_EQ(lire(t / ecrit), "son a");
  std::vector<std::string> attendus{ecrit, "b.mp3"};
  // noms() returns sorted names and the new one may fall on either side of b.mp3: "A.mp3" before,
  // the 200 letters n after.
  std::sort(attendus.begin(), attendus.end());
  EXPECT_EQ(noms(t.racine), attendus);
}

INSTANTIATE_TEST_SUITE_P(Cas, Renommer, ::testing::ValuesIn(kCasRenommer),
                         [](const auto& i) { return std::string(i.param.nom); });

TEST(Renommer, FichierAbsentOuSansExtension) {
  Temporaire t("ulma-renommer");
  ecrire(t / "notes.txt", "x");
  Pilote p;
  EXPECT_EQ(p.appeler("fichiers_renommer", {{"chemin", (t / "x.mp3").string()}, {"nom", "y"}})["erreur"],
            "Introuvable : « x.mp3 »");
  EXPECT_EQ(p.appeler("fichiers_renommer", {{"chemin", (t / "notes.txt").string()}, {"nom", "y"}})["erreur"],
            "« notes.txt » n'est pas un fichier audio.");
}

}  // namespace
