// The work folders: defaults made on demand, a choice honoured only when it is really
// writable (a read-only mount counts even for root), blanks trimmed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "outils_dossier.h"
#include "extraction/travail.h"

namespace ulma {
namespace {
namespace bibliotheque_travail_test {

namespace fs = std::filesystem;
using nlohmann::json;

// A fresh folder under /tmp, removed at the end of the test.
struct Temporaire : essais::Temporaire {
  // Fixes the folder prefix, so the tests here can write `Temporaire t;`. The name hides the
  // shared class inside this namespace.
  Temporaire() : essais::Temporaire("ulma-travail") {}
};

// Runs the driver once as a separate process, with `maison` as its home, and returns its answers
// in the order they were printed. The request and answer files are kept in that same home.
std::vector<json> pilote(const fs::path& maison, const std::vector<json>& requetes) {
  const fs::path entree = maison / "requetes.jsonl", sortie = maison / "reponses.jsonl";
  {
    // The inner block closes the stream, and so flushes the requests, before the driver starts
    // reading them.
    std::ofstream e(entree);
    for (const auto& r : requetes) e << r.dump() << '\n';
  }
  // HOME and both XDG variables are redirected, so the defaults land in the temporary folder
  // rather than in the real user's. The quotes keep paths with blanks in one piece.
  const std::string commande = "env HOME='" + maison.string() + "' XDG_DATA_HOME='" + (maison / ".local/share").string() +
                               "' XDG_CONFIG_HOME='" + (maison / ".config").string() + "' " + ULMA_PILOTE + " < '" +
                               entree.string() + "' > '" + sortie.string() + "'";
  EXPECT_EQ(std::system(commande.c_str()), 0);
  std::vector<json> r;
  std::ifstream s(sortie);
  // A line that is not valid JSON throws and fails the test.
  for (std::string l; std::getline(s, l);) r.push_back(json::parse(l));
  return r;
}

// A discarded value marks a key to leave out of the request, which differs from null: null is sent
// as such. The tests need both forms.
json etat(const json& e, const json& x, const json& v) {
  json a = json::object();
  if (!e.is_discarded()) a["enregistrements"] = e;
  if (!x.is_discarded()) a["extraits"] = x;
  if (!v.is_discarded()) a["videos"] = v;
  return {{"commande", "dossiers_etat"}, {"arguments", a}};
}

// A read-only view of `source` at `cible`; false when this machine cannot mount.
bool monter_lecture_seule(const fs::path& source, const fs::path& cible) {
  fs::create_directories(cible);
  // Linux ignores the read-only flag on the first bind call, so the view is made writable here and
  // turned read-only by a remount.
  if (::mount(source.c_str(), cible.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  if (::mount(nullptr, cible.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    ::umount(cible.c_str());
    // The first mount was undone just above, so false means that nothing is left mounted.
    return false;
  }
  return true;
}

TEST(Inscriptible, VraiEssaiSansRestes) {
  Temporaire t;
  EXPECT_TRUE(dossier_inscriptible(t.racine.string()));
  // The check may write to the folder to find out, but must remove what it wrote.
  EXPECT_TRUE(fs::is_empty(t.racine));
  std::ofstream(t / "f.wav") << "x";
  EXPECT_FALSE(dossier_inscriptible((t / "f.wav").string()));
  EXPECT_FALSE(dossier_inscriptible((t / "absent").string()));
}

TEST(Inscriptible, MontageEnLectureSeule) {
  Temporaire t;
  fs::create_directories(t / "source");
  if (!monter_lecture_seule(t / "source", t / "vue")) GTEST_SKIP() << "bind mounts are not permitted here";
  const bool r = dossier_inscriptible((t / "vue").string());
  // Both calls are made while the view is mounted and their results are kept. The expectations
  // come after the unmount, so a failing one cannot leave a mount inside the folder about to be
  // deleted.
  const auto choix = dossier_ou_defaut((t / "vue").string(), (t / "defaut").string());
  ::umount((t / "vue").c_str());
  EXPECT_FALSE(r);
  EXPECT_EQ(choix.chemin, (t / "defaut").string());
  EXPECT_TRUE(choix.hors_choix);
  // Nothing got through the view into the folder behind it.
  EXPECT_TRUE(fs::is_empty(t / "source"));
}

TEST(DossierOuDefaut, Choix) {
  Temporaire t;
  const std::string d = (t / "defaut").string();
  struct Cas {
    std::optional<std::string> choix;
    std::string chemin;
    bool hors_choix;
  };
  fs::create_directories(t / "ici");
  std::ofstream(t / "fichier.mp3") << "x";
  // `hors_choix` is true only when a choice was made and could not be used: no choice and a blank
  // one both give the default with false. Blanks around a path, tabs included, are trimmed before
  // it is tried, whereas a missing folder and a plain file both fall back to the default.
  const Cas cas[] = {
      {std::nullopt, d, false},
      {"   ", d, false},
      {"  " + (t / "ici").string() + " \t", (t / "ici").string(), false},
      {(t / "absent").string(), d, true},
      {(t / "fichier.mp3").string(), d, true},
  };
  for (const auto& c : cas) {
    const auto r = dossier_ou_defaut(c.choix, d);
    EXPECT_EQ(r.chemin, c.chemin) << c.choix.value_or("(rien)");
    EXPECT_EQ(r.hors_choix, c.hors_choix) << c.choix.value_or("(rien)");
  }
}

TEST(TravailPilote, DossiersEtatFaitLesDefauts) {
  Temporaire t;
  fs::create_directories(t / "Music");
  fs::create_directories(t / "Videos");
  fs::create_directories(t / "choisi");
  const json rien = json::value_t::discarded;
  // Four requests in one run: no keys at all; null, blanks and a path with a trailing blank; a
  // missing folder; and a number. The last must fail alone, without costing the answers before it.
  const auto r = pilote(t.racine, {etat(rien, rien, rien),
                                   etat(nullptr, "   ", (t / "choisi").string() + " "),
                                   etat((t / "absent").string(), rien, rien),
                                   etat(3, rien, rien)});
  ASSERT_EQ(r.size(), 4u);
  const std::string e = (t / "Music/Ulma/Enregistrements").string();
  const std::string x = (t / "Music/Ulma/Extraits").string();
  const std::string v = (t / "Videos/Ulma").string();
  // Comparing the dumped text works because nlohmann::json keeps object keys sorted, so the order
  // in which they were added does not matter.
  EXPECT_EQ(r[0]["ok"].dump(), json({{"enregistrements", {{"chemin", e}, {"defaut", e}, {"hors_choix", false}}},
                                     {"extraits", {{"chemin", x}, {"defaut", x}, {"hors_choix", false}}},
                                     {"videos", {{"chemin", v}, {"defaut", v}, {"hors_choix", false}}}})
                                   .dump());
  // The folders did not exist before: asking for their state is what creates them.
  EXPECT_TRUE(fs::is_directory(e));
  EXPECT_TRUE(fs::is_directory(x));
  EXPECT_TRUE(fs::is_directory(v));
  EXPECT_EQ(r[1]["ok"]["extraits"]["hors_choix"], false);
  EXPECT_EQ(r[1]["ok"]["videos"]["chemin"], (t / "choisi").string());
  EXPECT_EQ(r[2]["ok"]["enregistrements"]["chemin"], e);
  EXPECT_EQ(r[2]["ok"]["enregistrements"]["hors_choix"], true);
  EXPECT_THAT(r[3]["erreur"].get<std::string>(), ::testing::HasSubstr("invalid args `enregistrements`"));
}

TEST(TravailPilote, SansMusiqueNiVideosLesDocumentsPuisLeDossierPersonnel) {
  Temporaire t;
  fs::create_directories(t / "Documents");
  auto r = pilote(t.racine, {etat(json::value_t::discarded, json::value_t::discarded, json::value_t::discarded)});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["ok"]["extraits"]["defaut"], (t / "Documents/Ulma/Extraits").string());
  EXPECT_EQ(r[0]["ok"]["videos"]["defaut"], (t / "Documents/Ulma").string());
  // The first run filled Documents with default folders. Removing it whole makes the second run, a
  // new process, fall back to the home folder itself.
  fs::remove_all(t / "Documents");
  r = pilote(t.racine, {etat(json::value_t::discarded, json::value_t::discarded, json::value_t::discarded)});
  EXPECT_EQ(r[0]["ok"]["enregistrements"]["defaut"], (t / "Ulma/Enregistrements").string());
}

TEST(TravailPilote, DefautImpossibleACreer) {
  Temporaire t;
  fs::create_directories(t / "Music");
  // A plain file holds the place of the parent folder, so creating Music/Ulma/Enregistrements
  // fails, even for root.
  std::ofstream(t / "Music/Ulma") << "un fichier à la place du dossier";
  const auto r = pilote(t.racine, {etat(json::value_t::discarded, json::value_t::discarded, json::value_t::discarded)});
  ASSERT_EQ(r.size(), 1u);
  // Only the beginning is compared, since the text after the colon gives a reason that may vary
  // with the system.
  EXPECT_THAT(r[0]["erreur"].get<std::string>(),
              ::testing::StartsWith("Impossible de créer « " + (t / "Music/Ulma/Enregistrements").string() + " » : "));
}

}  // namespace bibliotheque_travail_test
}  // namespace
}  // namespace ulma
