// A home folder of the test program's own: HOME and the XDG data and configuration
// folders point into a fresh folder under /tmp before any test (and any child process
// such as the test driver) asks for them; removed at the end.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace ulma::essais {

inline std::filesystem::path g_maison;

class Maison : public ::testing::Environment {
 public:
  explicit Maison(std::string prefixe) : prefixe_(std::move(prefixe)) {}
  void SetUp() override {
    std::string modele = "/tmp/" + prefixe_ + "-XXXXXX";
    g_maison = ::mkdtemp(modele.data());
    ::setenv("HOME", g_maison.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_maison / ".local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_maison / ".config").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(g_maison, ec);
  }

 private:
  std::string prefixe_;
};

}  // namespace ulma::essais
