// Tests' helpers around outside tools (ffmpeg, ffprobe, mediainfo) and fixture folders.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace ulma::essai {

// Standard output of a shell command; empty when it cannot be started.
inline std::string sortie_de(const std::string& commande) {
  std::string s;
  if (std::FILE* p = ::popen(commande.c_str(), "r")) {
    char b[4096];
    for (std::size_t n; (n = std::fread(b, 1, sizeof b, p)) > 0;) s.append(b, n);
    ::pclose(p);
  }
  return s;
}

// The test's own folder under the build's fixtures, made on first use.
inline std::filesystem::path dossier_fixtures(const std::string& nom) {
  std::filesystem::path p = std::filesystem::path(ULMA_DOSSIER_FIXTURES) / nom;
  std::filesystem::create_directories(p);
  return p;
}

}  // namespace ulma::essai
