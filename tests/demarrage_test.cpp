// Start-up: the fatal-error text and how a failing thread ends the process, the start-up
// failure dialog's texts and language, the build identity, the version and base64.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "commun/json_sortie.h"
#include "commun/base64.h"
#include "commun/configuration.h"
#include "commun/erreur_fatale.h"
#include "demarrage/identite.h"
#include "plateforme/fils.h"

namespace ulma {
namespace {
namespace demarrage_test {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// --- The fatal-error box. ---

TEST(ErreurFatale, Texte) {
  // The path is shown from its "src/" part on: "/x/y/src/moteur/moteur.cpp" becomes
  // "src/moteur/moteur.cpp", so the text does not depend on where the tree was built.
  EXPECT_EQ(texte_erreur_fatale("boum", "/x/y/src/moteur/moteur.cpp", 42, "ulma-moteur"),
            "Ulma a rencontré une erreur interne et va se fermer.\n\nDétail technique : boum "
            "(src/moteur/moteur.cpp:42), fil « ulma-moteur ».");
  // A path that already begins with "src/" stays as it is, and an empty thread name is replaced by
  // « sans nom ».
  EXPECT_EQ(texte_erreur_fatale("x", "src/main.cpp", 7, ""),
            "Ulma a rencontré une erreur interne et va se fermer.\n\nDétail technique : x (src/main.cpp:7), fil « sans "
            "nom ».");
  // Without "src/" in the path there is nothing to cut, and the whole path is shown.
  EXPECT_THAT(texte_erreur_fatale("x", "main.cpp", 1, "f"), HasSubstr(" (main.cpp:1), fil « f »."));
}

// Death tests run in a re-executed child, so threads of the parent do not disturb them.
class MortInterne : public ::testing::Test {
 protected:
  // GoogleTest puts its flags back after each test, so the style has to be set again for each one,
  // before EXPECT_EXIT is reached.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Fails on a thread that carries `nom`. The join keeps the calling thread waiting while the other
// one brings the process down; were the failure to return, this function would return too and
// EXPECT_EXIT would report that nothing died.
void echouer_sur_fil(const char* nom) {
  auto fil = lancer_fil_nomme(nom, [] { echec_interne("boum " + std::to_string(6 * 7)); });
  fil.join();
}

// The expected text is a regular expression, hence the escaped dots and parentheses. It names this
// very test file, since the place shown is that of the failing call, and leaves the line number
// open so that edits here do not break it.
TEST_F(MortInterne, UnEchecInterneSurUnFilNommeArreteLeProcessus) {
  // No display in the test environment: the box's caption and text go to standard error.
  EXPECT_EXIT(echouer_sur_fil("ulma-moteur"), ::testing::KilledBySignal(SIGABRT),
              "Ulma\nUlma a rencontré une erreur interne et va se fermer\\.\n\nDétail technique : boum 42 "
              "\\(.*demarrage_test\\.cpp:[0-9]+\\), fil « ulma-moteur »\\.");
}

// Linux keeps at most 15 bytes of a thread's name and this one has 26, so the test fails if the
// box reads the name back from the system.
TEST_F(MortInterne, UnNomDePlusDeQuinzeOctetsEstMontreEnEntier) {
  EXPECT_EXIT(echouer_sur_fil("ulma-un-nom-bien-plus-long"), ::testing::KilledBySignal(SIGABRT),
              "fil « ulma-un-nom-bien-plus-long »");
}

// The thread is started directly, not through lancer_fil_nomme. On Linux it inherits its creator's
// system name, which must not be shown as if it had been given.
TEST_F(MortInterne, UnFilSansNomEstSansNom) {
  EXPECT_EXIT(
      {
        std::thread fil([] { echec_interne("pas de nom"); });
        fil.join();
      },
      ::testing::KilledBySignal(SIGABRT), "pas de nom \\(.*\\), fil « sans nom »");
}

// Throws `charge` out of a named thread with nothing to catch it. The type thrown is the deduced
// one: taken by value, a string literal arrives as const char*, not as an array or a std::string.
template <class Charge>
void lancer_sans_rattraper(Charge charge) {
  // The hook must be in place before the thread starts, as the throw may come at once. It is
  // installed in the death test's child only, so the other tests run without it.
  installer_crochet_panique();
  auto fil = lancer_fil_nomme("ulma-lecture", [charge] { throw charge; });
  fil.join();
}

TEST_F(MortInterne, UneExceptionQuiSechappeDUnFilMontreSonTexte) {
  EXPECT_EXIT(lancer_sans_rattraper(std::runtime_error("disque arraché")), ::testing::KilledBySignal(SIGABRT),
              "Détail technique : disque arraché \\(.*\\), fil « ulma-lecture »\\.");
}

TEST_F(MortInterne, UnTexteLanceEstMontre) {
  EXPECT_EXIT(lancer_sans_rattraper(std::string("texte possédé")), ::testing::KilledBySignal(SIGABRT),
              "Détail technique : texte possédé \\(");
  EXPECT_EXIT(lancer_sans_rattraper("texte statique"), ::testing::KilledBySignal(SIGABRT),
              "Détail technique : texte statique \\(");
}

// An int is neither an exception with a text nor a string, so its value is not shown and a fixed
// text takes its place; the thread's name is still given.
TEST_F(MortInterne, UneAutreChargeDonneErreurInconnue) {
  EXPECT_EXIT(lancer_sans_rattraper(42), ::testing::KilledBySignal(SIGABRT),
              "Détail technique : erreur inconnue \\(.*\\), fil « ulma-lecture »\\.");
}

// --- The start-up failure dialog. ---

TEST(EchecDemarrage, LangueDepuisLaLocale) {
  // The language is what precedes "_", "." or "@", compared whole and with its case: "fr_CA@euro"
  // gives French, while "french" and "dE_DE" fall back to English, as do languages without texts
  // such as "it".
  const std::pair<const char*, Langue> cas[] = {
      {"de_DE.UTF-8", Langue::Allemand}, {"de_AT", Langue::Allemand},    {"pt_BR", Langue::Portugais},
      {"pt_PT", Langue::Portugais},      {"pt_BR.UTF-8", Langue::Portugais}, {"it_IT", Langue::Anglais},
      {"C", Langue::Anglais},            {"C.UTF-8", Langue::Anglais},   {"POSIX", Langue::Anglais},
      {"", Langue::Anglais},             {"ja_JP.UTF-8", Langue::Japonais}, {"es_MX", Langue::Espagnol},
      {"fr_FR.UTF-8", Langue::Francais}, {"fr_CA@euro", Langue::Francais}, {"fr", Langue::Francais},
      {"en_GB", Langue::Anglais},        {"french", Langue::Anglais},    {"dE_DE", Langue::Anglais},
  };
  for (const auto& [locale, langue] : cas) EXPECT_EQ(langue_depuis_locale(locale), langue) << locale;
}

// Saves the three locale variables and puts them back afterwards, because the environment belongs
// to the whole process and a change would leak into later tests.
class VariablesLangue : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kVariables) {
      const char* x = std::getenv(v);
      // The value is copied, since a later setenv may invalidate the pointer from getenv. Unset is
      // kept as nullopt, apart from an empty value.
      sauve_.emplace_back(x ? std::optional<std::string>(x) : std::nullopt);
    }
  }
  void TearDown() override {
    // Entry i of `sauve_` belongs to variable i, which holds because SetUp adds one entry per
    // variable in the same order.
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
      if (sauve_[i]) {
        setenv(kVariables[i], sauve_[i]->c_str(), 1);
      } else {
        unsetenv(kVariables[i]);
      }
    }
  }
  static constexpr const char* kVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::optional<std::string>> sauve_;
};

TEST_F(VariablesLangue, LangueDuBureauSuitLOrdreDesVariables) {
  // An empty LC_ALL counts as unset: the search goes on to LC_MESSAGES, which wins over LANG and
  // gives Portuguese.
  setenv("LC_ALL", "", 1);
  setenv("LC_MESSAGES", "pt_BR.UTF-8", 1);
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(langue_du_bureau(), Langue::Portugais);
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  EXPECT_EQ(langue_du_bureau(), Langue::Japonais);
  // With the first two gone LANG decides, and with none left the answer is English.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  EXPECT_EQ(langue_du_bureau(), Langue::Allemand);
  unsetenv("LANG");
  EXPECT_EQ(langue_du_bureau(), Langue::Anglais);
}

// The expected texts of one language: the title, the paragraph used when the error does not
// concern the web engine, and the label before the error text.
struct TextesLangue {
  Langue langue;
  const char* titre;
  const char* sans_fenetre;
  const char* libelle;
};

// The dialog tests loop over this table, so a language without a row here goes unchecked by them.
const TextesLangue kTextes[] = {
    {Langue::Francais, "Ulma ne peut pas démarrer", "Ulma n'a pas pu ouvrir sa fenêtre.", "Détail technique :"},
    {Langue::Anglais, "Ulma can't start", "Ulma couldn't open its window.", "Technical details:"},
    {Langue::Allemand, "Ulma kann nicht starten", "Ulma konnte sein Fenster nicht öffnen.", "Technische Details:"},
    {Langue::Espagnol, "Ulma no puede iniciarse", "Ulma no ha podido abrir su ventana.", "Detalle técnico:"},
    {Langue::Japonais, "Ulma を起動できません", "Ulma のウィンドウを開けませんでした。", "技術的な詳細："},
    {Langue::Portugais, "O Ulma não consegue iniciar", "O Ulma não conseguiu abrir a janela.", "Detalhe técnico:"},
};

TEST(EchecDemarrage, ErreurVideDonneLeTexteSansFenetreEtLeLibelle) {
  for (const auto& t : kTextes) {
    SCOPED_TRACE(t.titre);
    const auto m = message_echec_demarrage(t.langue, "");
    EXPECT_EQ(m.titre, t.titre);
    EXPECT_FALSE(m.oui_non);
    // The space after the label stays even when no error text follows it.
    EXPECT_EQ(m.texte, std::string(t.sans_fenetre) + "\n\n" + t.libelle + " ");
    const auto avec = message_echec_demarrage(t.langue, "gtk_init a échoué");
    EXPECT_EQ(avec.texte, std::string(t.sans_fenetre) + "\n\n" + t.libelle + " gtk_init a échoué");
  }
}

// Each error in the first list contains "webkit" or "webview2" in some mix of cases, which turns
// the dialog into a yes/no question. The near misses at the end, "Web Kit" and "web-view" among
// them, do not.
TEST(EchecDemarrage, LeMoteurWebDonneOuiNon) {
  for (const char* e : {"WebKit", "webkit_web_view_new failed", "could not load WEBKIT process", "WEBVIEW2",
                        "no WebView2 runtime", "libwebkit2gtk-4.1.so.0: cannot open shared object file"}) {
    for (const auto& t : kTextes) {
      SCOPED_TRACE(std::string(e) + " / " + t.titre);
      const auto m = message_echec_demarrage(t.langue, e);
      EXPECT_TRUE(m.oui_non);
      EXPECT_EQ(m.titre, t.titre);
      // The paragraph, two line feeds, the Yes line, one line feed, the No line; then the
      // label and the error text unchanged.
      EXPECT_THAT(m.texte, ::testing::EndsWith(std::string("\n\n") + t.libelle + " " + e));
      // Cuts the label and error off the end. The 3 stands for the two line feeds before the label
      // and the space after it; lengths are in bytes, so for French and "WebKit" the cut is 19 + 3
      // + 6 = 28.
      const std::string corps = m.texte.substr(0, m.texte.size() - (std::strlen(t.libelle) + 3 + std::strlen(e)));
      const auto paragraphe = corps.find("\n\n");
      // Must stop the test here: npos + 2 wraps round to 1, and the checks below would then look
      // at the wrong text.
      ASSERT_NE(paragraphe, std::string::npos);
      const std::string lignes = corps.substr(paragraphe + 2);
      EXPECT_EQ(std::count(lignes.begin(), lignes.end(), '\n'), 1) << lignes;
      // Searched in `corps`, from which the error is already removed, so the package name has to
      // come from the message itself in every language.
      EXPECT_THAT(corps, HasSubstr("libwebkit2gtk-4.1-0"));
    }
  }
  for (const char* e : {"", "Web Kit", "gtk_init_check failed", "web-view"}) {
    EXPECT_FALSE(message_echec_demarrage(Langue::Francais, e).oui_non) << e;
  }
}

TEST(EchecDemarrage, SeulementDesEspacesOrdinaires) {
  for (const auto& t : kTextes) {
    // The two errors reach both forms of the message, the plain one and the yes/no one.
    for (const std::string& e : {std::string(""), std::string("webkit")}) {
      const auto m = message_echec_demarrage(t.langue, e);
      for (const std::string& s : {m.titre, m.texte}) {
        EXPECT_EQ(s.find("\xC2\xA0"), std::string::npos) << s;      // no-break space
        EXPECT_EQ(s.find("\xE2\x80\xAF"), std::string::npos) << s;  // narrow no-break space
        EXPECT_EQ(s.find("\xE2\x80\x89"), std::string::npos) << s;  // thin space
      }
    }
  }
  const std::string fatal = texte_erreur_fatale("m", "src/a.cpp", 1, "f");
  EXPECT_EQ(fatal.find("\xC2\xA0"), std::string::npos);
  EXPECT_EQ(fatal.find("\xE2\x80\xAF"), std::string::npos);
}

// --- Build identity. ---

TEST(Identite, Officielle) {
  struct Cas {
    const char* identifiant;
    std::optional<std::string> nom;
    bool officielle;
  };
  // Either field is enough: an identifier equal to one of the two known ones, or a name equal to
  // "ulma", both compared without outer white space or case. The comparison is of the whole text,
  // so a ".beta" suffix or a missing last part is refused.
  const Cas cas[] = {
      {"com.brisvanestudios.ulma", "Ulma", true},
      {"  COM.BrisvaneStudios.Ulma ", std::nullopt, true},
      {"fr.jorv.ulma", std::nullopt, true},
      {"\tFR.JORV.ULMA\n", std::nullopt, true},
      {"org.exemple.lecteur", " ulma ", true},
      {"org.exemple.lecteur", "ULMA", true},
      {"org.exemple.lecteur", std::nullopt, false},
      {"org.exemple.lecteur", "Ulma Pro", false},
      {"org.exemple.lecteur", "", false},
      {"com.brisvanestudios.ulma.beta", std::nullopt, false},
      {"com.brisvanestudios", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const auto& c : cas) {
    Configuration conf;
    conf.identifiant = c.identifiant;
    conf.nom = c.nom;
    EXPECT_EQ(identite_officielle(conf), c.officielle) << '"' << c.identifiant << "\" " << c.nom.value_or("(none)");
  }
}

TEST(Identite, EnregistrementDeLaReponse) {
  Configuration conf;
  conf.identifiant = "org.exemple.lecteur";
  // The JSON is compared as text, so the order of the fields counts, and an absent name is written
  // as null rather than left out.
  EXPECT_EQ(en_json(ulma_identite(conf)), R"({"identifiant":"org.exemple.lecteur","nom":null,"ulma":false})");
  const Configuration produit = contexte_genere();
  EXPECT_EQ(en_json(ulma_identite(produit)), R"({"identifiant":"com.brisvanestudios.ulma","nom":"Ulma","ulma":true})");
}

// --- Configuration and version. ---

TEST(Configuration, ContexteDuProduit) {
  const Configuration c = contexte_genere();
  EXPECT_EQ(c.identifiant, "com.brisvanestudios.ulma");
  EXPECT_EQ(c.nom, std::optional<std::string>("Ulma"));
  // The version text and the three numbers read from it are checked separately; a change of
  // product version has to be made in all four lines.
  EXPECT_EQ(c.version, "1.5.3");
  EXPECT_EQ(c.version_lue.majeur, 1u);
  EXPECT_EQ(c.version_lue.mineur, 5u);
  EXPECT_EQ(c.version_lue.correctif, 3u);
  EXPECT_EQ(c.fenetre.label, "main");
}

TEST(Configuration, LireVersion) {
  struct Cas {
    const char* texte;
    std::optional<std::array<unsigned, 3>> attendu;
  };
  // Exactly three decimal numbers that fit 32 bits: 4294967295 passes and one more is refused. A
  // lone 0 is valid but a leading zero is not, and no sign, space or empty part is tolerated.
  const Cas cas[] = {
      {"1.5.3", std::array{1u, 5u, 3u}},
      {"0.0.0", std::array{0u, 0u, 0u}},
      {"10.20.30", std::array{10u, 20u, 30u}},
      {"4294967295.0.1", std::array{4294967295u, 0u, 1u}},
      {"4294967296.0.0", std::nullopt},
      {"1.5", std::nullopt},
      {"1.5.3.4", std::nullopt},
      {"01.5.3", std::nullopt},
      {"1.05.3", std::nullopt},
      {"1.5.03", std::nullopt},
      {"1..3", std::nullopt},
      {".1.5", std::nullopt},
      {"1.5.", std::nullopt},
      {" 1.5.3", std::nullopt},
      {"1.5.3 ", std::nullopt},
      {"+1.5.3", std::nullopt},
      {"1.-5.3", std::nullopt},
      {"a.b.c", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cas) {
    const auto v = lire_version(c.texte);
    // Stops on a mismatch, because the comparison below reads `attendu`, which must not be done
    // when it is empty.
    ASSERT_EQ(v.has_value(), c.attendu.has_value()) << c.texte;
    if (v) {
      EXPECT_EQ((std::array{v->majeur, v->mineur, v->correctif}), *c.attendu) << c.texte;
    }
  }
}

// --- Base64. ---

std::vector<std::uint8_t> octets(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, VecteursDeLaNorme) {
  const std::pair<const char*, const char*> cas[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [clair, code] : cas) {
    EXPECT_EQ(base64_encoder(octets(clair)), code);
    // The optional separates an empty result from a refusal: "" decodes to zero bytes, not to
    // nullopt.
    EXPECT_EQ(base64_decoder(code), std::optional(octets(clair))) << code;
  }
}

TEST(Base64, TousLesOctetsFontLAllerRetour) {
  std::vector<std::uint8_t> tous(256);
  for (int i = 0; i < 256; ++i) tous[i] = static_cast<std::uint8_t>(255 - i);
  // Three lengths in a row cover the three endings: 254 leaves two bytes over (one "="), 255 none,
  // 256 one byte (two "=").
  for (std::size_t n : {254u, 255u, 256u}) {
    const std::vector<std::uint8_t> o(tous.begin(), tous.begin() + n);
    const std::string t = base64_encoder(o);
    EXPECT_EQ(t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(base64_decoder(t), std::optional(o));
  }
}

// Refused are lengths that are not a multiple of four, "=" anywhere but at the end, anything after
// the padding, and characters outside the alphabet. A trailing line feed is not skipped, and the
// "-" and "_" of the URL variant are not accepted.
TEST(Base64, TextesInvalides) {
  for (const char* t : {"Z", "Zg", "Zg=", "Zm9vY", "Z===", "====", "=Zg=", "Zg==Zg==", "Zm=v", "Zm9v!A==", "Zm9v\n",
                        "Zm9-", "Zm9_", " Zm9v"}) {
    EXPECT_EQ(base64_decoder(t), std::nullopt) << t;
  }
}

}  // namespace demarrage_test
}  // namespace
}  // namespace ulma
