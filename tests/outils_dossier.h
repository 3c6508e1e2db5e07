// A fresh folder under /tmp for one test, removed with everything in it at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace ulma::essais {

struct Temporaire {
  std::filesystem::path racine;
  explicit Temporaire(const std::string& prefixe = "ulma") {
    std::string modele = "/tmp/" + prefixe + "-XXXXXX";
    racine = ::mkdtemp(modele.data());
  }
  ~Temporaire() {
    std::error_code ec;
    std::filesystem::remove_all(racine, ec);
  }
  Temporaire(const Temporaire&) = delete;
  Temporaire& operator=(const Temporaire&) = delete;
  std::filesystem::path operator/(const std::string& s) const { return racine / s; }
};

}  // namespace ulma::essais
