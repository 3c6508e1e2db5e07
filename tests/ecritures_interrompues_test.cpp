// Every writer of a new audio file killed midway (the test driver passing its file size
// limit): no file of the final name is left, and the same work done again completes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "outils_maison.h"
#include "outils_pilote.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using ulma::essais::g_maison;

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new ulma::essais::Maison("ulma-interrompues"));

// The names of `d` a user sees (hidden ones left out).
std::vector<std::string> visibles(const fs::path& d) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(d)) {
    const std::string n = e.path().filename().string();
    if (n[0] != '.') v.push_back(n);
  }
  std::sort(v.begin(), v.end());
  return v;
}

// Sixty seconds of 48 kHz stereo 24-bit noise: 17 MB, so that every writer passes 1 MB.
fs::path source_longue() {
  const fs::path p = g_maison / "source" / "longue.wav";
  if (!fs::exists(p)) {
    fs::create_directories(p.parent_path());
    const std::string c = "sox -n -r 48000 -c 2 -b 24 '" + p.string() + "' synth 60 whitenoise vol 0.5 >/dev/null 2>&1";
    EXPECT_EQ(std::system(c.c_str()), 0);
  }
  return p;
}

struct Cas {
  const char* nom;
  // The command and its arguments for a source and a target folder.
  std::function<std::pair<std::string, Json>(const fs::path& source, const fs::path& dossier)> demande;
  // Where the file goes: the target folder, or (trim) the source's own folder.
  bool pres_de_la_source = false;
};

}  // namespace

TEST(EcrituresInterrompues, AucunFichierAMoitieEcritSousSonNom) {
  const Json options{{"freq", 48000}, {"bits", 24}, {"mono", false}, {"vitesse", 1.0}};
  const std::vector<Cas> cas = {
      {"copie",
       [](const fs::path& s, const fs::path& d) {
         return std::pair{std::string("fichiers_transferer"),
                          Json{{"sources", {s.string()}}, {"dossier", d.string()}, {"conflit", "ignorer"},
                               {"deplacer", false}}};
       }},
      {"conversion",
       [&](const fs::path& s, const fs::path& d) {
         return std::pair{std::string("fichiers_transferer"),
                          Json{{"sources", {s.string()}}, {"dossier", d.string()}, {"conflit", "ignorer"},
                               {"deplacer", false}, {"wav", options}}};
       }},
      {"extrait",
       [&](const fs::path& s, const fs::path& d) {
         return std::pair{std::string("extraction_extraire"), Json{{"chemin", s.string()}, {"debut", 0.0}, {"fin", 60.0},
                                                                   {"options", options}, {"vers", d.string()}}};
       }},
      {"tranches",
       [&](const fs::path& s, const fs::path& d) {
         return std::pair{std::string("extraction_tranches"),
                          Json{{"chemin", s.string()}, {"plages", {{0.0, 30.0}, {30.0, 60.0}}}, {"options", options},
                               {"dossier", false}, {"vers", d.string()}}};
       }},
      {"rognage",
       [](const fs::path& s, const fs::path&) {
         return std::pair{std::string("extraction_rogner"),
                          Json{{"chemin", s.string()}, {"debut", 1.0}, {"fin", 59.0}, {"vers", nullptr}}};
       },
       true},
  };
  const fs::path longue = source_longue();
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const fs::path ici = g_maison / c.nom;
    const fs::path dossier = ici / "cible";
    const fs::path source = ici / "longue.wav";
    fs::create_directories(dossier);
    fs::copy_file(longue, source, fs::copy_options::overwrite_existing);
    const fs::path ecrit = c.pres_de_la_source ? ici : dossier;
    const std::vector<std::string> avant = visibles(ecrit);
    const auto [commande, arguments] = c.demande(source, dossier);
    {
      // The sound server's client keeps its memory in files of 64 MB unless told not to.
      const fs::path conf = g_maison / "client.conf";
      std::ofstream(conf) << "enable-shm = no\nenable-memfd = no\n";
      ulma::essais::Pilote p({"PULSE_CLIENTCONFIG=" + conf.string()});
      p.limiter_taille_fichiers(1 << 20);
      EXPECT_TRUE(p.appeler(commande, arguments).is_null());
      EXPECT_EQ(p.signal_de_fin(), SIGXFSZ);
    }
    EXPECT_EQ(visibles(ecrit), avant);
    // The same work again, with "ignorer" for the transfers: nothing of the killed one
    // stands in its way.
    ulma::essais::Pilote p;
    const Json r = p.appeler(commande, arguments);
    EXPECT_TRUE(r.contains("ok")) << r.dump();
    if (commande == "fichiers_transferer") {
      EXPECT_TRUE(r["ok"]["ignores"].empty()) << r.dump();
      EXPECT_EQ(r["ok"]["faits"].size(), 1u) << r.dump();
      if (!arguments.contains("wav")) EXPECT_EQ(fs::file_size(dossier / "longue.wav"), fs::file_size(longue));
    }
    EXPECT_EQ(visibles(ecrit).size(), avant.size() + (commande == "extraction_tranches" ? 2 : 1));
  }
}
