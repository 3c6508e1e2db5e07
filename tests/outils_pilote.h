// Helpers of the engine tests that run real processes: the test driver as a child
// process (one request line in, one reply line out) and a recorder of the null sink.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

extern char** environ;

namespace ulma::essais {

class Pilote {
 public:
  using Json = nlohmann::json;

  // `environnement_en_plus`: "NOM=valeur" entries that override the test's environment.
  explicit Pilote(const std::vector<std::string>& environnement_en_plus = {}) {
    std::vector<std::string> env = environnement_en_plus;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string v = *e;
      bool remplace = false;
      for (const auto& x : environnement_en_plus) remplace |= v.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
      if (!remplace) env.push_back(v);
    }
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    int entree[2], sortie[2];
    EXPECT_EQ(pipe(entree), 0);
    EXPECT_EQ(pipe(sortie), 0);
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    posix_spawn_file_actions_adddup2(&a, entree[0], 0);
    posix_spawn_file_actions_adddup2(&a, sortie[1], 1);
    posix_spawn_file_actions_addclose(&a, entree[1]);
    posix_spawn_file_actions_addclose(&a, sortie[0]);
    char* argv[] = {const_cast<char*>(ULMA_PILOTE), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, ULMA_PILOTE, &a, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&a);
    close(entree[0]);
    close(sortie[1]);
    vers_ = fdopen(entree[1], "w");
    depuis_ = fdopen(sortie[0], "r");
  }
  ~Pilote() {
    if (vers_ != nullptr) fclose(vers_);
    fclose(depuis_);
    int s = 0;
    if (pid_ != 0) waitpid(pid_, &s, 0);
  }
  Pilote(const Pilote&) = delete;
  Pilote& operator=(const Pilote&) = delete;

  Json appeler(const std::string& commande, const Json& arguments = Json::object()) {
    const std::string ligne = Json{{"commande", commande}, {"arguments", arguments}}.dump() + "\n";
    fputs(ligne.c_str(), vers_);
    fflush(vers_);
    std::string r;
    for (int c; (c = fgetc(depuis_)) != EOF && c != '\n';) r.push_back(static_cast<char>(c));
    return r.empty() ? Json() : Json::parse(r);
  }
  // A request whose body is raw bytes, given in base64.
  Json appeler_octets(const std::string& commande, const std::string& base64) {
    fputs((Json{{"commande", commande}, {"corps", base64}}.dump() + "\n").c_str(), vers_);
    fflush(vers_);
    std::string r;
    for (int c; (c = fgetc(depuis_)) != EOF && c != '\n';) r.push_back(static_cast<char>(c));
    return r.empty() ? Json() : Json::parse(r);
  }
  Json etat() { return appeler("moteur_etat")["ok"]; }
  // From now on the driver is killed by SIGXFSZ when it writes a file past `octets`: a
  // writer stopped midway, at a place the test chooses.
  void limiter_taille_fichiers(rlim_t octets) {
    const struct rlimit l{octets, octets};
    EXPECT_EQ(prlimit(pid_, RLIMIT_FSIZE, &l, nullptr), 0);
  }
  // The driver's end: the signal that killed it, 0 when it exited.
  int signal_de_fin() {
    fclose(vers_);
    vers_ = nullptr;
    int s = 0;
    waitpid(pid_, &s, 0);
    pid_ = 0;
    return WIFSIGNALED(s) ? WTERMSIG(s) : 0;
  }

 private:
  pid_t pid_ = 0;
  FILE* vers_ = nullptr;
  FILE* depuis_ = nullptr;
};

// Records the default sink's monitor (or ULMA_PULSE_SINK's) as stereo floats at `freq`.
// A 100 ms fragment: a recorder on a loaded machine that wakes late loses nothing.
class Enregistrement {
 public:
  explicit Enregistrement(const std::filesystem::path& fichier, std::uint32_t freq = 44100)
      : fichier_(fichier), freq_(freq) {
    const char* puits = std::getenv("ULMA_PULSE_SINK");
    const std::string moniteur = puits ? std::string(puits) + ".monitor" : "@DEFAULT_MONITOR@";
    const std::string c = "exec parec -d " + moniteur + " --format=float32le --rate=" + std::to_string(freq) +
                          " --channels=2 --latency-msec=100 > '" + fichier.string() + "'";
    char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(c.c_str()), nullptr};
    posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, argv, environ);
    // The null sink runs even while nothing plays: its monitor's first bytes tell that
    // the recorder is connected, so that nothing played from now on is missed.
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::error_code ec;
    while (std::chrono::steady_clock::now() < fin) {
      const auto n = std::filesystem::file_size(fichier_, ec);
      if (!ec && n > 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "parec n'enregistre pas le moniteur " << moniteur;
  }
  // Waits until the last `silence` seconds recorded are silent (what the server still held
  // has played out), at most 20 s. When `son` is given, the sound recorded must also span
  // at least `son` seconds from its first to its last sound: a recorder running behind the
  // sink on a loaded machine may so far have reached only a gap in the middle of the sound
  // (a late engine). False when the sound stays shorter 5 s after the silence came (the
  // server dropped part of it) or when no silence came.
  bool attendre_silence(double silence = 0.3, double son = 0) {
    using Horloge = std::chrono::steady_clock;
    const auto n = static_cast<std::uintmax_t>(silence * freq_) * 2 * sizeof(float);
    const auto images_son = static_cast<std::uintmax_t>(son * freq_);
    const auto fin = Horloge::now() + std::chrono::seconds(20);
    std::optional<Horloge::time_point> muet_depuis;
    std::uintmax_t lu = 0, premier = 0, dernier = 0;  // bytes read; frames of the first and last sound
    bool entendu = false;
    while (Horloge::now() < fin) {
      std::error_code ec;
      const auto taille = std::filesystem::file_size(fichier_, ec) / 8 * 8;
      if (!ec && taille > lu) {
        std::ifstream e(fichier_, std::ios::binary);
        e.seekg(static_cast<std::streamoff>(lu));
        std::vector<float> neuf(static_cast<std::size_t>((taille - lu) / sizeof(float)));
        e.read(reinterpret_cast<char*>(neuf.data()), static_cast<std::streamsize>(neuf.size() * sizeof(float)));
        neuf.resize(static_cast<std::size_t>(e.gcount()) / 8 * 2);
        for (std::size_t k = 0; k < neuf.size(); ++k) {
          if (std::fabs(neuf[k]) < 1e-4f) continue;
          const std::uintmax_t image = lu / 8 + k / 2;
          if (!entendu) premier = image;
          entendu = true;
          dernier = image;
        }
        lu += neuf.size() * sizeof(float);
      }
      const bool muet = lu >= n && (!entendu || (lu / 8 - 1 - dernier) * 8 >= n);
      if (muet && (images_son == 0 || (entendu && dernier - premier >= images_son))) return true;
      if (!muet) muet_depuis.reset();
      else if (!muet_depuis) muet_depuis = Horloge::now();
      else if (Horloge::now() - *muet_depuis > std::chrono::seconds(5)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!muet_depuis) ADD_FAILURE() << "le moniteur ne redevient pas silencieux";
    return false;
  }
  std::vector<float> arreter() {
    kill(pid_, SIGTERM);
    int s = 0;
    waitpid(pid_, &s, 0);
    std::ifstream e(fichier_, std::ios::binary);
    std::vector<float> v;
    float x;
    while (e.read(reinterpret_cast<char*>(&x), sizeof x)) v.push_back(x);
    return v;
  }

 private:
  std::filesystem::path fichier_;
  std::uint32_t freq_;
  pid_t pid_ = 0;
};

}  // namespace ulma::essais
