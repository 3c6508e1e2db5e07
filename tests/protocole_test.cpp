// The local-file decision: who may ask (token, Host, Origin), which path a target names,
// which files are served, the byte ranges and the headers of every answer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "coquille/protocole.h"

namespace ulma {
namespace {
namespace protocole_test {

namespace fs = std::filesystem;

// Checks servir_fichier_protocole, which turns a request and the settings into a status, headers
// and an open descriptor with a start and a length, then the smaller functions for
// percent-decoding, media types and ranges. The fixture writes a set of files once into a
// temporary folder, and the tests only read them. Its helpers build requests that carry the right
// token and Host, so each table changes one thing at a time. Header lists are compared whole and
// in order, and bodies are read back through the descriptor at the announced offsets.
constexpr std::uint64_t kTaille = 10000000;
// The token is the first segment of a valid target, and the second value is the exact Host
// expected, port included.
const ReglagesProtocole kReglages{"0123456789abcdef0123456789abcdef", "127.0.0.1:5555"};

// The byte at offset i of the big fixture: a pattern that shows any offset error.
char octet(std::uint64_t i) { return static_cast<char>((i * 7 + i / 251) & 0xFF); }

class Protocole : public ::testing::Test {
 protected:
  // Runs once for the whole suite, which spares writing ten million bytes per test. No test may
  // change these files, as the others share them.
  static void SetUpTestSuite() {
    char modele[] = "/tmp/ulma-protocole-XXXXXX";
    racine = ::mkdtemp(modele);
    std::string contenu(kTaille, '\0');
    // The division by 251 breaks the 256-byte period of i * 7: octet(0) is 0 but octet(256) is 1,
    // so a body shifted by 256 bytes does not match.
    for (std::uint64_t i = 0; i < kTaille; ++i) contenu[i] = octet(i);
    ecrire(racine / "grand.wav", contenu);
    ecrire(racine / "vide.flac", "");
    ecrire(racine / "notes.txt", "pas de l'audio");
    ecrire(racine / "A.wav", "AAAA");
    ecrire(racine / "a?b.wav", "question");
    ecrire(racine / "a+b.wav", "plus");
    ecrire(racine / "x%zz.mp3", "zz");
    ecrire(racine / "Café.ogg", "cafe");
    // A folder whose name passes the extension check, to show that it gets 404 like an absent file
    // and not 403.
    fs::create_directory(racine / "dossier.wav");
  }
  static void TearDownTestSuite() { fs::remove_all(racine); }

  static void ecrire(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

  static RequeteHttp requete(std::string cible, std::vector<std::pair<std::string, std::string>> entetes = {},
                             std::string methode = "GET") {
    RequeteHttp r;
    r.methode = std::move(methode);
    r.cible = std::move(cible);
    // The valid Host goes in first, and the first one decides, so a Host given in entetes would
    // have no effect. Tests of a bad Host build their request by hand.
    r.entetes.emplace_back("Host", kReglages.hote);
    for (auto& e : entetes) r.entetes.push_back(std::move(e));
    return r;
  }
  // The path is absolute and brings its own "/" after the token. Nothing is percent-encoded, so
  // this suits only names without "?" or a valid "%" escape.
  static std::string cible(const fs::path& p) { return "/" + kReglages.jeton + p.string(); }
  static RequeteHttp plage(const std::string& valeur) { return requete(cible(racine / "grand.wav"), {{"Range", valeur}}); }

  // The body a response announces, read from its file.
  static std::string corps(const ReponseHttp& r) {
    if (r.fd < 0) return {};
    std::string s(r.longueur, '\0');
    std::size_t lu = 0;
    while (lu < s.size()) {
      const ssize_t n = ::pread(r.fd, s.data() + lu, s.size() - lu, static_cast<off_t>(r.debut + lu));
      if (n <= 0) break;
      lu += static_cast<std::size_t>(n);
    }
    s.resize(lu);
    return s;
  }
  // Compares names exactly, so the checks also fix the letter case of the response headers.
  static std::optional<std::string> entete(const ReponseHttp& r, const std::string& nom) {
    for (const auto& [k, v] : r.entetes) {
      if (k == nom) return v;
    }
    return std::nullopt;
  }
  // Keeps order and duplicates, so comparing this list also proves that no other header was sent.
  static std::vector<std::string> noms(const ReponseHttp& r) {
    std::vector<std::string> n;
    for (const auto& [k, v] : r.entetes) n.push_back(k);
    return n;
  }

  static inline fs::path racine;
};

const std::vector<std::string> kCors = {"Access-Control-Allow-Origin", "Access-Control-Allow-Headers",
                                        "Access-Control-Expose-Headers"};

// fin is the last byte included, as in Content-Range: 100 to 199 is 100 bytes. Both offsets are
// ignored for the other statuses.
struct CasPlage {
  const char* valeur;
  int statut;
  std::uint64_t debut, fin;  // for 206
};

TEST_F(Protocole, PlagesSurUnFichierDeDixMillionsDOctets) {
  const std::uint64_t T = kTaille, W = kFenetreOuverte;
  // The text splits at the first "-". An unusable end counts as absent and gives a window of W
  // bytes: "1-2-3" starts at 1 with the end "2-3". An unusable start, or an end before the start,
  // drops the range and gives 200. A start at or past the size, or a suffix of zero, gives 416.
  // Explicit ends and suffixes are cut to the file but not to the window, so "0-99999999" covers
  // the whole file.
  const CasPlage cas[] = {
      {"bytes=0-", 206, 0, W - 1},
      {"bytes=9999000-", 206, 9999000, T - 1},
      {"bytes=5000000-", 206, 5000000, 5000000 + W - 1},
      {"bytes=100-199", 206, 100, 199},
      {"bytes=0-0", 206, 0, 0},
      {"bytes=9999999-", 206, T - 1, T - 1},
      {"bytes=-500", 206, T - 500, T - 1},
      {"bytes=-20000000", 206, 0, T - 1},
      {"bytes=-18446744073709551615", 206, 0, T - 1},
      {"bytes=0-99, 200-299", 206, 0, 99},
      {"  bytes=0-99 , 200-299  ", 206, 0, 99},
      {"bytes= 100 - 199 ", 206, 100, 199},
      {"bytes=\t100-199", 206, 100, 199},
      {"bytes=+100-+199", 206, 100, 199},
      {"bytes=100-abc", 206, 100, 100 + W - 1},
      {"bytes=100-", 206, 100, 100 + W - 1},
      {"bytes=100--5", 206, 100, 100 + W - 1},
      {"bytes=1-2-3", 206, 1, 1 + W - 1},
      {"bytes=0-18446744073709551615", 206, 0, T - 1},
      {"bytes=0-18446744073709551616", 206, 0, W - 1},  // end over 64 bits: unusable, window
      {"bytes=0-99999999", 206, 0, T - 1},
      {"bytes=10000000-", 416, 0, 0},
      {"bytes=18446744073709551615-", 416, 0, 0},
      {"bytes=-0", 416, 0, 0},
      {"bytes=-+0", 416, 0, 0},
      {"bytes=500-100", 200, 0, 0},
      {"bytes=abc-", 200, 0, 0},
      {"bytes=-", 200, 0, 0},
      {"bytes=5", 200, 0, 0},
      {"bytes=-abc", 200, 0, 0},
      {"bytes=--5", 200, 0, 0},
      {"bytes=+-5", 200, 0, 0},
      {"bytes=++5-", 200, 0, 0},
      {"bytes=-5-", 200, 0, 0},
      {"bytes=18446744073709551616-", 200, 0, 0},
      {"bytes=0x10-", 200, 0, 0},
      {"items=0-10", 200, 0, 0},
      {"Bytes=0-99", 200, 0, 0},
      {"bytes =0-99", 200, 0, 0},
      {"bytes=0-99\x01", 200, 0, 0},   // not visible ASCII
      {"bytes=0-99\xc3\xa9", 200, 0, 0},
      {"", 200, 0, 0},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.valeur);
    const ReponseHttp r = servir_fichier_protocole(plage(c.valeur), kReglages);
    ASSERT_EQ(r.statut, c.statut);
    if (c.statut == 206) {
      std::vector<std::string> attendus = kCors;
      attendus.insert(attendus.end(), {"Content-Type", "Accept-Ranges", "Content-Range"});
      EXPECT_EQ(noms(r), attendus);
      EXPECT_EQ(entete(r, "Content-Range"),
                "bytes " + std::to_string(c.debut) + "-" + std::to_string(c.fin) + "/10000000");
      EXPECT_EQ(r.debut, c.debut);
      ASSERT_EQ(r.longueur, c.fin - c.debut + 1);
      const std::string b = corps(r);
      // Must hold before the indexing below, which would otherwise read past the end of a short
      // body.
      ASSERT_EQ(b.size(), r.longueur);
      // First, middle and last byte; for a one-byte range all three are offset 0.
      for (std::uint64_t i : {std::uint64_t{0}, r.longueur / 2, r.longueur - 1}) {
        ASSERT_EQ(b[i], octet(c.debut + i)) << "offset " << c.debut + i;
      }
    } else if (c.statut == 416) {
      // A 416 names the size but no type and does not advertise ranges, as there is no body to
      // describe.
      EXPECT_EQ(noms(r), (std::vector<std::string>{kCors[0], kCors[1], kCors[2], "Content-Range"}));
      EXPECT_EQ(entete(r, "Content-Range"), "bytes */10000000");
      EXPECT_EQ(r.fd, -1);
    } else {
      // A range that cannot be used is ignored: the answer is the same as without the header, with
      // the whole file and no Content-Range.
      std::vector<std::string> attendus = kCors;
      attendus.insert(attendus.end(), {"Content-Type", "Accept-Ranges"});
      EXPECT_EQ(noms(r), attendus);
      EXPECT_EQ(r.debut, 0u);
      EXPECT_EQ(r.longueur, kTaille);
    }
  }
}

TEST_F(Protocole, SansRangeLeFichierEntierEtLaPremiereRangeSeuleCompte) {
  const ReponseHttp entier = servir_fichier_protocole(requete(cible(racine / "grand.wav")), kReglages);
  EXPECT_EQ(entier.statut, 200);
  EXPECT_EQ(entier.longueur, kTaille);
  EXPECT_EQ(entete(entier, "Content-Type"), "audio/wav");
  EXPECT_EQ(entete(entier, "Accept-Ranges"), "bytes");
  EXPECT_EQ(entete(entier, "Content-Range"), std::nullopt);

  // The header's name in any case; of two Range headers the first one.
  const ReponseHttp deux = servir_fichier_protocole(
      requete(cible(racine / "grand.wav"), {{"range", "bytes=10-19"}, {"Range", "bytes=0-0"}}), kReglages);
  // The lower-case header comes first and wins: 10-19 and not 0-0.
  EXPECT_EQ(deux.statut, 206);
  EXPECT_EQ(entete(deux, "Content-Range"), "bytes 10-19/10000000");
}

TEST_F(Protocole, LesEntetesCrossOrigineSontCeuxDeLaPageSeule) {
  const ReponseHttp r = servir_fichier_protocole(requete(cible(racine / "grand.wav")), kReglages);
  // Guards the three indexed reads below.
  ASSERT_GE(r.entetes.size(), 3u);
  EXPECT_EQ(r.entetes[0], (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", "ulma://localhost"}));
  EXPECT_EQ(r.entetes[1], (std::pair<std::string, std::string>{"Access-Control-Allow-Headers", "*"}));
  EXPECT_EQ(r.entetes[2], (std::pair<std::string, std::string>{"Access-Control-Expose-Headers",
                                                               "Content-Range, Content-Length, Accept-Ranges"}));
  for (const auto& [k, v] : r.entetes) {
    EXPECT_NE(k, "Content-Length") << "the server sets the length";
    EXPECT_NE(k, "Cache-Control");
  }
}

TEST_F(Protocole, FichierVide) {
  const ReponseHttp sans = servir_fichier_protocole(requete(cible(racine / "vide.flac")), kReglages);
  EXPECT_EQ(sans.statut, 200);
  EXPECT_EQ(sans.longueur, 0u);
  EXPECT_EQ(entete(sans, "Content-Type"), "audio/flac");
  // With no bytes in the file, no well-formed range can be met, hence 416. "bytes=-" is malformed,
  // so it is ignored and the empty file is served with 200.
  const CasPlage cas[] = {{"bytes=0-", 416, 0, 0}, {"bytes=-1", 416, 0, 0}, {"bytes=-0", 416, 0, 0},
                          {"bytes=-", 200, 0, 0}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.valeur);
    const ReponseHttp r =
        servir_fichier_protocole(requete(cible(racine / "vide.flac"), {{"Range", c.valeur}}), kReglages);
    EXPECT_EQ(r.statut, c.statut);
    if (c.statut == 416) EXPECT_EQ(entete(r, "Content-Range"), "bytes */0");
  }
}

TEST_F(Protocole, CheminsDesCibles) {
  const std::string j = "/" + kReglages.jeton;
  const std::string d = racine.string();
  std::string encode;  // the whole path percent-encoded, as the bridge may send it
  // Only "/" needs encoding here, since the rest of the path is letters, digits, "-" and ".". The
  // target then has a single literal "/" after the token.
  for (char c : (racine / "grand.wav").string()) {
    if (c == '/') {
      encode += "%2F";
    } else {
      encode.push_back(c);
    }
  }
  struct Cas {
    std::string cible;
    int statut;
    // Left empty where the content is not compared, as for the big file.
    std::string contenu;  // the first bytes, for a served small file
  };
  // The query is cut before percent-decoding, so "%3F" can stand for a "?" in a name while a
  // literal one ends the path. "a?b.wav" thus asks for "a", which has no audio extension and gets
  // 403. The extension is checked before the file is looked up: notes.txt exists and gets 403,
  // absent.flac gets 404. An invalid escape stays as written, and "+" is not a space.
  const Cas cas[] = {
      {j + d + "/grand.wav", 200, ""},
      {j + "/" + encode, 200, ""},
      {j + "////" + d.substr(1) + "/grand.wav", 200, ""},  // every leading "/" goes
      {j + d + "/grand.wav?x=1", 200, ""},
      {j + d + "/grand.wav?", 200, ""},
      {j + d + "/%41.wav", 200, "AAAA"},
      {j + d + "/a%3Fb.wav", 200, "question"},
      {j + d + "/a%3fb.wav?x=%3F", 200, "question"},
      {j + d + "/a+b.wav", 200, "plus"},
      {j + d + "/x%zz.mp3", 200, "zz"},
      {j + d + "/Caf%C3%A9.ogg", 200, "cafe"},
      {j + d + "/caf%C3%A9.ogg", 404, ""},  // names are compared exactly
      {j + d + "/a?b.wav", 403, ""},        // the query starts at the first "?": "a"
      {j + d + "/notes.txt", 403, ""},
      {j + d + "/notes.txt?.wav", 403, ""},
      {j + d + "/notes.txt%00.wav", 403, ""},
      {j + d + "/absent.flac", 404, ""},
      {j + d + "/dossier.wav", 404, ""},
      {j + d + "/dossier.wav/", 403, ""},
      {j + d + "/../" + racine.filename().string() + "/A.wav", 200, "AAAA"},
      {j + "/", 403, ""},
      {j, 403, ""},
      {"/", 403, ""},
      {"", 403, ""},
      {d + "/grand.wav", 403, ""},                                    // no token
      {"/0123456789abcdef0123456789abcdeF" + d + "/A.wav", 403, ""},  // case matters
      {"/0123456789abcdef0123456789abcde" + d + "/A.wav", 403, ""},
      {j + "0" + d + "/A.wav", 403, ""},
      {"/x" + j + d + "/A.wav", 403, ""},
      {"http://127.0.0.1:5555" + j + d + "/A.wav", 403, ""},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.cible);
    const ReponseHttp r = servir_fichier_protocole(requete(c.cible), kReglages);
    EXPECT_EQ(r.statut, c.statut);
    // A refusal carries no descriptor and only the cross-origin headers, so the page can still
    // read the status.
    if (c.statut != 200) {
      EXPECT_EQ(r.fd, -1);
      EXPECT_EQ(noms(r), kCors);
    } else if (!c.contenu.empty()) {
      EXPECT_EQ(corps(r), c.contenu);
    }
  }
}

TEST_F(Protocole, QuiPeutDemander) {
  const std::string c = cible(racine / "A.wav");
  struct Cas {
    std::vector<std::pair<std::string, std::string>> entetes;
    int statut;
  };
  // Builds the request without the helper, which would put the valid Host in front of the one
  // under test.
  auto sans_hote = [&](std::vector<std::pair<std::string, std::string>> e) {
    RequeteHttp r;
    r.methode = "GET";
    r.cible = c;
    r.entetes = std::move(e);
    return servir_fichier_protocole(r, kReglages).statut;
  };
  EXPECT_EQ(sans_hote({}), 403);
  EXPECT_EQ(sans_hote({{"Host", "127.0.0.1:5556"}}), 403);
  EXPECT_EQ(sans_hote({{"Host", "localhost:5555"}}), 403);
  EXPECT_EQ(sans_hote({{"Host", "evil.example"}}), 403);
  EXPECT_EQ(sans_hote({{"Host", "127.0.0.1:5555"}}), 200);
  // The header's name matches in any case, but its value must be the exact address and port:
  // "localhost:5555" is refused above.
  EXPECT_EQ(sans_hote({{"host", "127.0.0.1:5555"}}), 200);
  // The first Host header decides.
  EXPECT_EQ(sans_hote({{"Host", "evil.example"}, {"Host", "127.0.0.1:5555"}}), 403);

  EXPECT_EQ(servir_fichier_protocole(requete(c, {{"Origin", "ulma://localhost"}}), kReglages).statut, 200);
  // Origin may be absent, but once present it must match exactly. The empty string counts as
  // present and is refused, as are a longer host and another letter case.
  for (const char* o : {"null", "http://127.0.0.1:5555", "ulma://localhost.evil", "ULMA://localhost", ""}) {
    SCOPED_TRACE(o);
    EXPECT_EQ(servir_fichier_protocole(requete(c, {{"Origin", o}}), kReglages).statut, 403);
  }
  // A settings without token serves nothing.
  ReglagesProtocole sans_jeton{"", kReglages.hote};
  // The target starts with "//", so its token segment is empty and equals the empty token of the
  // settings. A plain comparison would accept it; an empty token has to be refused on its own.
  EXPECT_EQ(servir_fichier_protocole(requete("//" + (racine / "A.wav").string().substr(1)), sans_jeton).statut, 403);
}

TEST_F(Protocole, OptionsRepondAussitot) {
  // An absent file, a refused type and a target without token all get 204, so the answer does not
  // depend on the target and tells nothing about the files.
  for (const std::string& c : {cible(racine / "absent.flac"), cible(racine / "notes.txt"), std::string("/")}) {
    SCOPED_TRACE(c);
    const ReponseHttp r = servir_fichier_protocole(requete(c, {{"Origin", "ulma://localhost"}}, "OPTIONS"), kReglages);
    EXPECT_EQ(r.statut, 204);
    EXPECT_EQ(noms(r), kCors);
    EXPECT_EQ(r.fd, -1);
  }
  // Other methods are served like GET.
  const ReponseHttp post = servir_fichier_protocole(requete(cible(racine / "A.wav"), {}, "POST"), kReglages);
  EXPECT_EQ(post.statut, 200);
  EXPECT_EQ(corps(post), "AAAA");
}

TEST(ProtocoleFonctions, DecoderPourcent) {
  // Decoding is a single pass that resumes right after a "%" it could not use: "%%41" keeps the
  // first "%" and decodes "%41", giving "%A". The zero byte needs the length constructor, as a
  // literal would end at it and give an empty string.
  const std::pair<const char*, std::string> cas[] = {
      {"%41", "A"},          {"%4", "%4"},       {"a%4", "a%4"},   {"%", "%"},         {"%%41", "%A"},
      {"%zz", "%zz"},        {"%4g", "%4g"},     {"a+b", "a+b"},   {"%2B", "+"},       {"%2f%2F", "//"},
      {"%c3%A9", "\xc3\xa9"}, {"%ff", "\xff"},   {"%00", std::string(1, '\0')}, {"", ""}, {"%%%", "%%%"},
  };
  for (const auto& [entree, attendu] : cas) {
    SCOPED_TRACE(entree);
    EXPECT_EQ(decoder_pourcent(entree), attendu);
  }
}

TEST(ProtocoleFonctions, TypeMime) {
  // The extension is what follows the last dot of the last path component, in any case. A dot in a
  // folder name does not count, nor does a leading one: ".flac" is a name without extension.
  const std::pair<const char*, const char*> cas[] = {
      {"/a/b.mp3", "audio/mpeg"},      {"/a/b.MP3", "audio/mpeg"},   {"b.wav", "audio/wav"},
      {"b.Flac", "audio/flac"},        {"b.ogg", "audio/ogg"},       {"b.oga", "audio/ogg"},
      {"b.opus", "audio/ogg"},         {"b.m4a", "audio/mp4"},       {"b.mp4", "audio/mp4"},
      {"b.aac", "audio/mp4"},          {"b.aif", "audio/aiff"},      {"b.AIFF", "audio/aiff"},
      {"b.webm", "audio/webm"},        {"b.mid", "application/octet-stream"},
      {"b.wma", "application/octet-stream"}, {"b", "application/octet-stream"},
      {"/x.wav/b", "application/octet-stream"}, {".flac", "application/octet-stream"},
      {"b.tar.flac", "audio/flac"},    {"b.fl\xff", "application/octet-stream"},
  };
  for (const auto& [chemin, type] : cas) {
    SCOPED_TRACE(chemin);
    EXPECT_EQ(type_mime_audio(chemin), type);
  }
}

TEST(ProtocoleFonctions, PlageSansEnteteOuSurFichierVide) {
  // No header means the whole file, even though an open range on an empty one cannot be met.
  EXPECT_EQ(analyser_plage(std::nullopt, 100).genre, Plage::Genre::Entier);
  EXPECT_EQ(analyser_plage("bytes=0-", 0).genre, Plage::Genre::Insatisfiable);
  EXPECT_EQ(analyser_plage("bytes=-5", 0).genre, Plage::Genre::Insatisfiable);
  const Plage p = analyser_plage("bytes=-5", 3);
  EXPECT_EQ(p.genre, Plage::Genre::Partiel);
  // A suffix longer than the file is cut to it: the last 5 bytes of 3 are bytes 0 to 2.
  EXPECT_EQ(p.debut, 0u);
  EXPECT_EQ(p.fin, 2u);
  // The window near the top of the 64-bit range does not wrap.
  const Plage haut = analyser_plage("bytes=18446744073709551000-", UINT64_MAX);
  EXPECT_EQ(haut.genre, Plage::Genre::Partiel);
  // The start is 615 below UINT64_MAX, so adding a whole window would wrap to a small number. The
  // end must stop at the last byte, size - 1.
  EXPECT_EQ(haut.fin, UINT64_MAX - 1);
  EXPECT_GE(haut.fin, haut.debut);
}

}  // namespace protocole_test
}  // namespace
}  // namespace ulma
