// The test driver end to end: requests written to its standard input, one reply per line
// read back from its standard output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commandes/requete.h"
#include "commun/base64.h"

// Runs the driver as a child process in each test, so the checks cover its real parsing, its exact
// reply text and its exit status. executer_pilote writes the whole input, closes it, collects the
// output until end of file or a deadline, and returns both the lines and the wait status in a
// Session. The tests look at a_temps first, because a driver killed at the deadline leaves partial
// output. The child inherits the test's environment through environ, so a variable set before the
// call reaches it.
extern char** environ;

namespace ulma {
namespace {
namespace pilote_test {

using ::testing::HasSubstr;
using ::testing::StartsWith;

struct Session {
  std::vector<std::string> lignes;  // standard output, line by line
  // Stays -1 when the pipes or the start fail. On Linux WIFEXITED(-1) is false, so such a session
  // cannot pass for a clean exit.
  int statut = -1;                  // as waitpid gives it
  bool a_temps = true;              // finished before the deadline
};

// Runs the driver on `entree` (standard input then closed) and gathers its output.
Session executer_pilote(const std::string& entree) {
  Session s;
  int vers_enfant[2];
  int depuis_enfant[2];
  if (pipe2(vers_enfant, O_CLOEXEC) != 0 || pipe2(depuis_enfant, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe";
    return s;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 lose the close-on-exec flag, while the four original descriptors keep
  // it and close at exec. The driver therefore never holds the write end of its own input, which
  // would hide the end of file from it.
  posix_spawn_file_actions_adddup2(&actions, vers_enfant[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, depuis_enfant[1], STDOUT_FILENO);
  const char* programme = ULMA_PILOTE;
  char* const argv[] = {const_cast<char*>(programme), nullptr};
  pid_t pid = -1;
  const int r = posix_spawn(&pid, programme, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the child's ends: with depuis_enfant[1] still open here, the read loop
  // would never see end of file.
  close(vers_enfant[0]);
  close(depuis_enfant[1]);
  if (r != 0) {
    ADD_FAILURE() << "cannot start " << programme;
    close(vers_enfant[1]);
    close(depuis_enfant[0]);
    return s;
  }
  // If the driver exits early, write then fails and the loop stops, instead of the signal killing
  // the whole test program. The setting stays for the rest of the process.
  signal(SIGPIPE, SIG_IGN);
  // The input is small: the driver answers line by line, so its replies cannot fill the
  // pipe before the whole input is written.
  std::size_t ecrit = 0;
  while (ecrit < entree.size()) {
    const ssize_t n = write(vers_enfant[1], entree.data() + ecrit, entree.size() - ecrit);
    if (n <= 0) break;
    ecrit += static_cast<std::size_t>(n);
  }
  // End of file on its input is what tells the driver that the session is over; it has to come
  // before the wait for its output to end.
  close(vers_enfant[1]);

  std::string sortie;
  const auto echeance = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(echeance - std::chrono::steady_clock::now());
    // The cast drops fractions, so less than a millisecond left counts as expired. This also keeps
    // a negative timeout, which means wait forever, from reaching poll.
    if (reste.count() <= 0) {
      s.a_temps = false;
      kill(pid, SIGKILL);
      break;
    }
    pollfd p{depuis_enfant[0], POLLIN, 0};
    // A timeout or an interrupted call goes back to the top, where the remaining time is computed
    // again and the deadline decides.
    if (poll(&p, 1, static_cast<int>(reste.count())) <= 0) continue;
    char tampon[4096];
    const ssize_t n = read(depuis_enfant[0], tampon, sizeof tampon);
    if (n <= 0) break;
    sortie.append(tampon, static_cast<std::size_t>(n));
  }
  close(depuis_enfant[0]);
  // Also reached after the kill, so that no zombie stays behind; the status then tells of a
  // signal, not an exit.
  waitpid(pid, &s.statut, 0);
  std::size_t debut = 0;
  // Empty lines are kept as empty strings, so a stray blank reply would show up in the
  // comparisons.
  for (std::size_t fin; (fin = sortie.find('\n', debut)) != std::string::npos; debut = fin + 1) {
    s.lignes.push_back(sortie.substr(debut, fin - debut));
  }
  // The mark makes an unfinished last line differ from the expected reply: "a\nb" gives "a" and
  // "b<no line feed>".
  if (debut != sortie.size()) s.lignes.push_back(sortie.substr(debut) + "<no line feed>");
  return s;
}

const std::string kIdentite =
    R"({"ok":{"identifiant":"com.brisvanestudios.ulma","nom":"Ulma","ulma":true}})";

TEST(Pilote, UneSessionDeRequetes) {
  const std::string entree =
      R"({"commande":"ulma_identite"})"
      "\n"
      R"({"commande":"ulma_identite","arguments":{"en_trop":[1,2]}})"
      "\n"
      "\n"  // blank lines get no reply
      R"({"commande":"Ulma_identite","arguments":{}})"
      "\n"
      R"({"commande":"ulma_identite","corps":"AAEC"})"
      "\n"
      R"({"commande":"moteur_volume","corps":"AAEC"})"
      "\n"
      R"({"commande":"moteur_volume","arguments":{"v":0.5}})"
      "\n"
      R"({"commande":"moteur_volume","arguments":{}})"
      "\n"
      R"({"commande":"moteur_volume","arguments":{"v":1e39}})"
      "\n";
  const Session s = executer_pilote(entree);
  ASSERT_TRUE(s.a_temps);
  EXPECT_TRUE(WIFEXITED(s.statut) && WEXITSTATUS(s.statut) == 0) << s.statut;
  // Eight requests give eight replies in order. An argument or a body that the command does not
  // use is ignored, command names are case-sensitive, and 1e39 is a valid double but beyond the
  // range of a float.
  EXPECT_EQ(s.lignes, (std::vector<std::string>{
                          kIdentite,
                          kIdentite,
                          R"({"erreur":"Command Ulma_identite not found"})",
                          kIdentite,
                          R"({"erreur":"invalid args `v` for command `moteur_volume`: command moteur_volume expected )"
                          R"(a value for key v but the IPC call used a bytes payload"})",
                          R"({"ok":null})",
                          R"({"erreur":"invalid args `v` for command `moteur_volume`: command moteur_volume missing )"
                          R"(required key v"})",
                          R"({"erreur":"Volume invalide."})",
                      }));
}

// The driver is no user's program: unless a test names an update server, it asks none,
// and leaves nothing in the data folder.
TEST(Pilote, AucuneVerificationDeMiseAJourSansServeurNomme) {
  char modele[] = "/tmp/ulma-pilote-maj-XXXXXX";
  const std::string maison = ::mkdtemp(modele);
  // The driver's environment for this test only; the variables are put back after it.
  struct Variable {
    const char* nom;
    // Empty when the variable was not set, so the destructor removes it rather than setting it to
    // an empty string. The value is copied because setenv may invalidate what getenv returned.
    std::optional<std::string> avant;
    Variable(const char* n, const char* v) : nom(n) {
      if (const char* a = std::getenv(n)) avant = a;
      if (v != nullptr) ::setenv(n, v, 1); else ::unsetenv(n);
    }
    ~Variable() {
      if (avant) ::setenv(nom, avant->c_str(), 1); else ::unsetenv(nom);
    }
  };
  // These objects must live until executer_pilote returns, as the child takes its environment at
  // the start.
  const Variable home("HOME", maison.c_str());
  const Variable donnees("XDG_DATA_HOME", (maison + "/.local/share").c_str());
  const Variable hote("ULMA_MAJ_HOTE", nullptr);
  const Session s = executer_pilote(R"({"commande":"maj_verifier","arguments":{"version":"1.0.0"}})"
                                    "\n");
  ASSERT_TRUE(s.a_temps);
  ASSERT_EQ(s.lignes.size(), 1u);
  EXPECT_THAT(s.lignes[0], StartsWith(R"({"ok":)"));
  std::vector<std::string> laisses;
  for (const auto& e : std::filesystem::recursive_directory_iterator(maison)) {
    if (e.is_regular_file()) laisses.push_back(e.path().string());
  }
  // Only a path containing maj.json fails the test; other files are allowed.
  EXPECT_THAT(laisses, ::testing::Not(::testing::Contains(HasSubstr("maj.json"))));
  std::filesystem::remove_all(maison);
}

TEST(Pilote, UneReponseBinaireArriveEnBase64) {
  const Session s = executer_pilote(
      R"({"commande":"essai_octets","arguments":{"n":1000}})"
      "\n"
      R"({"commande":"essai_octets","arguments":{"n":0}})"
      "\n"
      R"({"commande":"essai_octets","arguments":{"n":-1}})"
      "\n");
  ASSERT_TRUE(s.a_temps);
  ASSERT_EQ(s.lignes.size(), 3u);
  const Json j = Json::parse(s.lignes[0]);
  ASSERT_TRUE(j.contains("binaire")) << s.lignes[0];
  const auto o = base64_decoder(j["binaire"].get<std::string>());
  ASSERT_TRUE(o.has_value());
  ASSERT_EQ(o->size(), 1000u);
  for (std::size_t i = 0; i < o->size(); ++i) {
    // The pattern wraps at 256: byte 36 is 255 and byte 37 is 262 - 256 = 6, so a lost or shifted
    // byte is seen.
    ASSERT_EQ((*o)[i], static_cast<std::uint8_t>(i * 7 + 3)) << i;
  }
  // No bytes is still a binary reply, with an empty string rather than null.
  EXPECT_EQ(s.lignes[1], R"({"binaire":""})");
  EXPECT_THAT(s.lignes[2], StartsWith(R"({"erreur":"invalid args `n` for command `essai_octets`: )"));
}

TEST(Pilote, UneLigneIllisibleNArretePasLaSession) {
  const Session s = executer_pilote(
      "{pas du json\n"
      R"({"arguments":{}})"
      "\n"
      R"({"commande":3})"
      "\n"
      R"({"commande":"ulma_identite","corps":"pas du base64!"})"
      "\n"
      R"({"commande":"ulma_identite","corps":5})"
      "\n"
      "[]\n"
      R"({"commande":"ulma_identite"})"
      "\n");
  ASSERT_TRUE(s.a_temps);
  EXPECT_TRUE(WIFEXITED(s.statut) && WEXITSTATUS(s.statut) == 0) << s.statut;
  // Must stop the test on a mismatch, since the lines are indexed below. The first six requests
  // are bad in syntax, shape, field type or base64; the seventh is good and proves that the
  // session went on.
  ASSERT_EQ(s.lignes.size(), 7u);
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(s.lignes[i]);
    Json j;
    ASSERT_NO_THROW(j = Json::parse(s.lignes[i]));
    ASSERT_TRUE(j.contains("erreur"));
    EXPECT_THAT(j["erreur"].get<std::string>(), StartsWith("requête illisible"));
  }
  EXPECT_EQ(s.lignes[6], kIdentite);
}

TEST(Pilote, SansEntreeIlSortProprement) {
  const Session s = executer_pilote("");
  ASSERT_TRUE(s.a_temps);
  EXPECT_TRUE(s.lignes.empty());
  EXPECT_TRUE(WIFEXITED(s.statut) && WEXITSTATUS(s.statut) == 0) << s.statut;
}

}  // namespace pilote_test
}  // namespace
}  // namespace ulma
