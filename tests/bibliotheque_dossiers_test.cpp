// Roots, one folder's listing and the recursive listing: what is shown, what is left
// out, the exact records, odd names, the 50,000-file cap.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "outils_dossier.h"
#include "bibliotheque/dossiers.h"
#include "commun/json_sortie.h"
#include "formats/est_audio.h"

namespace ulma {
namespace {
namespace bibliotheque_dossiers_test {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using nlohmann::json;

// A fresh folder under /tmp, removed at the end of the test.
struct Temporaire : essais::Temporaire {
  Temporaire() : essais::Temporaire("ulma-biblio") {}
};

// Writes `taille` bytes of 'x', none by default, and makes the parent folders first. Nothing here
// is real audio, so the listings are tested on names, types and sizes alone.
void fichier(const fs::path& p, std::size_t taille = 0) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << std::string(taille, 'x');
}

// Runs the test driver with HOME and the XDG folders inside `maison`; one reply per request.
std::vector<json> pilote(const fs::path& maison, const std::vector<json>& requetes) {
  // Both files are written in `maison` itself. A test that lists that same folder has them in it,
  // and they stay out of the result because their extension is not an audio one.
  const fs::path entree = maison / "requetes.jsonl", sortie = maison / "reponses.jsonl";
  {
    std::ofstream e(entree);
    for (const auto& r : requetes) e << r.dump() << '\n';
  }
  // The variables are set for the child only, so this process keeps its own environment. The paths
  // are wrapped in single quotes, so `maison` must not contain one.
  const std::string commande = "env HOME='" + maison.string() + "' XDG_DATA_HOME='" + (maison / ".local/share").string() +
                               "' XDG_CONFIG_HOME='" + (maison / ".config").string() + "' " + ULMA_PILOTE + " < '" +
                               entree.string() + "' > '" + sortie.string() + "'";
  EXPECT_EQ(std::system(commande.c_str()), 0);
  std::vector<json> r;
  std::ifstream s(sortie);
  for (std::string l; std::getline(s, l);) r.push_back(json::parse(l));
  return r;
}

// Keeps the order of the listing, so a caller that does not care about order must compare with an
// unordered matcher.
std::vector<std::string> noms(const std::vector<ElementDossier>& v) {
  std::vector<std::string> n;
  for (const auto& e : v) n.push_back(e.name);
  return n;
}

TEST(Lister, LaisseDeCoteCachesSystemeLiensEtNonAudio) {
  Temporaire t;
  fichier(t / "song.mp3", 1234);
  fichier(t / "notes.txt", 5);
  fichier(t / "cover.jpg", 5);
  // This name and the next have an audio extension, so only their first character, '.' or '$', can
  // keep them out.
  fichier(t / ".cache.mp3");
  fichier(t / "$x.mp3");
  fs::create_directories(t / ".git");
  fs::create_directories(t / "$RECYCLE.BIN");
  // Written in lower case to check that the system folder is recognised whatever its letter case.
  fs::create_directories(t / "system volume information");
  fs::create_directories(t / "Album");
  // The two links point to a folder and a file that are themselves listed, so they can only be
  // left out for being links.
  fs::create_directory_symlink(t / "Album", t / "lien-dossier");
  fs::create_symlink(t / "song.mp3", t / "lien.mp3");
  // A named pipe with an audio name: only its file type tells it from a song, and opening it for
  // reading would block until a writer came.
  ASSERT_EQ(::mkfifo((t / "tube.mp3").c_str(), 0600), 0);

  auto c = lister(t.racine.string());
  ASSERT_TRUE(c.ok());
  EXPECT_THAT(noms(c->dossiers), ElementsAre("Album"));
  ASSERT_THAT(noms(c->fichiers), ElementsAre("song.mp3"));
  EXPECT_EQ(c->fichiers[0].size, 1234u);
  EXPECT_EQ(c->fichiers[0].path, (t / "song.mp3").string());
  // Folders use the same record as files, with a size of 0 and an empty `sub`.
  EXPECT_EQ(c->dossiers[0].size, 0u);
  EXPECT_EQ(c->dossiers[0].sub, "");
}

TEST(Lister, NomsExactsEtCasseDistincte) {
  Temporaire t;
  fichier(t / "a.mp3", 1);
  fichier(t / "A.mp3", 2);
  fichier(t / "B.FLAC", 3);
  auto c = lister(t.racine.string());
  ASSERT_TRUE(c.ok());
  // Two names that differ only in case are two files here, and "B.FLAC" keeps its capitals. The
  // order is left unchecked.
  EXPECT_THAT(noms(c->fichiers), UnorderedElementsAre("a.mp3", "A.mp3", "B.FLAC"));
}

TEST(Lister, DossierIntrouvableDonneLeTexteDuSysteme) {
  auto c = lister("/nexiste/pas");
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.erreur().message, std::strerror(ENOENT));
  // The recursive listing has no error to return: a missing root gives an empty, untruncated
  // result, where `lister` gives the system's text.
  const auto tout = lister_tout("/nexiste/pas");
  EXPECT_TRUE(tout.fichiers.empty());
  EXPECT_FALSE(tout.tronque);
}

// Which names the listing keeps: the extension after the last '.' of the last
// component, in any letter case; a name starting with its only '.' has none.
TEST(Lister, ExtensionsAudio) {
  // "..flac" counts because its last '.' is not its first character. The explicit lengths of the
  // last two cases include the zero byte, so the extension seen is "mp3" plus that byte, which
  // must not match.
  const std::pair<std::string_view, bool> cas[] = {
      {"a.mp3", true},        {"A.FLAC", true},     {"/m/b.MoGg", true},   {"x.it", true},
      {"..flac", true},       {"d.e/f.wma", true},  {".flac", false},      {"d/.flac", false},
      {"a.flac/", false},     {"x.flac/b", false},  {"/m.d/piste", false}, {"a.fla", false},
      {"a.flacc", false},     {"a.mp3.txt", false}, {"a.", false},       {"a", false},
      {"", false},            {"a.i", false},       {std::string_view("a.mp3\0", 6), false},
      {std::string_view("a.mp\0", 5), false},
  };
  for (const auto& [chemin, attendu] : cas) EXPECT_EQ(est_audio(chemin), attendu) << chemin;
  // Each known extension is tried in lower case, in capitals and with an "x" added. An extension
  // that equals another one plus "x" would therefore fail the last check if it were ever added to
  // the list.
  for (std::string_view e : kExtensionsAudio) {
    std::string haut = "/m/x." + std::string(e);
    for (char& c : haut) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(est_audio("/m/x." + std::string(e))) << e;
    EXPECT_TRUE(est_audio(haut)) << haut;
    EXPECT_FALSE(est_audio("/m/x." + std::string(e) + "x")) << e;
  }
}

TEST(ElementDossier, ClesAnglaisesDansLOrdre) {
  // The comparison is on the exact text, so it fixes the key order. The quote and the tab are
  // escaped, the accented letter stays as UTF-8, and a size above 32 bits is written in full.
  EXPECT_EQ(en_json(ElementDossier{"é \"q\"\t", "/m/é", 5368709120ull, "Rock / 1970"}),
            R"({"name":"é \"q\"\t","path":"/m/é","size":5368709120,"sub":"Rock / 1970"})");
  EXPECT_EQ(en_json(ContenuArborescence{{}, true}), R"({"fichiers":[],"tronque":true})");
  EXPECT_EQ(en_json(ContenuDossier{}), R"({"dossiers":[],"fichiers":[]})");
}

TEST(ListerTout, SousDossiersExclusionsEtProfondeur) {
  Temporaire t;
  fichier(t / "haut.mp3");
  fichier(t / "Rock/1970/piste.flac", 7);
  // The names come in mixed letter cases, and every folder holds a "cache.mp3", so a single lookup
  // of that name later covers all of them.
  for (const char* exclu : {"WINDOWS", "Program Files", "program files (x86)", "ProgramData", "AppData", "node_modules"}) {
    fichier(t / exclu / "cache.mp3");
  }
  fichier(t / ".cache/x.mp3");
  // Folders at depth 24 are listed, not entered.
  fs::path p = t.racine;
  // Builds one chain, n1/n2/…/n24, with a file at each level: f1.wav lies in n1 and f24.wav in
  // n24.
  for (int i = 1; i <= 24; ++i) {
    p /= "n" + std::to_string(i);
    fichier(p / ("f" + std::to_string(i) + ".wav"));
  }
  // One level too deep: n25 is inside the folder at depth 24, so its file must be missing from the
  // result while f24.wav is there.
  fichier(p / "n25" / "trop.wav");

  const auto r = lister_tout(t.racine.string());
  EXPECT_FALSE(r.tronque);
  std::map<std::string, std::string> sub;
  // Keyed by name, which works because the files expected in the result all have different names.
  for (const auto& e : r.fichiers) sub[e.name] = e.sub;
  EXPECT_EQ(sub.at("haut.mp3"), "");
  EXPECT_EQ(sub.at("piste.flac"), "Rock / 1970");
  EXPECT_TRUE(sub.count("f24.wav"));
  // `sub` is the path of the containing folder relative to the root, joined with " / ", without
  // the file's own name.
  EXPECT_EQ(sub.at("f2.wav"), "n1 / n2");
  EXPECT_FALSE(sub.count("trop.wav"));
  EXPECT_FALSE(sub.count("cache.mp3"));
  EXPECT_FALSE(sub.count("x.mp3"));
  // haut.mp3 and piste.flac, then f1.wav to f24.wav. The total also catches any unwanted file that
  // the lookups above do not name.
  EXPECT_EQ(r.fichiers.size(), 2u + 24u);
  for (const auto& e : r.fichiers) {
    if (e.name == "piste.flac") {
      EXPECT_EQ(e.size, 7u);
    }
  }
}

TEST(ListerTout, OrdreEnProfondeurDernierTrouvePremierVisite) {
  Temporaire t;
  fichier(t / "a/1.mp3");
  fichier(t / "a/x/2.mp3");
  fichier(t / "b/3.mp3");
  const auto r = lister_tout(t.racine.string());
  ASSERT_EQ(r.fichiers.size(), 3u);
  // A folder's sub-tree is complete before its sibling's begins.
  std::vector<std::string> subs;
  for (const auto& e : r.fichiers) subs.push_back(e.sub);
  const auto a = std::find(subs.begin(), subs.end(), "a") - subs.begin();
  const auto ax = std::find(subs.begin(), subs.end(), "a / x") - subs.begin();
  const auto b = std::find(subs.begin(), subs.end(), "b") - subs.begin();
  // The disk decides which of a and b comes first, so both orders pass: for b, a, a / x the
  // positions are a=1, a / x=2, b=0. What is refused is b falling between a and its sub-folder.
  EXPECT_EQ(std::abs(a - ax), 1);
  EXPECT_TRUE(b == 0 || b == 2);
}

TEST(ListerTout, PlafondExactOuDepasse) {
  Temporaire t;
  // Ten files spread over three folders, 4, 3 and 3, so the cap can only be reached by counting
  // across the whole tree.
  for (int i = 0; i < 10; ++i) fichier(t / ("d" + std::to_string(i % 3)) / (std::to_string(i) + ".ogg"));
  const auto juste = lister_tout(t.racine.string(), 10);
  // A tree that holds exactly the cap is complete. The flag is raised only when a file had to be
  // left out, as with a cap of 9 below.
  EXPECT_EQ(juste.fichiers.size(), 10u);
  EXPECT_FALSE(juste.tronque);
  const auto coupe = lister_tout(t.racine.string(), 9);
  EXPECT_EQ(coupe.fichiers.size(), 9u);
  EXPECT_TRUE(coupe.tronque);
}

TEST(ListerTout, CinquanteMilleEtUnFichiers) {
  Temporaire t;
  // 50 folders of 1,000 files, plus one extra in d0, make 50,001: one more than the default cap.
  for (int d = 0; d < 50; ++d) {
    const fs::path dossier = t / ("d" + std::to_string(d));
    fs::create_directories(dossier);
    for (int i = 0; i < 1000 + (d == 0 ? 1 : 0); ++i) {
      const int fd = ::open((dossier / (std::to_string(i) + ".mp3")).c_str(), O_CREAT | O_WRONLY, 0644);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
  }
  const auto r = lister_tout(t.racine.string());
  EXPECT_EQ(r.fichiers.size(), LIMITE_ARBORESCENCE);
  EXPECT_TRUE(r.tronque);
  // Down to exactly 50,000, the same boundary as in the small test but with the default cap.
  fs::remove(t / "d0" / "0.mp3");
  const auto exact = lister_tout(t.racine.string());
  EXPECT_EQ(exact.fichiers.size(), LIMITE_ARBORESCENCE);
  EXPECT_FALSE(exact.tronque);
}

TEST(DossiersEtat, FichierAbsentDossier) {
  Temporaire t;
  fichier(t / "f.mp3");
  // One answer per path, in the order given; an existing file is false just like a missing path.
  EXPECT_THAT(fichiers_dossiers_etat({(t / "f.mp3").string(), (t / "absent").string(), t.racine.string()}),
              ElementsAre(false, false, true));
}

// --- Through the test driver ---

TEST(DossiersPilote, NomsEtrangesEtFichierCreuxDe5Go) {
  Temporaire t;
  const fs::path m = t / "Music";
  fichier(m / "guillemets \"x\".mp3", 3);
  fichier(m / "tab\there.flac", 4);
  fichier(m / "été.ogg", 5);
  // The two bytes 0xff and 0xfe are not valid UTF-8, so this name cannot go into a JSON reply as
  // it is.
  fichier(m / std::string("bad\xff\xfe.wav"), 6);
  {
    const int fd = ::open((m / "grand.wav").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Sets the length without writing data, so the 5 GiB are a hole. The size does not fit 32
    // bits: cut to them, it would read 1,073,741,824.
    ASSERT_EQ(::ftruncate(fd, 5368709120ll), 0);
    ::close(fd);
  }
  // With the five files above, this makes the 200 expected in the reply.
  for (int i = 0; i < 195; ++i) fichier(m / ("piste " + std::to_string(i) + ".mp3"));
  const auto r = pilote(t.racine, {{{"commande", "lister"}, {"arguments", {{"chemin", m.string()}}}},
                                   {{"commande", "lister"}, {"arguments", {{"chemin", (t / "absent").string()}}}},
                                   {{"commande", "lister"}, {"arguments", json::object()}},
                                   {{"commande", "lister_tout"}, {"arguments", {{"chemin", (t / "absent").string()}}}}});
  ASSERT_EQ(r.size(), 4u);
  const json& f = r[0]["ok"]["fichiers"];
  ASSERT_EQ(f.size(), 200u);
  std::map<std::string, json> par_nom;
  for (const auto& e : f) par_nom[e["name"]] = e;
  EXPECT_EQ(par_nom.at("guillemets \"x\".mp3")["size"], 3);
  EXPECT_EQ(par_nom.at("tab\there.flac")["path"], (m / "tab\there.flac").string());
  EXPECT_EQ(par_nom.at("été.ogg")["sub"], "");
  // Each invalid byte is shown as its own U+FFFD, the three bytes EF BF BD, hence two of them
  // here.
  EXPECT_EQ(par_nom.at("bad\xef\xbf\xbd\xef\xbf\xbd.wav")["size"], 6);
  EXPECT_EQ(par_nom.at("grand.wav")["size"], 5368709120ull);
  // `json` sorts its keys on parsing, so this compares the set of keys and their values, not the
  // order in which the driver wrote them.
  EXPECT_EQ(par_nom.at("grand.wav").dump(),
            json({{"name", "grand.wav"}, {"path", (m / "grand.wav").string()}, {"size", 5368709120ull}, {"sub", ""}}).dump());
  EXPECT_EQ(r[1]["erreur"], std::strerror(ENOENT));
  EXPECT_THAT(r[2]["erreur"].get<std::string>(), ::testing::HasSubstr("invalid args `chemin` for command `lister`"));
  EXPECT_EQ(r[3]["ok"].dump(), R"({"fichiers":[],"tronque":false})");
}

TEST(DossiersPilote, NomNonUtf8AtteignableDepuisLeCheminAffiche) {
  Temporaire t;
  const std::string bizarre = "Dossier\xff";
  const fs::path d = t / bizarre;
  fs::create_directories(d);
  // A real WAV with a title, since the `metadonnees` request has to open the file and read the tag
  // back. The test therefore needs ffmpeg on the PATH.
  ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -f lavfi -i sine=d=0.3 -metadata title=Cachee '" +
                         (d / "x\xfe.wav").string() + "'").c_str()),
            0);
  fichier(d / "a\xfe.mp3");
  fichier(d / "a\xfd.mp3");  // shows the same as the one above: neither can be reached
  // The paths as the page would see them, with U+FFFD in place of each invalid byte. No entry on
  // disk has these names; the driver has to find the real one from them.
  const std::string dossier_affiche = (t / "Dossier\xef\xbf\xbd").string();
  const std::string wav_affiche = dossier_affiche + "/x\xef\xbf\xbd.wav";
  const std::string ambigu = dossier_affiche + "/a\xef\xbf\xbd.mp3";
  // The Trash request stays last, because it moves the file that the metadata request reads.
  const auto r = pilote(t.racine, {{{"commande", "lister"}, {"arguments", {{"chemin", t.racine.string()}}}},
                                   {{"commande", "lister"}, {"arguments", {{"chemin", dossier_affiche}}}},
                                   {{"commande", "metadonnees"}, {"arguments", {{"chemins", {wav_affiche, ambigu}}}}},
                                   {{"commande", "fichiers_dossiers_etat"}, {"arguments", {{"chemins", {dossier_affiche}}}}},
                                   {{"commande", "fichiers_corbeille"}, {"arguments", {{"chemins", {wav_affiche}}}}}});
  ASSERT_EQ(r.size(), 5u);
  ASSERT_EQ(r[0]["ok"]["dossiers"].size(), 1u);
  EXPECT_EQ(r[0]["ok"]["dossiers"][0]["path"], dossier_affiche);
  // The two names that look alike are both listed, although the path they share leads to neither.
  EXPECT_EQ(r[1]["ok"]["fichiers"].size(), 3u);
  // The reply repeats the path that was asked for, not the real bytes of the name, so the caller
  // can match it to its request.
  EXPECT_EQ(r[2]["ok"][0]["chemin"], wav_affiche);
  EXPECT_EQ(r[2]["ok"][0]["titre"], "Cachee");
  EXPECT_EQ(r[2]["ok"][1]["erreur"], "introuvable");
  EXPECT_EQ(r[3]["ok"], json::array({true}));
  EXPECT_EQ(r[4]["ok"], json::array({wav_affiche}));
  // Checked under the real name: the file that left is the one on disk behind the displayed path.
  EXPECT_FALSE(fs::exists(d / "x\xfe.wav"));
}

TEST(DossiersPilote, RacinesDossiersConnusPuisVolumes) {
  Temporaire t;
  for (const char* d : {"Desktop", "Music", "Documents"}) fs::create_directories(t / d);
  fs::create_directories(t / "Musique perso");
  fs::create_directories(t / ".config");
  // GLib reads this file from the configuration folder that `pilote` sets. Music and "Musique
  // perso" both exist, so the result shows which of the two was chosen.
  std::ofstream(t / ".config/user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/Musique perso\"\n";
  const auto r = pilote(t.racine, {{{"commande", "racines"}}});
  ASSERT_EQ(r.size(), 1u);
  std::vector<std::pair<std::string, std::string>> v;
  for (const auto& e : r[0]["ok"]) {
    v.emplace_back(e["name"], e["path"]);
    EXPECT_EQ(e["size"], 0);
    EXPECT_EQ(e["sub"], "");
  }
  // No Downloads folder: left out. Music as the user's folder file names it.
  ASSERT_GE(v.size(), 5u);
  // The names are the French labels, whatever the folder is called on disk. Desktop and Documents
  // are not in the user's folder file and are still expected under the home.
  EXPECT_EQ(v[0], (std::pair<std::string, std::string>{"Bureau", (t / "Desktop").string()}));
  EXPECT_EQ(v[1], (std::pair<std::string, std::string>{"Musique", (t / "Musique perso").string()}));
  EXPECT_EQ(v[2], (std::pair<std::string, std::string>{"Documents", (t / "Documents").string()}));
  EXPECT_EQ(v[3], (std::pair<std::string, std::string>{"Dossier personnel", t.racine.string()}));
  EXPECT_EQ(v[4], (std::pair<std::string, std::string>{"Disque /", "/"}));
  // The other volumes depend on the machine running the test, so only the start of their names is
  // checked.
  for (std::size_t i = 5; i < v.size(); ++i) EXPECT_EQ(v[i].first.rfind("Disque ", 0), 0u);
}

}  // namespace bibliotheque_dossiers_test
}  // namespace
}  // namespace ulma
