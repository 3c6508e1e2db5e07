// The daily update check: version comparison, the daily rhythm and the remembered
// version, "maj.json" written whole, and the HTTPS client against a local TLS server;
// the report service's address and a post that finds no server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "telecommande/mise_a_jour.h"
#include "telecommande/retour.h"
// After the update check, whose library needs the start-up's identity test.
#include "plateforme/https.h"

namespace ulma {
namespace {
namespace telecommande_mise_a_jour_test {

namespace fs = std::filesystem;

TEST(MiseAJour, Versions) {
  EXPECT_TRUE(version_plus_recente("1.5.10", "1.5.3"));
  EXPECT_FALSE(version_plus_recente("1.5", "1.5.3"));
  EXPECT_TRUE(version_plus_recente("1.5.3.1", "1.5.3"));
  EXPECT_FALSE(version_plus_recente("1.5.3", "1.5.3"));
  EXPECT_FALSE(version_plus_recente("v1.6.0", "1.5.3"));
  EXPECT_FALSE(version_plus_recente("1.6.0-rc1", "1.5.3"));
  EXPECT_TRUE(version_analyser(" 1.5 "));
  EXPECT_FALSE(version_analyser("1"));
  EXPECT_FALSE(version_analyser("1.2.3.4.5"));
  EXPECT_FALSE(version_analyser("1..2"));
  EXPECT_FALSE(version_analyser("99999999999999999999"));
  EXPECT_EQ(adresse_page_maj("1.5.3").substr(adresse_page_maj("1.5.3").find("/ulma/")), "/ulma/mise-a-jour.html?v=1.5.3");
  EXPECT_TRUE(adresse_page_maj("beta").ends_with("/ulma/mise-a-jour.html"));
}

struct Dossier {
  fs::path p = fs::temp_directory_path() / ("ulma-maj-" + std::to_string(::getpid()));
  Dossier() { fs::create_directories(p); }
  ~Dossier() { fs::remove_all(p); }
};

TEST(MiseAJour, RythmeQuotidienEtMemoire) {
  Dossier d;
  const std::string json = (d.p / "sous" / "maj.json").string();
  int requetes = 0;
  std::optional<std::string> reponse = R"({"version":" 1.5.10 ","autre":1})";
  const auto chercher = [&](const std::string&) {
    ++requetes;
    return reponse;
  };
  auto e = maj_verifier_tache(json, "1.5.3", "https://x/ulma/version.json", 1000000, chercher);
  EXPECT_EQ(e.disponible, "1.5.10");
  EXPECT_TRUE(e.connecte && e.lue);
  EXPECT_EQ(requetes, 1);
  std::ifstream f(json);
  std::string t((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(t, R"({"essai":1000000,"version":"1.5.10"})");
  EXPECT_FALSE(fs::exists(json + ".tmp"));

  // An hour later: no request, the remembered version answers.
  e = maj_verifier_tache(json, "1.5.3", "", 1000000 + 3600, chercher);
  EXPECT_EQ(requetes, 1);
  EXPECT_FALSE(e.connecte);
  EXPECT_EQ(e.disponible, "1.5.10");
  // The clock set back a day: a request again; a version with a letter is not remembered.
  reponse = R"({"version":"v2.0.0"})";
  e = maj_verifier_tache(json, "1.5.3", "", 1000000 - 86400, chercher);
  EXPECT_EQ(requetes, 2);
  EXPECT_TRUE(e.connecte);
  EXPECT_EQ(e.disponible, "1.5.10");
  // The network down on the next day: the attempt is written, the old version still answers.
  reponse.reset();
  e = maj_verifier_tache(json, "1.5.10", "", 1000000 + 2 * 86400, chercher);
  EXPECT_TRUE(e.connecte && e.lue);
  EXPECT_FALSE(e.disponible);
  EXPECT_EQ(lire_memoire_maj(json).essai, 1000000u + 2 * 86400);
  // An unreadable file counts as empty.
  std::ofstream(json) << "{pas du json";
  e = maj_verifier_tache(json, "1.5.3", "", 1000000 + 3 * 86400, chercher);
  EXPECT_TRUE(e.connecte);
  EXPECT_FALSE(e.lue);
}

// Two programs on one data folder writing the remembered check: a reader never sees an
// empty, partial or mixed file, and no temporary file is left.
TEST(MiseAJour, DeuxProgrammesSurUnDossier) {
  Dossier d;
  const std::string json = (d.p / "maj.json").string();
  const MemoireMaj ma{1000000, std::string(3000, '1')}, mb{2000000, "2.0"};
  const std::string a = R"({"essai":1000000,"version":")" + std::string(3000, '1') + R"("})";
  const std::string b = R"({"essai":2000000,"version":"2.0"})";
  ecrire_memoire_maj(json, ma);
  std::vector<pid_t> enfants;
  for (const MemoireMaj* m : {&ma, &mb}) {
    const pid_t p = ::fork();
    ASSERT_GE(p, 0);
    if (p == 0) {
      for (int i = 0; i < 1000; ++i) ecrire_memoire_maj(json, *m);
      ::_exit(0);
    }
    enfants.push_back(p);
  }
  int lus = 0, mauvais = 0;
  for (std::size_t finis = 0; finis < enfants.size();) {
    std::ifstream f(json, std::ios::binary);
    const std::string t((std::istreambuf_iterator<char>(f)), {});
    ++lus;
    if (t != a && t != b) ++mauvais;
    for (pid_t& e : enfants) {
      if (e > 0 && ::waitpid(e, nullptr, WNOHANG) == e) e = 0, ++finis;
    }
  }
  EXPECT_EQ(mauvais, 0) << "of " << lus << " reads";
  std::vector<std::string> noms;
  for (const auto& e : fs::directory_iterator(d.p)) noms.push_back(e.path().filename().string());
  EXPECT_EQ(noms, std::vector<std::string>{"maj.json"});
}

// A local TLS server (openssl s_server serving files) with its own certificate.
struct ServeurTls {
  Dossier d;
  pid_t pid = -1;
  int port = 0;
  std::string ca;
  ServeurTls() {
    ca = (d.p / "ca.pem").string();
    const std::string cle = (d.p / "cle.pem").string();
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
                            "-addext subjectAltName=DNS:localhost -keyout '" + cle + "' -out '" + ca + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return;
    fs::create_directories(d.p / "ulma");
    std::ofstream(d.p / "ulma" / "version.json") << R"({"version":"1.6.0"})";
    port = 20000 + ::getpid() % 20000;
    pid = ::fork();
    if (pid == 0) {
      ::chdir(d.p.c_str());
      const std::string p = std::to_string(port);
      ::execlp("openssl", "openssl", "s_server", "-quiet", "-accept", p.c_str(), "-cert", ca.c_str(), "-key",
               cle.c_str(), "-WWW", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~ServeurTls() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

TEST(HttpsCurl, CertificatVerifie) {
  ServeurTls s;
  if (s.pid <= 0) GTEST_SKIP() << "openssl could not make the test server";
  const std::string a = "https://localhost:" + std::to_string(s.port) + "/ulma/version.json";
  std::optional<std::string> corps;
  for (int k = 0; k < 100 && !corps; ++k) {  // the server's start: it listens within a few tries
    corps = https_get(a, s.ca, 5);
    if (!corps) ::usleep(50000);
  }
  ASSERT_TRUE(corps);
  EXPECT_NE(corps->find("1.6.0"), std::string::npos);
  // Without the test's authority the certificate is refused; so is another host name.
  EXPECT_FALSE(https_get(a, "", 5));
  EXPECT_FALSE(https_get("https://127.0.0.1:" + std::to_string(s.port) + "/ulma/version.json", s.ca, 5));
  // Plain HTTP is never used.
  EXPECT_FALSE(https_get("http://localhost:" + std::to_string(s.port) + "/ulma/version.json", s.ca, 5));
}

TEST(Retour, AdresseEtPosteSansServeur) {
  ::setenv("ULMA_RETOUR_HOTE", "https://localhost:9/", 1);
  EXPECT_EQ(adresse_retour(), "https://localhost:9/retour");
  ::unsetenv("ULMA_RETOUR_HOTE");
  EXPECT_EQ(adresse_retour(), "https://www.brisvanestudios.com/retour");
  // No answer is an error with the transport's text, never a status the page would read as the service's.
  for (const char* a : {"https://localhost:9/retour", "http://localhost:9/retour"}) {
    SCOPED_TRACE(a);
    const auto r = https_post_json(a, R"({"v":1})", "", 5);
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.erreur().message.empty());
  }
}

}  // namespace telecommande_mise_a_jour_test
}  // namespace
}  // namespace ulma
