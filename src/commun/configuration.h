// The fixed description of the application the shell runs with: identity, version, the
// one window and its page. Built once at start-up and read-only afterwards.
#pragma once

#include <optional>
#include <string>

namespace ulma {

struct VersionSemantique {
  unsigned majeur = 0;
  unsigned mineur = 0;
  unsigned correctif = 0;
};

// "1.5.3" → {1, 5, 3}; nothing for anything that is not MAJOR.MINOR.PATCH.
std::optional<VersionSemantique> lire_version(const std::string& texte);

struct ConfigurationFenetre {
  std::string label = "main";
  std::string titre = "Ulma";
  std::string page = "Ulma.html";
  int largeur = 1200;  // logical pixels
  int hauteur = 800;
  bool centree = true;
};

struct Configuration {
  std::string identifiant;
  std::optional<std::string> nom;
  std::string version;  // as configured, "1.5.3"
  VersionSemantique version_lue;
  std::string executable = "Ulma";
  std::string paquet = "galvorne";
  ConfigurationFenetre fenetre;
};

// The product's configuration. An invalid version is an internal failure.
Configuration contexte_genere();

inline constexpr const char* kIdentifiant = "com.brisvanestudios.ulma";

// The folder of the application's local data ($XDG_DATA_HOME/com.brisvanestudios.ulma).
// Resolving it creates nothing.
std::string dossier_donnees_locales();
inline constexpr const char* kAncienIdentifiant = "fr.jorv.ulma";
inline constexpr const char* kVersion = "1.5.3";

}  // namespace ulma
