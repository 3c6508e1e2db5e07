// The metadata service and its cache file: request order, what is cached and what is
// not, validation by size and time, the header, broken and cut lines, the entry limit,
// the rewrites, forgetting, memory-only operation, and the command through the driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "outils_dossier.h"
#include "metadonnees/metadonnees.h"

namespace ulma {
namespace {
namespace metadonnees_cache_test {

namespace fs = std::filesystem;

// A fresh folder under /tmp, removed at the end of the test.
struct Temporaire : essais::Temporaire {
  Temporaire() : essais::Temporaire("ulma-cache") {}
};

// A small valid WAV (silence) whose INFO title is `titre`; same size for same-length titles.
fs::path wav(const fs::path& p, const std::string& titre) {
  const std::string c = "ffmpeg -nostdin -loglevel error -y -f lavfi -i anullsrc=r=8000:cl=mono -t 0.25 -metadata title='" +
                        titre + "' '" + p.string() + "'";
  EXPECT_EQ(std::system(c.c_str()), 0);
  return p;
}

std::vector<std::string> lignes(const fs::path& p) {
  std::vector<std::string> v;
  std::ifstream f(p);
  for (std::string l; std::getline(f, l);) v.push_back(l);
  return v;
}

std::string contenu(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

void remettre_date(const fs::path& p, const struct stat& avant) {
  const struct timespec t[2] = {avant.st_atim, avant.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
}

TEST(Service, OrdreDoublonsEtFichesNonMisesEnCache) {
  Temporaire t;
  const fs::path a = wav(t / "a.wav", "A"), b = wav(t / "b.wav", "B");
  fs::create_directories(t / "dossier.mp3");
  fs::create_symlink(a, t / "lien.wav");
  CacheMetadonnees cache(std::nullopt);
  const auto f = metadonnees(cache, {b.string(), a.string(), b.string(), (t / "x.txt").string(), (t / "absent.mp3").string(),
                                     (t / "dossier.mp3").string(), (t / "lien.wav").string()});
  ASSERT_EQ(f.size(), 7u);
  EXPECT_EQ(f[0].titre, "B");
  EXPECT_EQ(f[1].titre, "A");
  EXPECT_EQ(f[2], f[0]);
  EXPECT_EQ(f[3], fiche_vide((t / "x.txt").string(), "non audio"));
  EXPECT_EQ(f[4].erreur, "introuvable");
  EXPECT_EQ(f[5].erreur, "introuvable");
  EXPECT_EQ(f[6].erreur, "introuvable");
  EXPECT_EQ(cache.taille(), 2u);
  EXPECT_TRUE(metadonnees(cache, {}).empty());
}

TEST(Service, ServiDuCacheTantQueTailleEtDateNeChangentPas) {
  Temporaire t;
  CacheMetadonnees cache((t / "donnees").string());
  const fs::path a = wav(t / "a.wav", "Avant");
  EXPECT_EQ(metadonnees(cache, {a.string()})[0].titre, "Avant");
  struct stat avant;
  ASSERT_EQ(::stat(a.c_str(), &avant), 0);
  // Same size, same time: the file is not read again.
  wav(a, "Apres");
  remettre_date(a, avant);
  EXPECT_EQ(metadonnees(cache, {a.string()})[0].titre, "Avant");
  // A new time: read again, and one more line.
  struct timespec t2[2] = {avant.st_atim, avant.st_mtim};
  t2[1].tv_sec += 10;
  ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), t2, 0), 0);
  EXPECT_EQ(metadonnees(cache, {a.string()})[0].titre, "Apres");
  const auto l = lignes(t / "donnees/metadonnees.jsonl");
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0], R"({"ulma_metadonnees":2})");
  EXPECT_THAT(l[1], ::testing::StartsWith(R"({"t":)"));
  EXPECT_THAT(l[1], ::testing::HasSubstr(R"(,"m":)"));
  EXPECT_THAT(l[1], ::testing::HasSubstr(R"("titre":"Avant")"));
  EXPECT_THAT(l[2], ::testing::HasSubstr(R"("titre":"Apres")"));
  // On the next start the later line wins.
  CacheMetadonnees relu((t / "donnees").string());
  EXPECT_EQ(metadonnees(relu, {a.string()})[0].titre, "Apres");
  EXPECT_EQ(relu.lignes(), 2u);
  EXPECT_EQ(lignes(t / "donnees/metadonnees.jsonl").size(), 3u);
}

TEST(Fichier, EnteteInvalideSupprimeLeFichier) {
  Temporaire t;
  const fs::path a = wav(t / "a.wav", "A");
  for (const char* entete : {R"({"ulma_metadonnees":1})", R"({"ulma_metadonnees":2,"x":1})", "", "\xff\xfe", "[2]"}) {
    fs::create_directories(t / "d");
    std::ofstream(t / "d/metadonnees.jsonl") << entete << "\n" << R"({"t":1,"m":1,"f":{"chemin":"/z.wav"}})" << "\n";
    CacheMetadonnees cache((t / "d").string());
    cache.preparer();
    EXPECT_EQ(cache.taille(), 0u) << entete;
    EXPECT_FALSE(fs::exists(t / "d/metadonnees.jsonl")) << entete;
    metadonnees(cache, {a.string()});
    const auto l = lignes(t / "d/metadonnees.jsonl");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], R"({"ulma_metadonnees":2})");
  }
}

TEST(Fichier, LignesCasseesIgnoreesEtLigneCoupeeFermee) {
  Temporaire t;
  const fs::path a = wav(t / "a.wav", "A");
  fs::create_directories(t / "d");
  const std::string bonne = R"({"t":5,"m":6,"f":{"chemin":"/bon.wav","titre":"Bon"}})";
  std::ofstream(t / "d/metadonnees.jsonl", std::ios::binary)
      << R"({"ulma_metadonnees":2})" << "\n"
      << "pas du json\n"
      << R"({"t":-1,"m":0,"f":{"chemin":"/neg.wav"}})" << "\n"
      << R"({"t":1,"m":1,"f":{"titre":"sans chemin"}})" << "\n"
      << R"({"t":1,"m":1})" << "\n"
      << "\xff\xfe\n"
      << bonne << "\n"
      << R"({"t":1,"m":1,"f":{"chemin":"/coupe.wav","tit)";
  CacheMetadonnees cache((t / "d").string());
  cache.preparer();
  EXPECT_EQ(cache.taille(), 1u);
  EXPECT_EQ(cache.lignes(), 1u);
  Fiche trouvee;
  ASSERT_TRUE(cache.chercher("/bon.wav", 5, 6, trouvee));
  EXPECT_EQ(trouvee.titre, "Bon");
  trouvee.titre = "inchangé";
  EXPECT_FALSE(cache.chercher("/bon.wav", 5, 7, trouvee));
  EXPECT_EQ(trouvee.titre, "inchangé");
  metadonnees(cache, {a.string()});
  const auto l = lignes(t / "d/metadonnees.jsonl");
  ASSERT_EQ(l.size(), 9u);
  EXPECT_EQ(l[7], R"({"t":1,"m":1,"f":{"chemin":"/coupe.wav","tit)");
  EXPECT_THAT(l[8], ::testing::HasSubstr(R"("chemin":")" + a.string()));
  CacheMetadonnees relu((t / "d").string());
  relu.preparer();
  EXPECT_EQ(relu.taille(), 2u);
}

// The general JSON reading of a line, as the record's own reader does it: the oracle for
// the direct reading of the lines the cache writes.
std::optional<Entree> par_le_document(std::string_view l) {
  const nlohmann::json j = nlohmann::json::parse(l, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("t") || !j.contains("m") || !j.contains("f")) return std::nullopt;
  if (!j["t"].is_number_unsigned() || !j["m"].is_number_unsigned()) return std::nullopt;
  auto f = fiche_depuis_json(j["f"]);
  if (!f.ok()) return std::nullopt;
  return Entree{j["t"].get<std::uint64_t>(), j["m"].get<std::uint64_t>(), std::move(f).valeur()};
}

TEST(Fichier, UneLigneSeLitCommeLeDocumentJson) {
  // Lines as the cache writes them, then the same with what only a general reader
  // accepts (blanks, other orders, escapes) and what no reader accepts.
  Fiche pleine;
  pleine.chemin = "/m/\"cité\"\\\t\x01/é 😀.flac";
  pleine.titre = "Titre\nsur deux lignes";
  pleine.artiste = "A, B";
  pleine.annee = 1999;
  pleine.genre = "Rock";
  pleine.bpm = 128.5;
  pleine.commentaire = "";
  pleine.duree = 1e-7;
  pleine.frequence = 4294967295u;
  pleine.canaux = 255;
  pleine.resolution = 24;
  pleine.debit = 0;
  pleine.erreur = "illisible : x";
  std::vector<std::string> cas = {
      ligne_entree({1, 2, fiche_vide("/a.wav", "non audio")}),
      ligne_entree({18446744073709551615u, 0, pleine}),
  };
  const std::string base = ligne_entree({3, 4, fiche_vide("/b.wav", "x")});
  const auto remplacer = [&](std::string_view de, std::string_view par) {
    std::string l = base;
    const auto i = l.find(de);
    EXPECT_NE(i, std::string::npos) << de;
    if (i != std::string::npos) l.replace(i, de.size(), par);
    return l;
  };
  for (const auto& [de, par] : std::vector<std::pair<std::string, std::string>>{
           {R"("t":3)", R"("t": 3)"},
           {R"("m":4,"f":)", R"("m":4 ,"f":)"},
           {R"({"chemin")", R"({"bpm":1.5e2,"chemin")"},
           {R"("bpm":null)", R"("bpm":120)"},
           {R"("bpm":null)", R"("bpm":-0.0)"},
           {R"("bpm":null)", R"("bpm":1.)"},
           {R"("bpm":null)", R"("bpm":01)"},
           {R"("bpm":null)", R"("bpm":"1")"},
           {R"("duree":null)", R"("duree":2.5E-3)"},
           {R"("annee":null)", R"("annee":2001)"},
           {R"("annee":null)", R"("annee":65536)"},
           {R"("annee":null)", R"("annee":2001.0)"},
           {R"("annee":null)", R"("annee":-1)"},
           {R"("annee":null)", R"("annee":02001)"},
           {R"("t":3)", R"("t":18446744073709551616)"},
           {R"("t":3)", R"("t":3e0)"},
           {R"("/b.wav")", R"("\/b\u00e9\u20AC\ud83d\ude00.wav")"},
           {R"("/b.wav")", R"("\ud83d.wav")"},
           {R"("/b.wav")", R"("\x.wav")"},
           {R"("/b.wav")", R"("\u00g9.wav")"},
           {R"("/b.wav")", "\"/b\xc3.wav\""},
           {R"("/b.wav")", "\"/b\x01.wav\""},
           {R"("/b.wav")", R"(null)"},
           {R"("erreur":"x")", R"("erreur":"x","autre":1)"},
           {R"("erreur":"x"}})", R"("erreur":"x"}} )"},
           {R"("erreur":"x"}})", R"("erreur":"x"})"},
       }) {
    cas.push_back(remplacer(de, par));
  }
  for (const auto& l : cas) {
    const auto attendu = par_le_document(l);
    const auto lu = lire_ligne_entree(l);
    ASSERT_EQ(lu.has_value(), attendu.has_value()) << l;
    if (!lu) continue;
    EXPECT_EQ(lu->t, attendu->t) << l;
    EXPECT_EQ(lu->m, attendu->m) << l;
    EXPECT_EQ(lu->f, attendu->f) << l;
  }
  EXPECT_EQ(lire_ligne_entree(cas[1])->f, pleine);
}

TEST(Fichier, LimiteDesEntreesVideToutAvantDAjouter) {
  Temporaire t;
  CacheMetadonnees cache((t / "d").string(), 10);
  std::vector<Entree> neuf;
  for (int i = 0; i < 9; ++i) neuf.push_back({1, 1, fiche_vide("/f" + std::to_string(i) + ".wav", "illisible : x")});
  cache.ajouter(neuf);
  EXPECT_EQ(cache.taille(), 9u);
  cache.ajouter({{2, 2, fiche_vide("/g1.wav", "illisible : x")}, {2, 2, fiche_vide("/g2.wav", "illisible : x")}});
  EXPECT_EQ(cache.taille(), 2u);
  EXPECT_EQ(cache.lignes(), 2u);
  const auto l = lignes(t / "d/metadonnees.jsonl");
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0], R"({"ulma_metadonnees":2})");
  // Too many entries in the file itself: dropped at load.
  CacheMetadonnees petit((t / "d").string(), 1);
  petit.preparer();
  EXPECT_EQ(petit.taille(), 0u);
  EXPECT_FALSE(fs::exists(t / "d/metadonnees.jsonl"));
}

TEST(Fichier, ReecritureAuChargementQuandLesLignesPerimeesSAccumulent) {
  Temporaire t;
  fs::create_directories(t / "d");
  {
    std::ofstream f(t / "d/metadonnees.jsonl");
    f << R"({"ulma_metadonnees":2})" << "\n";
    for (int i = 0; i < 1003; ++i) f << R"({"t":)" << i << R"(,"m":0,"f":{"chemin":"/meme.wav"}})" << "\n";
  }
  std::ofstream(t / "d/metadonnees.jsonl.tmp") << "reste d'une réécriture interrompue";
  // The temporary file of a writer that was killed (its process is gone).
  const pid_t mort = ::fork();
  ASSERT_GE(mort, 0);
  if (mort == 0) ::_exit(0);
  ::waitpid(mort, nullptr, 0);
  const std::string orphelin = ".metadonnees.jsonl.ulma-" + std::to_string(mort) + "-1.tmp";
  std::ofstream(t / "d" / orphelin) << "reste";
  CacheMetadonnees cache((t / "d").string());
  cache.preparer();
  EXPECT_EQ(cache.taille(), 1u);
  EXPECT_EQ(cache.lignes(), 1u);
  const auto l = lignes(t / "d/metadonnees.jsonl");
  ASSERT_EQ(l.size(), 2u);
  EXPECT_THAT(l[1], ::testing::StartsWith(R"({"t":1002,)"));
  EXPECT_FALSE(fs::exists(t / "d/metadonnees.jsonl.tmp"));
  EXPECT_FALSE(fs::exists(t / "d" / orphelin));
}

// Two programs on one data folder, each rewriting the file again and again: a reader
// never sees a file emptied, or whose lines are mixed or holed (only the last line may be
// an append under way), and no temporary file is left. Each batch is smaller than the
// stream's buffer, so that it reaches the file in one append.
TEST(Fichier, DeuxProgrammesReecriventSansSeMeler) {
  Temporaire t;
  fs::create_directories(t / "d");
  std::ofstream(t / "d/metadonnees.jsonl") << ligne_entete() << "\n";
  std::vector<pid_t> enfants;
  for (const char* qui : {"a", "b"}) {
    const pid_t p = ::fork();
    ASSERT_GE(p, 0);
    if (p == 0) {
      CacheMetadonnees cache((t / "d").string());
      cache.preparer();
      // 400 entries in batches of 8: each rewrite is about 160 KB, each append 3 KB.
      std::vector<std::vector<Entree>> lots(50);
      for (int i = 0; i < 400; ++i) {
        Entree e;
        e.t = static_cast<std::uint64_t>(i);
        e.f.chemin = "/" + std::string(qui) + "/" + std::to_string(i) + ".wav";
        e.f.titre = std::string(qui[0] == 'a' ? 100 : 150, qui[0]);
        lots[static_cast<std::size_t>(i / 8)].push_back(e);
      }
      // A rewrite every 725 batches (more than 3 × 400 + 5000 lines).
      for (int i = 0; i < 725 * 40; ++i) cache.ajouter(lots[static_cast<std::size_t>(i % 50)]);
      ::_exit(0);
    }
    enfants.push_back(p);
  }
  int lus = 0, mauvais = 0;
  std::string exemple;
  for (std::size_t finis = 0; finis < enfants.size();) {
    const std::string c = contenu(t / "d/metadonnees.jsonl");
    ++lus;
    std::vector<std::string_view> l;
    for (std::size_t i = 0; i < c.size();) {
      const std::size_t f = c.find('\n', i);
      if (f == std::string::npos) break;  // an append under way
      l.emplace_back(c.data() + i, f - i);
      i = f + 1;
    }
    bool bon = !l.empty() && est_entete(l[0]) && c.find('\0') == std::string::npos;
    // An empty line is the line feed a writer adds after a last line it saw cut (another
    // program's append then under way): the loader skips it, nothing is lost.
    for (std::size_t i = 1; bon && i < l.size(); ++i) bon = l[i].empty() || lire_ligne_entree(l[i]).has_value();
    if (!bon && ++mauvais == 1) exemple = c.substr(0, 300);
    for (pid_t& e : enfants) {
      if (e > 0 && ::waitpid(e, nullptr, WNOHANG) == e) e = 0, ++finis;
    }
  }
  EXPECT_EQ(mauvais, 0) << "of " << lus << " reads, such as: " << exemple;
  std::vector<std::string> noms;
  for (const auto& e : fs::directory_iterator(t / "d")) noms.push_back(e.path().filename().string());
  EXPECT_EQ(noms, std::vector<std::string>{"metadonnees.jsonl"});
}

TEST(Fichier, OublierEtRepartir) {
  Temporaire t;
  const fs::path a = wav(t / "a.wav", "A");
  CacheMetadonnees cache((t / "d").string());
  metadonnees(cache, {a.string()});
  ASSERT_TRUE(fs::exists(t / "d/metadonnees.jsonl"));
  EXPECT_TRUE(metadonnees_oublier(cache).ok());
  EXPECT_FALSE(fs::exists(t / "d/metadonnees.jsonl"));
  EXPECT_EQ(cache.taille(), 0u);
  EXPECT_TRUE(metadonnees_oublier(cache).ok());  // no file: nothing to report
  metadonnees(cache, {a.string()});
  EXPECT_EQ(lignes(t / "d/metadonnees.jsonl").size(), 2u);
}

TEST(Fichier, DossierDeDonneesInutilisableOuAbsent) {
  Temporaire t;
  const fs::path a = wav(t / "a.wav", "A");
  std::ofstream(t / "fichier") << "x";
  CacheMetadonnees bloque((t / "fichier").string());  // a file where the folder should be
  EXPECT_EQ(metadonnees(bloque, {a.string()})[0].titre, "A");
  EXPECT_EQ(bloque.taille(), 1u);
  EXPECT_EQ(contenu(t / "fichier"), "x");
  CacheMetadonnees memoire(std::nullopt);
  EXPECT_EQ(metadonnees(memoire, {a.string()})[0].titre, "A");
  EXPECT_EQ(memoire.taille(), 1u);
  EXPECT_TRUE(metadonnees_oublier(memoire).ok());
}

TEST(Pilote, SecondAppelDuCacheEtOublier) {
  Temporaire t;
  const fs::path a = wav(t / "a.wav", "Pilote");
  const fs::path entree = t / "req.jsonl", sortie = t / "rep.jsonl";
  const nlohmann::json req = {{"commande", "metadonnees"}, {"arguments", {{"chemins", {a.string(), a.string()}}}}};
  {
    std::ofstream e(entree);
    e << req.dump() << "\n" << req.dump() << "\n"
      << R"({"commande":"metadonnees_oublier"})" << "\n"
      << R"({"commande":"metadonnees","arguments":{"chemins":[]}})" << "\n"
      << R"({"commande":"metadonnees","arguments":{"chemins":"x"}})" << "\n";
  }
  const std::string c = "env HOME='" + t.racine.string() + "' XDG_DATA_HOME='" + (t / "data").string() + "' " +
                        ULMA_PILOTE + " < '" + entree.string() + "' > '" + sortie.string() + "'";
  ASSERT_EQ(std::system(c.c_str()), 0);
  const auto r = lignes(sortie);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0], r[1]);
  const auto premier = nlohmann::json::parse(r[0]);
  ASSERT_EQ(premier["ok"].size(), 2u);
  EXPECT_EQ(premier["ok"][0]["titre"], "Pilote");
  EXPECT_EQ(premier["ok"][0].size(), 16u);
  EXPECT_EQ(r[2], R"({"ok":null})");
  EXPECT_EQ(r[3], R"({"ok":[]})");
  EXPECT_THAT(r[4], ::testing::HasSubstr("invalid args `chemins` for command `metadonnees`"));
  EXPECT_FALSE(fs::exists(t / "data/com.brisvanestudios.ulma/metadonnees.jsonl"));
}

}  // namespace metadonnees_cache_test
}  // namespace
}  // namespace ulma
