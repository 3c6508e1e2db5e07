// The page's command table (site/src/cadre/commun/commandes.ts) against the dispatcher's:
// the same names, each with the same mode, so that a command added, renamed or moved to
// another mode on one side only fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "commandes/aiguillage.h"

namespace ulma {
namespace {
namespace commandes_page_test {

const char* const kTablePage = ULMA_DOSSIER_SOURCE "/site/src/cadre/commun/commandes.ts";

struct TablePage {
  std::map<std::string, std::string> modes;  // name -> mode word of the page
  std::string faute;                          // empty when every line of the table was read
};

// Reads the members of `export interface Commandes { … }`: each is one line
// `name: Ligne<'mode', …>`; blank lines and comments may stand between them. Any other
// line, a duplicate name or a missing table is a fault, so that no row is skipped unseen.
TablePage lire_table_page(const std::string& texte) {
  TablePage t;
  std::istringstream lignes(texte);
  std::string ligne;
  bool dedans = false, fermee = false;
  const std::regex rangee(R"(^  ([a-z0-9_]+): Ligne<'([a-z]+)',.*;$)");
  const std::regex commentaire(R"(^\s*(/\*\*.*|\*.*|//.*)?$)");
  while (std::getline(lignes, ligne)) {
    if (!dedans) {
      dedans = ligne == "export interface Commandes {";
      continue;
    }
    if (ligne == "}") {
      fermee = true;
      break;
    }
    std::smatch m;
    if (std::regex_match(ligne, m, rangee)) {
      if (!t.modes.emplace(m[1], m[2]).second) t.faute = "nom en double : " + m[1].str();
    } else if (!std::regex_match(ligne, commentaire)) {
      t.faute = "ligne illisible : " + ligne;
    }
    if (!t.faute.empty()) return t;
  }
  if (!fermee) t.faute = "table Commandes introuvable ou non fermée";
  return t;
}

std::string mot_du_mode(Mode m) {
  switch (m) {
    case Mode::Immediat: return "immediat";
    case Mode::Tache: return "tache";
    case Mode::Bloquant: return "bloquant";
    case Mode::Dialogue: return "dialogue";
  }
  return "?";
}

std::string lire_fichier(const char* chemin) {
  std::ifstream f(chemin);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(TablePage, NommeExactementLesCommandesDuRepartiteurAvecLeursModes) {
  const std::string texte = lire_fichier(kTablePage);
  ASSERT_FALSE(texte.empty()) << kTablePage;
  const TablePage page = lire_table_page(texte);
  ASSERT_EQ(page.faute, "");

  std::map<std::string, std::string> dos;
  for (const auto& e : table_commandes()) dos.emplace(std::string(e.nom), mot_du_mode(e.mode));

  for (const auto& [nom, mode] : page.modes) {
    const auto i = dos.find(nom);
    if (i == dos.end()) {
      ADD_FAILURE() << "la page déclare " << nom << ", que le répartiteur ne connaît pas";
    } else {
      EXPECT_EQ(mode, i->second) << nom;
    }
  }
  for (const auto& [nom, mode] : dos) {
    EXPECT_TRUE(page.modes.contains(nom)) << "la page ne déclare pas " << nom << " (" << mode << ")";
  }
}

// The reader itself: a row it could not read must fail the comparison, not vanish from it.
TEST(TablePage, LeLecteurSignaleCeQuIlNePeutPasLire) {
  const struct {
    const char* texte;
    const char* faute;  // "" when read in full
  } cas[] = {
      {"export interface Commandes {\n  lister: Ligne<'bloquant', { chemin: string }, X>;\n\n  /** a. */\n  // b\n}\n", ""},
      {"export interface Commandes {\n  lister: Ligne<'bloquant', { chemin: string },\n    X>;\n}\n",
       "ligne illisible :   lister: Ligne<'bloquant', { chemin: string },"},
      {"export interface Commandes {\n  lister: Commande<'bloquant', A, R>;\n}\n",
       "ligne illisible :   lister: Commande<'bloquant', A, R>;"},
      {"export interface Commandes {\n  lister: Ligne<'bloquant', A, R>;\n  lister: Ligne<'tache', A, R>;\n}\n",
       "nom en double : lister"},
      {"export interface Commandes {\n  lister: Ligne<'bloquant', A, R>;\n", "table Commandes introuvable ou non fermée"},
      {"interface Autres {\n}\n", "table Commandes introuvable ou non fermée"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.texte);
    EXPECT_EQ(lire_table_page(c.texte).faute, c.faute);
  }
  EXPECT_EQ(lire_table_page(cas[0].texte).modes, (std::map<std::string, std::string>{{"lister", "bloquant"}}));
}

}  // namespace commandes_page_test
}  // namespace
}  // namespace ulma
