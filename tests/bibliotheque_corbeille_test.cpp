// The Trash: checks before anything moves, files landing in the user's Trash with their
// .trashinfo, the pending list emptied once at exit, and the pickers' answer without a
// window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "bibliotheque/fichiers.h"
#include "outils_maison.h"
#include "formats/est_audio.h"
#include "plateforme/dialogues.h"

namespace ulma {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;

// HOME and XDG_DATA_HOME of this process, set before anything asks GLib for them.
using essais::g_maison;
// GoogleTest owns the registered environment and deletes it itself, so the pointer is kept only to
// run the registration while static objects are initialised, before the first test starts.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new essais::Maison("ulma-corbeille"));

// The Trash of this home, derived from `g_maison`, so it matches only while XDG_DATA_HOME points
// inside that folder.
fs::path corbeille() { return g_maison / ".local/share/Trash"; }

// The content is plain text even under an audio extension, so a test that expects such a file to
// be accepted relies on its name and not on its content. All tests share one home: use a new name
// for each, as an existing file is overwritten.
fs::path fichier(const std::string& nom) {
  const fs::path p = g_maison / "Music" / nom;
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "données";
  return p;
}

// Both halves must be there: the file itself under `files` and its record under `info`, which
// carries the full name plus ".trashinfo". A file stored under another name because of a clash
// would read as absent.
bool dans_la_corbeille(const std::string& nom) {
  return fs::exists(corbeille() / "files" / nom) && fs::exists(corbeille() / "info" / (nom + ".trashinfo"));
}

// Runs the test driver as a child process that inherits this process's HOME. Requests go in as one
// JSON object per line and replies come back the same way, in order; both files are overwritten by
// each call.
std::vector<json> pilote(const std::vector<json>& requetes) {
  const fs::path entree = g_maison / "requetes.jsonl", sortie = g_maison / "reponses.jsonl";
  {
    // The inner block closes the stream, which flushes the requests to disk before the shell
    // command reads them.
    std::ofstream e(entree);
    for (const auto& r : requetes) e << r.dump() << '\n';
  }
  const std::string commande = std::string(ULMA_PILOTE) + " < '" + entree.string() + "' > '" + sortie.string() + "'";
  EXPECT_EQ(std::system(commande.c_str()), 0);
  std::vector<json> r;
  std::ifstream s(sortie);
  for (std::string l; std::getline(s, l);) r.push_back(json::parse(l));
  return r;
}

TEST(Verifier, Messages) {
  const fs::path a = fichier("ok.flac"), t = fichier("notes.txt");
  EXPECT_TRUE(verifier_fichier_audio(a.string()).ok());
  EXPECT_EQ(verifier_fichier_audio(t.string()).erreur().message, "« notes.txt » n'est pas un fichier audio.");
  EXPECT_EQ(verifier_fichier_audio((g_maison / "absent.mp3").string()).erreur().message, "Introuvable : « absent.mp3 »");
  // A folder that exists gets the same text as a missing file: only a file can be accepted.
  EXPECT_EQ(verifier_fichier_audio((g_maison / "Music").string()).erreur().message, "Introuvable : « Music »");
  // "/" has no last component, so the name between the quotes is empty.
  EXPECT_EQ(verifier_fichier_audio("/").erreur().message, "Introuvable : «  »");
}

TEST(Corbeille, AucunDeplacementSiUnFichierEstRefuse) {
  const fs::path a = fichier("garde.mp3"), t = fichier("garde.txt");
  // The valid file comes first on purpose: a loop that checked and moved file by file would
  // already have sent it before meeting the text file.
  auto r = fichiers_corbeille({a.string(), t.string()});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erreur().message, "« garde.txt » n'est pas un fichier audio.");
  EXPECT_TRUE(fs::exists(a));
  EXPECT_TRUE(fichiers_corbeille({}).ok());
}

TEST(Corbeille, DeplaceAvecTrashinfo) {
  const fs::path a = fichier("un.mp3"), b = fichier("deux é.wav");
  // The doubled slash shows that the answer repeats each path as it was given, not a normalised
  // form.
  auto r = fichiers_corbeille({a.string(), (g_maison / "Music//deux é.wav").string()});
  ASSERT_TRUE(r.ok()) << r.erreur().message;
  EXPECT_THAT(*r, ElementsAre(a.string(), (g_maison / "Music//deux é.wav").string()));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(dans_la_corbeille("un.mp3"));
  EXPECT_TRUE(dans_la_corbeille("deux é.wav"));
  std::ifstream info(corbeille() / "info/un.mp3.trashinfo");
  std::string contenu((std::istreambuf_iterator<char>(info)), {});
  EXPECT_THAT(contenu, ::testing::HasSubstr("[Trash Info]"));
  EXPECT_THAT(contenu, ::testing::HasSubstr("Path="));
}

TEST(Attente, ViderEnvoieUneFoisEtGardeLesAutresSiUnManque) {
  const fs::path a = fichier("a1.ogg"), b = fichier("a2.ogg"), c = fichier("a3.ogg");
  fichiers_corbeille_attente({a.string(), b.string(), c.string()});
  // Removed after the list was stored, so the gap is only met when the list is emptied; the files
  // before and after it must still go.
  fs::remove(b);
  vider_corbeille_attente();
  EXPECT_TRUE(dans_la_corbeille("a1.ogg"));
  EXPECT_TRUE(dans_la_corbeille("a3.ogg"));
  // Emptied: a file of the same name made later is not sent by a second exit signal.
  const fs::path a_nouveau = fichier("a1.ogg");
  vider_corbeille_attente();
  EXPECT_TRUE(fs::exists(a_nouveau));
}

TEST(Attente, ListeRemplaceeParUneListeVide) {
  const fs::path a = fichier("reste.opus");
  fichiers_corbeille_attente({a.string()});
  // A new list replaces the stored one instead of adding to it, so an empty list cancels what was
  // waiting.
  fichiers_corbeille_attente({});
  vider_corbeille_attente();
  EXPECT_TRUE(fs::exists(a));
}

TEST(Dialogues, FiltreToutesCasses) {
  // Each letter becomes a two-case class while a digit stays bare, which makes the pattern match
  // in any letter case.
  EXPECT_EQ(motif_toutes_casses("mp3"), "*.[mM][pP]3");
  EXPECT_EQ(motif_toutes_casses("3g2"), "*.3[gG]2");
  EXPECT_EQ(kExtensionsAudio.size(), 45u);
}

TEST(Pilote, CorbeilleAttenteEtDialoguesSansFenetre) {
  const fs::path a = fichier("pilote.mp3");
  // One driver process answers all six in order: the first request moves the file, so the
  // identical second one no longer finds it. An empty list has to be written `json::array()`, as
  // bare braces would make a null.
  const auto r = pilote({{{"commande", "fichiers_corbeille"}, {"arguments", {{"chemins", {a.string()}}}}},
                         {{"commande", "fichiers_corbeille"}, {"arguments", {{"chemins", {a.string()}}}}},
                         {{"commande", "fichiers_corbeille"}, {"arguments", {{"chemins", json::array()}}}},
                         {{"commande", "fichiers_corbeille_attente"}, {"arguments", {{"chemins", {"/x.mp3"}}}}},
                         {{"commande", "fichiers_choisir"}, {"arguments", json::object()}},
                         {{"commande", "dossier_choisir"}, {"arguments", {{"titre", 5}}}}});
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0]["ok"], json::array({a.string()}));
  EXPECT_TRUE(dans_la_corbeille("pilote.mp3"));
  EXPECT_EQ(r[1]["erreur"], "Introuvable : « pilote.mp3 »");
  EXPECT_EQ(r[2]["ok"], json::array());
  // Storing the waiting list answers null without complaining that "/x.mp3" does not exist.
  EXPECT_TRUE(r[3]["ok"].is_null());
  // No window: the picker goes on without an owner; with no display it reads as a cancel.
  EXPECT_EQ(r[4]["ok"], json::array());
  EXPECT_THAT(r[5]["erreur"].get<std::string>(), ::testing::HasSubstr("invalid args `titre` for command `dossier_choisir`"));
}

}  // namespace
}  // namespace ulma
