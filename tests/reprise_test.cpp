// The resume file: read back exactly, the size limit in bytes, the JSON check, failures
// that keep the earlier file, concurrent writes, and a writer killed mid-write.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "coquille/reprise.h"

namespace ulma {
namespace {
namespace reprise_test {

namespace fs = std::filesystem;

std::string lire(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The names in `dossier`, sorted.
std::vector<std::string> noms(const fs::path& dossier) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dossier)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

// A JSON string literal of exactly `n` bytes.
std::string texte_json(std::size_t n, char c = 'a') { return "\"" + std::string(n - 2, c) + "\""; }

class Reprise : public ::testing::Test {
 protected:
  void SetUp() override {
    char modele[] = "/tmp/ulma-reprise-XXXXXX";
    racine = ::mkdtemp(modele);
    d = (racine / "a" / "b").string();  // made by the first write
  }
  void TearDown() override { fs::remove_all(racine); }
  void poser(const std::string& contenu) {
    fs::create_directories(d);
    std::ofstream(fs::path(d) / "reprise.json", std::ios::binary) << contenu;
  }

  fs::path racine;
  std::string d;
};

TEST_F(Reprise, Lecture) {
  EXPECT_EQ(reprise_lire(d), std::nullopt);
  const std::pair<std::string, std::optional<std::string>> cas[] = {
      {"42", "42"},
      {" {\"piste\" : \"/m/é.flac\", \"t\": 1.5}\n", " {\"piste\" : \"/m/é.flac\", \"t\": 1.5}\n"},
      {"null", "null"},
      {"pas du json", std::nullopt},
      {"{\"a\":1", std::nullopt},
      {"", std::nullopt},
      {"\"\xff\"", std::nullopt},
      {"\xef\xbb\xbf{}", std::nullopt},  // a byte-order mark is not JSON
      {"\"\xed\xa0\x80\"", std::nullopt},  // an encoded surrogate is not UTF-8
  };
  for (const auto& [contenu, attendu] : cas) {
    SCOPED_TRACE(contenu);
    poser(contenu);
    EXPECT_EQ(reprise_lire(d), attendu);
  }
  // No limit on reading.
  poser(texte_json(1 << 20));
  EXPECT_EQ(reprise_lire(d)->size(), 1u << 20);
  // A folder in place of the file.
  fs::remove(fs::path(d) / "reprise.json");
  fs::create_directory(fs::path(d) / "reprise.json");
  EXPECT_EQ(reprise_lire(d), std::nullopt);
}

TEST_F(Reprise, LaLimiteCompteLesOctets) {
  const std::string juste = texte_json(kLimiteReprise);
  ASSERT_TRUE(reprise_ecrire(d, juste).ok());
  EXPECT_EQ(lire(fs::path(d) / "reprise.json"), juste);
  EXPECT_EQ(reprise_lire(d), juste);
  EXPECT_FALSE(fs::exists(fs::path(d) / "reprise.json.tmp"));

  auto r = reprise_ecrire(d, texte_json(kLimiteReprise + 1));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erreur().message, "état de reprise trop gros (262145 octets, 262144 au plus)");
  std::string accents = "\"";
  for (int i = 0; i < 140000; ++i) accents += "é";  // 140,002 characters, 280,002 bytes
  accents += "\"";
  r = reprise_ecrire(d, accents);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erreur().message, "état de reprise trop gros (280002 octets, 262144 au plus)");
  EXPECT_EQ(reprise_lire(d), juste);
}

TEST_F(Reprise, PasDuJson) {
  for (const char* t : {"pas du json", "", "{\"a\":", "\"\xff\"", "\xef\xbb\xbf{}"}) {
    SCOPED_TRACE(t);
    const auto r = reprise_ecrire(d, t);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erreur().message.rfind("état de reprise qui n'est pas du JSON : ", 0), 0u) << r.erreur().message;
    EXPECT_NE(r.erreur().message.find("line 1, column"), std::string::npos) << r.erreur().message;
  }
  // A number past the range of a double is refused, not thrown.
  const auto r = reprise_ecrire(d, "{\"t\":1e999}");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erreur().message.rfind("état de reprise qui n'est pas du JSON : ", 0), 0u) << r.erreur().message;
  EXPECT_FALSE(fs::exists(fs::path(d) / "reprise.json"));
  ASSERT_TRUE(reprise_ecrire(d, "42").ok());
  EXPECT_EQ(reprise_lire(d), "42");
}

TEST_F(Reprise, EchecsDuSystemeGardentLAncienFichier) {
  ASSERT_TRUE(reprise_ecrire(d, "1").ok());
  ASSERT_TRUE(reprise_ecrire(d, "2").ok());
  EXPECT_EQ(lire(fs::path(d) / "reprise.json"), "2");
  // A write that fails midway (a file size limit, in a child process): the error is the
  // system's text, the earlier file stays and no temporary file is left.
  const pid_t p = ::fork();
  ASSERT_GE(p, 0);
  if (p == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit l{1, 1};
    ::setrlimit(RLIMIT_FSIZE, &l);
    const auto r = reprise_ecrire(d, "333");
    ::_exit(!r.ok() && r.erreur().message == "File too large" ? 0 : 1);
  }
  int statut = -1;
  ::waitpid(p, &statut, 0);
  EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0) << statut;
  EXPECT_EQ(lire(fs::path(d) / "reprise.json"), "2");
  EXPECT_EQ(noms(d), std::vector<std::string>{"reprise.json"});
  // A folder that cannot be made.
  std::ofstream(racine / "fichier") << "x";
  const auto r = reprise_ecrire((racine / "fichier" / "sous").string(), "1");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erreur().message, "Not a directory");
}

TEST_F(Reprise, EcrituresConcurrentesJamaisMelangees) {
  std::vector<std::string> textes;
  for (char c = 'a'; c < 'a' + 8; ++c) textes.push_back(texte_json(200000, c));
  for (int tour = 0; tour < 5; ++tour) {
    std::vector<std::thread> fils;
    std::atomic<int> echecs{0};
    for (const auto& t : textes) {
      fils.emplace_back([&, t] {
        for (int i = 0; i < 3; ++i) {
          if (!reprise_ecrire(d, t).ok()) ++echecs;
        }
      });
    }
    for (auto& f : fils) f.join();
    EXPECT_EQ(echecs, 0);
    const std::string lu = lire(fs::path(d) / "reprise.json");
    EXPECT_NE(std::find(textes.begin(), textes.end(), lu), textes.end()) << "mixed file, " << lu.size() << " bytes";
    EXPECT_EQ(noms(d), std::vector<std::string>{"reprise.json"});
  }
}

// Two processes writing one folder (two instances without a session bus): no write fails,
// and a reader in a third never sees an empty, partial or mixed file.
TEST_F(Reprise, DeuxProgrammesSurUnDossier) {
  const std::string a = texte_json(100000, 'a'), b = texte_json(60000, 'b');
  ASSERT_TRUE(reprise_ecrire(d, a).ok());
  std::vector<pid_t> enfants;
  for (const std::string* t : {&a, &b}) {
    const pid_t p = ::fork();
    ASSERT_GE(p, 0);
    if (p == 0) {
      int echecs = 0;
      for (int i = 0; i < 300; ++i) echecs += reprise_ecrire(d, *t).ok() ? 0 : 1;
      ::_exit(echecs > 0 ? 1 : 0);
    }
    enfants.push_back(p);
  }
  int lus = 0, mauvais = 0;
  std::vector<int> statuts(enfants.size(), -1);
  for (std::size_t finis = 0; finis < enfants.size();) {
    const std::string lu = lire(fs::path(d) / "reprise.json");
    ++lus;
    if (lu != a && lu != b) ++mauvais;
    for (std::size_t i = 0; i < enfants.size(); ++i) {
      int statut = 0;
      if (statuts[i] == -1 && ::waitpid(enfants[i], &statut, WNOHANG) == enfants[i]) statuts[i] = statut, ++finis;
    }
  }
  EXPECT_EQ(mauvais, 0) << "of " << lus << " reads";
  for (const int statut : statuts) EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0) << "a write failed";
  EXPECT_EQ(noms(d), std::vector<std::string>{"reprise.json"});
}

TEST_F(Reprise, UnEcrivainTueLaisseLAncienOuLeNouveau) {
  const std::string a = texte_json(kLimiteReprise, 'a'), b = texte_json(kLimiteReprise / 2, 'b');
  ASSERT_TRUE(reprise_ecrire(d, a).ok());
  for (int tour = 0; tour < 20; ++tour) {
    const pid_t p = ::fork();
    ASSERT_GE(p, 0);
    if (p == 0) {
      for (;;) {
        (void)reprise_ecrire(d, b);
        (void)reprise_ecrire(d, a);
      }
    }
    ::usleep(static_cast<useconds_t>(2000 + tour * 1500));
    ::kill(p, SIGKILL);
    ::waitpid(p, nullptr, 0);
    const std::string lu = lire(fs::path(d) / "reprise.json");
    ASSERT_TRUE(lu == a || lu == b) << "round " << tour << ": " << lu.size() << " bytes";
    EXPECT_EQ(reprise_lire(d), lu);
  }
  // The temporary files of the killed writers go with the next write.
  ASSERT_TRUE(reprise_ecrire(d, b).ok());
  EXPECT_EQ(noms(d), std::vector<std::string>{"reprise.json"});
}

}  // namespace reprise_test
}  // namespace
}  // namespace ulma
