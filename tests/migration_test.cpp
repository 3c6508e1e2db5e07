// The one-time move of a data folder to the current identifier: what is copied, what is
// left alone, a failed copy tried again, and two launches migrating at once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "demarrage/migration.h"

namespace ulma {
namespace {
namespace migration_test {

namespace fs = std::filesystem;

// Checks migrer_donnees, which copies the old data folder under a base directory to its new name
// and keeps the old one, and copier_dossier, the folder copy on its own. The fixture gives each
// test a temporary base and three paths in it: ancien, nouveau and copie, the intermediate folder
// that must be gone once a migration has run. ecrire and lire fill and reread files, and
// inventaire turns a tree into a list, so that two trees compare with one equality.
std::string lire(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void ecrire(const fs::path& p, const std::string& s) {
  // Parents are created first, so a test can write a deep path directly.
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

// Every entry under `racine`, relative, with its kind and, for files, content.
std::vector<std::string> inventaire(const fs::path& racine) {
  std::vector<std::string> v;
  for (auto it = fs::recursive_directory_iterator(racine); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), racine).string();
    // Links are tested first because is_directory follows them: a link to a folder would be listed
    // as a folder. The iterator does not descend into linked folders by default.
    if (it->is_symlink()) {
      v.push_back("lien " + rel);
    } else if (it->is_directory()) {
      v.push_back("dossier " + rel);
    } else {
      v.push_back("fichier " + rel + " = " + lire(it->path()));
    }
  }
  // Directory order is unspecified; without the sort, equal trees could give different lists.
  std::sort(v.begin(), v.end());
  return v;
}

class Migration : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X's, so this must be a writable array.
    char modele[] = "/tmp/ulma-migration-XXXXXX";
    base = ::mkdtemp(modele);
    ancien = base / "fr.jorv.ulma";
    nouveau = base / "com.brisvanestudios.ulma";
    copie = base / "com.brisvanestudios.ulma.copie";
  }
  void TearDown() override { fs::remove_all(base); }

  // One of each kind to copy or skip: a nested large file, an empty file, an empty folder, and
  // links to a file, to a folder and to nothing. The first two links lead outside ancien, so a
  // copy that followed them would bring in foreign content.
  void remplir() {
    ecrire(ancien / "reprise.json", "{\"piste\":1}");
    ecrire(ancien / "webview" / "localstorage" / "ulma.sqlite3", std::string(100000, 'x'));
    ecrire(ancien / "vide.txt", "");
    fs::create_directory(ancien / "dossier-vide");
    ecrire(base / "ailleurs" / "secret.txt", "hors du dossier");
    fs::create_symlink(base / "ailleurs" / "secret.txt", ancien / "lien-fichier");
    fs::create_directory_symlink(base / "ailleurs", ancien / "lien-dossier");
    fs::create_symlink(base / "absent", ancien / "lien-casse");
  }

  fs::path base, ancien, nouveau, copie;
};

TEST_F(Migration, CopieTout_SaufLesLiens_EtLaisseLAncien) {
  remplir();
  const auto avant = inventaire(ancien);
  migrer_donnees(base.string());
  // The three links are neither followed nor recreated, while the empty file and the empty folder
  // are kept.
  EXPECT_EQ(inventaire(nouveau),
            (std::vector<std::string>{"dossier dossier-vide", "dossier webview", "dossier webview/localstorage",
                                      "fichier reprise.json = {\"piste\":1}", "fichier vide.txt = ",
                                      "fichier webview/localstorage/ulma.sqlite3 = " + std::string(100000, 'x')}));
  EXPECT_EQ(inventaire(ancien), avant);
  EXPECT_FALSE(fs::exists(copie));
  // Once is enough: a later start changes nothing.
  ecrire(ancien / "nouveau-fichier", "y");
  migrer_donnees(base.string());
  EXPECT_FALSE(fs::exists(nouveau / "nouveau-fichier"));
}

TEST_F(Migration, LeNouveauDossierExistantGagne) {
  remplir();
  fs::create_directory(nouveau);
  migrer_donnees(base.string());
  // Existence alone decides: even an empty new folder is left as it is.
  EXPECT_TRUE(fs::is_empty(nouveau));
  // A link standing where the new folder goes counts as existing too.
  fs::remove(nouveau);
  // The target is missing, so fs::exists would answer false here: the migration has to look at the
  // link itself.
  fs::create_symlink(base / "absent", nouveau);
  migrer_donnees(base.string());
  EXPECT_TRUE(fs::is_symlink(nouveau));
  EXPECT_FALSE(fs::exists(copie));
}

TEST_F(Migration, SansAncienDossierRienNeBouge) {
  ecrire(copie / "reste", "d'avant");
  migrer_donnees(base.string());
  EXPECT_FALSE(fs::exists(nouveau));
  // With nothing to migrate, even the remains of an earlier copy stay untouched.
  EXPECT_EQ(lire(copie / "reste"), "d'avant");
  migrer_donnees("");
  // An old "folder" that is a file is no folder.
  ecrire(ancien, "fichier");
  migrer_donnees(base.string());
  EXPECT_FALSE(fs::exists(nouveau));
}

TEST_F(Migration, UneCopieInterrompueEstRefaite) {
  remplir();
  // The remains hold one file the source lacks and one cut short. Neither may reach the new
  // folder, so the copy has to restart from nothing instead of completing what it finds.
  ecrire(copie / "reste", "d'avant");
  ecrire(copie / "reprise.json", "tronqué");
  migrer_donnees(base.string());
  EXPECT_FALSE(fs::exists(nouveau / "reste"));
  EXPECT_EQ(lire(nouveau / "reprise.json"), "{\"piste\":1}");
  EXPECT_FALSE(fs::exists(copie));
}

TEST_F(Migration, UnFichierIlisibleArreteLaCopieQuiEstRetenteeEnsuite) {
  // Root is needed to give files away and to change user, and root itself reads a 0600 file
  // whoever owns it, so the failure has to happen in a child under another user.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  remplir();
  ecrire(ancien / "zz-illisible", "caché");
  // Everything belongs to an unprivileged user except one file only root may read.
  for (const auto& e : fs::recursive_directory_iterator(base)) ::lchown(e.path().c_str(), 65534, 65534);
  ::chown(base.c_str(), 65534, 65534);
  ::chown((ancien / "zz-illisible").c_str(), 0, 0);
  ::chmod((ancien / "zz-illisible").c_str(), 0600);
  // Dropping root cannot be undone, so only the child does it; the parent stays root for the
  // second start, which can read the file.
  const pid_t p = ::fork();
  ASSERT_GE(p, 0);
  if (p == 0) {
    // The group goes first: once the user is changed, the process may no longer change its group.
    // _exit keeps the child from running the exit handlers inherited from the test program.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    migrer_donnees(base.string());
    ::_exit(0);
  }
  int statut = 0;
  ASSERT_EQ(::waitpid(p, &statut, 0), p);
  ASSERT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0);
  // One unreadable file cancels the whole migration: a partial new folder would count as existing
  // and block the next attempt.
  EXPECT_FALSE(fs::exists(nouveau));
  EXPECT_FALSE(fs::exists(copie));
  // The next start, able to read it, copies everything.
  migrer_donnees(base.string());
  EXPECT_EQ(lire(nouveau / "zz-illisible"), "caché");
  EXPECT_EQ(lire(nouveau / "reprise.json"), "{\"piste\":1}");
}

TEST_F(Migration, DeuxLancementsEnMemeTempsNeLaissentPasUnDossierAMoitie) {
  // 100 files in each of 20 folders make the copy long enough for the launches to overlap.
  for (int i = 0; i < 2000; ++i) ecrire(ancien / ("d" + std::to_string(i % 20)) / ("f" + std::to_string(i)), std::to_string(i));
  const auto attendu = inventaire(ancien);
  for (int tour = 0; tour < 3; ++tour) {
    // Without this, every round after the first would find the new folder and do nothing.
    fs::remove_all(nouveau);
    std::vector<std::thread> fils;
    // The launches are threads of one process, so a lock owned by the process as a whole would not
    // keep them apart.
    for (int k = 0; k < 4; ++k) fils.emplace_back([&] { migrer_donnees(base.string()); });
    for (auto& f : fils) f.join();
    ASSERT_EQ(inventaire(nouveau), attendu) << "round " << tour;
    EXPECT_FALSE(fs::exists(copie));
  }
}

TEST(CopierDossier, ErreursEtRemplacement) {
  char modele[] = "/tmp/ulma-copie-XXXXXX";
  const fs::path d = ::mkdtemp(modele);
  EXPECT_FALSE(copier_dossier((d / "absent").string(), (d / "dest").string()).ok());
  ecrire(d / "src" / "a", "nouveau");
  // Longer than the source on purpose: overwriting without truncating would leave the tail of the
  // old text.
  ecrire(d / "dest" / "a", "ancien contenu plus long");
  ASSERT_TRUE(copier_dossier((d / "src").string(), (d / "dest").string()).ok());
  EXPECT_EQ(lire(d / "dest" / "a"), "nouveau");
  // A destination that cannot be made.
  ecrire(d / "fichier", "x");
  // fichier is a regular file, so nothing can be created beneath it, even by root.
  EXPECT_FALSE(copier_dossier((d / "src").string(), (d / "fichier" / "dest").string()).ok());
  fs::remove_all(d);
}

}  // namespace migration_test
}  // namespace
}  // namespace ulma
