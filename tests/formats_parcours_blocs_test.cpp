// The chunk walk shared by the readers of RIFF, IFF and CAF headers: each family's sizes
// and padding, a size beyond the end, the chunk limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/parcours_blocs.h"
#include "outils_formats.h"

namespace {
namespace formats_parcours_blocs_test {

using namespace ulma;
using ulma::essais::Octets;

// The defaulted comparison covers each field, so an expected chunk must match in offset, declared
// size and bytes present. The flag defaults to false, so the expected lists spell it out only for
// a chunk of unknown size.
struct Vu {
  std::string id;
  std::uint64_t position, declare, present;
  bool jusqu_a_la_fin = false;
  bool operator==(const Vu&) const = default;
};

// Walks `octets` from `debut` through a callback standing in for a file, and collects chunks until
// `suivant()` gives none.
std::vector<Vu> parcourir(FamilleBlocs famille, const std::string& octets, std::uint64_t debut, int max,
                          bool* limite = nullptr) {
  ParcoursBlocs w(famille, debut, octets.size(), [&](std::uint64_t p, std::uint8_t* t, std::size_t n) {
    // Past the end the callback reads nothing; without this test the unsigned subtraction below
    // would wrap.
    if (p >= octets.size()) return std::size_t{0};
    const std::size_t k = std::min<std::size_t>(n, octets.size() - p);
    std::memcpy(t, octets.data() + p, k);
    return k;
  }, max);
  std::vector<Vu> vus;
  while (auto b = w.suivant()) {
    vus.push_back({std::string(reinterpret_cast<const char*>(b->id), 4), b->position, b->declare, b->present(),
                   b->jusqu_a_la_fin});
  }
  // Taken after the loop, once the walk has ended.
  if (limite != nullptr) *limite = w.limite();
  return vus;
}

TEST(ParcoursBlocs, ChaqueFamilleSuitSesTaillesEtSonBourrage) {
  Octets riff;
  // 8 header bytes, 3 of data and 1 of padding put "efgh" at 12; the final "ij" is too short for a
  // header and yields no chunk.
  riff.texte("abcd").le(3, 4).texte("xyz").le(0, 1).texte("efgh").le(2, 4).texte("12").texte("ij");
  Octets iff;
  // SSND declares 1000 bytes but only the 5 of "court" are there, so both numbers are checked.
  iff.texte("COMM").be(1, 4).texte("x").le(0, 1).texte("SSND").be(1000, 4).texte("court");
  Octets caf;
  // CAF headers take 12 bytes and "desc" holds 4, so "data" starts at 16. Its all-ones size is
  // reported as the 8 bytes left, with the flag set.
  caf.texte("desc").be(4, 8).texte("1234").texte("data").be(~std::uint64_t{0}, 8).texte("la suite");
  Octets geant;  // the largest positive size: bounded by the end, and the walk ends
  // The 14 bytes present are "ab" plus the 12 of the "desc" header, which counts as data here.
  geant.texte("data").be(0x7FFFFFFFFFFFFFFFull, 8).texte("ab").texte("desc").be(0, 8);
  Octets riff_mal;  // a chunk after 0xFFFFFFF9 bytes of a 4 GiB chunk, read from a short file
  riff_mal.texte("LIST").le(0xFFFFFFFFu, 4).texte("abc");
  const struct {
    const char* nom;
    FamilleBlocs famille;
    std::string octets;
    std::vector<Vu> attendus;
  } cas[] = {
      {"riff", FamilleBlocs::Riff, riff.o, {{"abcd", 0, 3, 3}, {"efgh", 12, 2, 2}}},
      {"iff", FamilleBlocs::Iff, iff.o, {{"COMM", 0, 1, 1}, {"SSND", 10, 1000, 5}}},
      {"caf", FamilleBlocs::Caf, caf.o, {{"desc", 0, 4, 4}, {"data", 16, 8, 8, true}}},
      {"caf geant", FamilleBlocs::Caf, geant.o, {{"data", 0, 0x7FFFFFFFFFFFFFFFull, 14}}},
      {"riff 4 Gio", FamilleBlocs::Riff, riff_mal.o, {{"LIST", 0, 0xFFFFFFFFu, 3}}},
      {"vide", FamilleBlocs::Riff, "abcd", {}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    EXPECT_EQ(parcourir(c.famille, c.octets, 0, kBlocsParcourusMax), c.attendus);
  }
}

TEST(ParcoursBlocs, LaLimiteArreteLaMarcheEtSeDit) {
  Octets o;
  // Empty chunks, 8 bytes each.
  for (int i = 0; i < 5; ++i) o.texte("JUNK").le(0, 4);
  bool limite = false;
  EXPECT_EQ(parcourir(FamilleBlocs::Riff, o.o, 0, 4, &limite).size(), 4u);
  EXPECT_TRUE(limite);
  // Exactly as many chunks as allowed: the limit is not reported when nothing is left to walk.
  EXPECT_EQ(parcourir(FamilleBlocs::Riff, o.o, 0, 5, &limite).size(), 5u);
  EXPECT_FALSE(limite);
}

}  // namespace formats_parcours_blocs_test
}  // namespace
