// The request head reader of the loopback servers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "coquille/tete_http.h"

namespace ulma {
namespace {
namespace tete_http_test {

using Champs = std::vector<std::pair<std::string, std::string>>;

struct Cas {
  const char* tete;
  bool lue;
  const char* methode = "";
  const char* cible = "";
  Champs entetes = {};
};

TEST(TeteHttp, LigneDeRequeteEtChamps) {
  const Cas cas[] = {
      {"GET /t/a.wav HTTP/1.1", true, "GET", "/t/a.wav"},
      {"HEAD /t/a%20b.flac?x=1 HTTP/1.0\r\nHost: 127.0.0.1:9\r\nRange:bytes=0-", true, "HEAD", "/t/a%20b.flac?x=1",
       {{"Host", "127.0.0.1:9"}, {"Range", "bytes=0-"}}},
      // Values lose surrounding spaces and tabs only; an empty value is a value.
      {"GET / HTTP/1.1\r\nConnection: \t close \t\r\nX-Vide:\r\nX-Dedans: a  b", true, "GET", "/",
       {{"Connection", "close"}, {"X-Vide", ""}, {"X-Dedans", "a  b"}}},
      // Repeated names are kept in order; a colon in a value stays.
      {"GET / HTTP/1.1\r\nHost: a\r\nhost: b:1", true, "GET", "/", {{"Host", "a"}, {"host", "b:1"}}},
      // The target runs from the first space to the last one.
      {"GET /a b HTTP/1.1", true, "GET", "/a b"},
      {"GET / HTTP/1.", true, "GET", "/"},
      // Refused: no target, one space only, another version, no colon, an empty name,
      // a folded line.
      {"GET", false},
      {"GET HTTP/1.1", false},
      {"GET / HTTP/2", false},
      {"GET / http/1.1", false},
      {"", false},
      {"GET / HTTP/1.1\r\nHost", false},
      {"GET / HTTP/1.1\r\n: x", false},
      {"GET / HTTP/1.1\r\nHost: a\r\n b", false},
      {"GET / HTTP/1.1\r\n", false},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.tete)));
    const auto r = analyser_tete_http(c.tete);
    ASSERT_EQ(r.has_value(), c.lue);
    if (!r) continue;
    EXPECT_EQ(r->methode, c.methode);
    EXPECT_EQ(r->cible, c.cible);
    EXPECT_EQ(r->entetes, c.entetes);
  }
}

TEST(TeteHttp, FinDeTeteEtChampParNom) {
  EXPECT_EQ(fin_tete_http("GET / HTTP/1.1\r\nHost: a\r\n"), std::nullopt);
  EXPECT_EQ(fin_tete_http("GET / HTTP/1.1\r\n\r\nGET"), std::optional<std::size_t>(18));
  EXPECT_EQ(fin_tete_http("\r\n\r\n"), std::optional<std::size_t>(4));
  const auto r = analyser_tete_http("GET / HTTP/1.1\r\nRANGE: bytes=1-\r\nrange: bytes=2-");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->entete("Range"), std::optional<std::string_view>("bytes=1-"));
  EXPECT_EQ(r->entete("Origin"), std::nullopt);
}

}  // namespace tete_http_test
}  // namespace
}  // namespace ulma
