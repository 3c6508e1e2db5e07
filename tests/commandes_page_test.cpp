// The page's command table (site/src/cadre/commun/commandes.ts) against the dispatcher's:
// the same names, each with the same mode, the same argument members and the same answer
// members, so that a command added, renamed, moved to another mode or given another
// member on one side only fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "commandes/aiguillage.h"

namespace ulma {
namespace {
namespace commandes_page_test {

const char* const kTablePage = ULMA_DOSSIER_SOURCE "/site/src/cadre/commun/commandes.ts";

struct RangeePage {
  std::string mode;       // mode word of the page
  std::string arguments;  // members, space-separated, "?" after an optional one
  std::string reponse;    // members of the answer record (of each record of a list)
  bool operator==(const RangeePage&) const = default;
};

struct TablePage {
  std::map<std::string, RangeePage> rangees;
  std::string faute;  // empty when every line of the table was read
};

// Splits `texte` at `sep` where no bracket is open.
std::vector<std::string> decouper(const std::string& texte, char sep) {
  std::vector<std::string> parts(1);
  int prof = 0;
  for (const char c : texte) {
    if (c == '{' || c == '[' || c == '(' || c == '<') ++prof;
    if (c == '}' || c == ']' || c == ')' || c == '>') --prof;
    if (c == sep && prof == 0) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

std::string rogner(std::string s) {
  const auto d = s.find_first_not_of(' ');
  if (d == std::string::npos) return "";
  return s.substr(d, s.find_last_not_of(' ') - d + 1);
}

std::string joindre(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

// The members of every `export interface Name {` of the file, one per line `  name: …` or
// `  name?: …` (with "?" kept), in order.
std::map<std::string, std::string> lire_interfaces(const std::string& texte) {
  std::map<std::string, std::string> r;
  std::istringstream lignes(texte);
  std::string ligne, nom;
  std::vector<std::string> membres;
  const std::regex debut(R"(^export interface (\w+)(<.*>)? \{$)");
  const std::regex membre(R"(^  (\w+)(\??): .*$)");
  while (std::getline(lignes, ligne)) {
    std::smatch m;
    if (nom.empty()) {
      if (std::regex_match(ligne, m, debut)) nom = m[1];
      continue;
    }
    if (ligne == "}") {
      r[nom] = joindre(membres);
      nom.clear();
      membres.clear();
    } else if (std::regex_match(ligne, m, membre)) {
      membres.push_back(m[1].str() + m[2].str());
    }
  }
  return r;
}

// Types that have no members to compare: the page's names for nothing, a raw body, bytes, a text.
bool sans_membres(const std::string& type) {
  static const std::regex primitif(R"(^(null|string|boolean|number|Aucun|Uint8Array|Binaire|Texte)$)");
  return std::regex_match(type, primitif);
}

// The members of a row's arguments or answer type: an object written in the row, or a
// named interface of the file, `| null` and `[]` taken off. A name the file does not
// declare is a fault (empty optional).
std::optional<std::string> membres_de(std::string type, const std::map<std::string, std::string>& interfaces) {
  type = rogner(type);
  if (type.ends_with(" | null")) type.resize(type.size() - 7);
  if (type.ends_with("[]")) type.resize(type.size() - 2);
  if (type.starts_with("{") && type.ends_with("}")) {
    std::vector<std::string> membres;
    for (const auto& p : decouper(type.substr(1, type.size() - 2), ';')) {
      const std::string m = rogner(p);
      if (m.empty()) continue;
      membres.push_back(rogner(m.substr(0, m.find(':'))));
    }
    return joindre(membres);
  }
  if (const auto i = interfaces.find(type); i != interfaces.end()) return i->second;
  if (sans_membres(type)) return "";
  return std::nullopt;
}

// Reads the members of `export interface Commandes { … }`: each is one line
// `name: Ligne<'mode', Arguments, Answer>;`; blank lines and comments may stand between
// them. Any other line, a duplicate name, a type the file does not declare or a missing
// table is a fault, so that no row is skipped unseen.
TablePage lire_table_page(const std::string& texte) {
  TablePage t;
  const auto interfaces = lire_interfaces(texte);
  std::istringstream lignes(texte);
  std::string ligne;
  bool dedans = false, fermee = false;
  const std::regex rangee(R"(^  ([a-z0-9_]+): Ligne<'([a-z]+)', (.*)>;$)");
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
      const auto types = decouper(m[3], ',');
      const auto args = types.size() == 2 ? membres_de(types[0], interfaces) : std::nullopt;
      const auto rep = types.size() == 2 ? membres_de(types[1], interfaces) : std::nullopt;
      if (!args || !rep) {
        t.faute = "types illisibles : " + ligne;
      } else if (!t.rangees.emplace(m[1], RangeePage{m[2], *args, *rep}).second) {
        t.faute = "nom en double : " + m[1].str();
      }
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

// Every difference between the page's rows and the dispatcher's table, one text each.
std::vector<std::string> ecarts(const TablePage& page, std::span<const EntreeCommande> table) {
  std::vector<std::string> r;
  std::map<std::string, RangeePage> dos;
  for (const auto& e : table) {
    dos.emplace(std::string(e.nom), RangeePage{mot_du_mode(e.mode), std::string(e.arguments), std::string(e.reponse)});
  }
  for (const auto& [nom, p] : page.rangees) {
    const auto i = dos.find(nom);
    if (i == dos.end()) {
      r.push_back("la page déclare " + nom + ", que le répartiteur ne connaît pas");
      continue;
    }
    const RangeePage& d = i->second;
    if (p.mode != d.mode) r.push_back(nom + " : mode " + p.mode + " sur la page, " + d.mode + " au répartiteur");
    if (p.arguments != d.arguments) {
      r.push_back(nom + " : arguments « " + p.arguments + " » sur la page, « " + d.arguments + " » au répartiteur");
    }
    if (p.reponse != d.reponse) {
      r.push_back(nom + " : réponse « " + p.reponse + " » sur la page, « " + d.reponse + " » au répartiteur");
    }
  }
  for (const auto& [nom, d] : dos) {
    if (!page.rangees.contains(nom)) r.push_back("la page ne déclare pas " + nom + " (" + d.mode + ")");
  }
  return r;
}

std::string lire_fichier(const char* chemin) {
  std::ifstream f(chemin);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(TablePage, DeclareExactementLesCommandesDuRepartiteurAvecLeursModesEtLeursMembres) {
  const std::string texte = lire_fichier(kTablePage);
  ASSERT_FALSE(texte.empty()) << kTablePage;
  const TablePage page = lire_table_page(texte);
  ASSERT_EQ(page.faute, "");
  for (const auto& e : ecarts(page, table_commandes())) ADD_FAILURE() << e;
}

// One member renamed, added or made optional on the page's side only is one difference.
TEST(TablePage, UnMembreAutreDUnCoteEstUnEcart) {
  const std::string texte = lire_fichier(kTablePage);
  const struct {
    const char* avant;
    const char* apres;
    const char* ecart;
  } cas[] = {
      {"lister: Ligne<'bloquant', { chemin: string }", "lister: Ligne<'bloquant', { dossier: string }",
       "lister : arguments « dossier » sur la page, « chemin » au répartiteur"},
      {"moteur_cretes: Ligne<'bloquant', { chemin: string; n: number }", "moteur_cretes: Ligne<'bloquant', { chemin: string; n?: number }",
       "moteur_cretes : arguments « chemin n? » sur la page, « chemin n » au répartiteur"},
      {"export interface ContenuDossier {\n  dossiers: ElementDossier[];", "export interface ContenuDossier {\n  sous_dossiers: ElementDossier[];",
       "lister : réponse « sous_dossiers fichiers » sur la page, « dossiers fichiers » au répartiteur"},
      {"moteur_lire: Ligne<'tache', Aucun", "moteur_lire: Ligne<'immediat', Aucun", "moteur_lire : mode immediat sur la page, tache au répartiteur"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.avant);
    std::string t = texte;
    const auto i = t.find(c.avant);
    ASSERT_NE(i, std::string::npos);
    t.replace(i, std::string(c.avant).size(), c.apres);
    const TablePage page = lire_table_page(t);
    ASSERT_EQ(page.faute, "");
    EXPECT_EQ(ecarts(page, table_commandes()), std::vector<std::string>{c.ecart});
  }
}

// The reader itself: a row it could not read must fail the comparison, not vanish from it.
TEST(TablePage, LeLecteurSignaleCeQuIlNePeutPasLire) {
  const struct {
    const char* texte;
    const char* faute;  // "" when read in full
  } cas[] = {
      {"export interface Commandes {\n  lister: Ligne<'bloquant', { chemin: string }, X>;\n\n  /** a. */\n  // b\n}\n"
       "export interface X {\n  /** c. */\n  a: string;\n  b?: { c: number; d: string }[];\n}\n",
       ""},
      {"export interface Commandes {\n  lister: Ligne<'bloquant', { chemin: string },\n    X>;\n}\n",
       "ligne illisible :   lister: Ligne<'bloquant', { chemin: string },"},
      {"export interface Commandes {\n  lister: Commande<'bloquant', A, R>;\n}\n",
       "ligne illisible :   lister: Commande<'bloquant', A, R>;"},
      {"export interface Commandes {\n  lister: Ligne<'bloquant', Aucun, null>;\n  lister: Ligne<'tache', Aucun, null>;\n}\n",
       "nom en double : lister"},
      {"export interface Commandes {\n  lister: Ligne<'bloquant', Aucun, Inconnu>;\n}\n",
       "types illisibles :   lister: Ligne<'bloquant', Aucun, Inconnu>;"},
      {"export interface Commandes {\n  lister: Ligne<'bloquant', Aucun>;\n}\n", "types illisibles :   lister: Ligne<'bloquant', Aucun>;"},
      {"export interface Commandes {\n  lister: Ligne<'bloquant', Aucun, null>;\n", "table Commandes introuvable ou non fermée"},
      {"interface Autres {\n}\n", "table Commandes introuvable ou non fermée"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.texte);
    EXPECT_EQ(lire_table_page(c.texte).faute, c.faute);
  }
  EXPECT_EQ(lire_table_page(cas[0].texte).rangees,
            (std::map<std::string, RangeePage>{{"lister", {"bloquant", "chemin", "a b?"}}}));
}

}  // namespace commandes_page_test
}  // namespace
}  // namespace ulma
