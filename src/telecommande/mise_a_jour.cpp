/*
 * Checks at most once a day whether a newer version is published, and opens the update page. A
 * small JSON file remembers the time of the last attempt and the last version read, so calls in
 * between answer from it without the network. The check itself takes the clock, the address and
 * the fetching function as arguments, and the command handler supplies the real ones. Failures are
 * not reported as errors: they leave the answer without an available version or fall back on the
 * remembered one.
 */
#include "telecommande/mise_a_jour.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "commandes/aiguillage.h"
#include "commun/configuration.h"
#include "commun/identite.h"
#include "commun/provisoire.h"
#include "plateforme/https.h"

namespace ulma {

namespace {

std::string_view rogner(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// In seconds, like the times it is compared with.
constexpr std::uint64_t kJour = 86400;

}  // namespace

void ecrire_json(SortieJson& s, const EtatMiseAJour& e) {
  s.debut_objet();
  s.cle("disponible");
  ecrire_json(s, e.disponible);
  s.cle("connecte");
  s.drapeau(e.connecte);
  s.cle("lue");
  s.drapeau(e.lue);
  s.fin_objet();
}

// Accepts two to four numbers separated by dots, after trimming: "1.2.3" gives {1, 2, 3}, while
// "7", "1..2" and "1.2-beta" give nothing. The length limits apply to the trimmed text, 3 being
// the shortest form, such as "1.0".
std::optional<std::vector<std::uint64_t>> version_analyser(std::string_view texte) {
  const auto t = rogner(texte);
  if (t.size() < 3 || t.size() > 20) return std::nullopt;
  std::vector<std::uint64_t> c;
  std::size_t i = 0;
  while (true) {
    const auto p = t.find('.', i);
    const auto morceau = t.substr(i, p == std::string_view::npos ? std::string_view::npos : p - i);
    std::uint64_t v = 0;
    const auto [fin, ec] = std::from_chars(morceau.data(), morceau.data() + morceau.size(), v);
    // from_chars stops quietly at the first character that is not a digit, so the end of the piece
    // must be checked too; a number too large for 64 bits is reported through `ec`.
    if (morceau.empty() || ec != std::errc{} || fin != morceau.data() + morceau.size()) return std::nullopt;
    c.push_back(v);
    if (p == std::string_view::npos) break;
    i = p + 1;
  }
  if (c.size() < 2 || c.size() > 4) return std::nullopt;
  return c;
}

bool version_plus_recente(std::string_view distante, std::string_view courante) {
  auto a = version_analyser(distante), b = version_analyser(courante);
  if (!a || !b) return false;
  // Padding with zeros makes 1.2 equal to 1.2.0.0. The vectors then compare number by number, so
  // 1.10 is newer than 1.9, which a text comparison would get wrong.
  a->resize(4, 0);
  b->resize(4, 0);
  return *a > *b;
}

MemoireMaj lire_memoire_maj(const std::string& chemin) {
  MemoireMaj m;
  std::ifstream f(chemin);
  if (!f) return m;
  std::stringstream t;
  t << f.rdbuf();
  // With exceptions off, malformed text yields a discarded value, which is not an object, so it is
  // treated like a missing file. Each field is then taken only if its type fits; a negative time,
  // for instance, is ignored.
  const auto j = nlohmann::json::parse(t.str(), nullptr, false);
  if (!j.is_object()) return m;
  if (auto e = j.find("essai"); e != j.end() && e->is_number_unsigned()) m.essai = e->get<std::uint64_t>();
  if (auto v = j.find("version"); v != j.end() && v->is_string()) m.version = v->get<std::string>();
  return m;
}

void ecrire_memoire_maj(const std::string& chemin, const MemoireMaj& m) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(chemin).parent_path(), ec);
  SortieJson s;
  s.debut_objet();
  s.cle("essai");
  s.entier(m.essai);
  s.cle("version");
  ecrire_json(s, m.version);
  s.fin_objet();
  const std::filesystem::path p(chemin);
  const std::string dossier = p.parent_path().string(), nom = p.filename().string();
  retirer_provisoires_orphelins(dossier, nom);
  // A temporary name of this writer's own: two programs on one data folder never write
  // into each other's file, and readers see the old text or the new one.
  FichierProvisoire t(dossier, nom, 0600);
  if (t.fd() < 0) return;
  const std::string& texte = s.vue();
  // A short write counts as a failure: the temporary file is then not installed and the previous
  // memory stays in place.
  const bool ecrit = ::write(t.fd(), texte.data(), texte.size()) == static_cast<ssize_t>(texte.size()) && ::fsync(t.fd()) == 0;
  if (ecrit) (void)t.installer(chemin, true);
}

EtatMiseAJour maj_verifier_tache(const std::string& chemin_json, const std::string& version, const std::string& adresse,
                                 std::uint64_t maintenant, const ChercherDocument& chercher) {
  EtatMiseAJour e;
  MemoireMaj m = lire_memoire_maj(chemin_json);
  // The first test also protects the unsigned subtraction: if the clock went back, the stored time
  // lies in the future and a new attempt is made. With an attempt at 1000, a call at 87399 is
  // still within the day and one at 87400 asks again.
  if (!(m.essai <= maintenant && maintenant - m.essai < kJour)) {
    m.essai = maintenant;
    ecrire_memoire_maj(chemin_json, m);  // before the request: a crash or a hang makes no new attempt at every start
    if (auto corps = chercher(adresse)) {
      const auto j = nlohmann::json::parse(*corps, nullptr, false);
      if (j.is_object()) {
        if (auto v = j.find("version"); v != j.end() && v->is_string()) {
          const std::string lue(rogner(v->get<std::string>()));
          // Only a readable version replaces the remembered one, so an error page or a malformed
          // document does not erase what an earlier check learned.
          if (version_analyser(lue)) {
            m.version = lue;
            ecrire_memoire_maj(chemin_json, m);
          }
        }
      }
    }
    // Set once a request has been tried, whether or not it brought back a document.
    e.connecte = true;
  }
  if (!m.version) return e;
  e.lue = true;
  // Compared with the running version at every call, so a remembered version stops being offered
  // once the program has caught up with it.
  if (version_plus_recente(*m.version, version)) e.disponible = m.version;
  return e;
}

// Trailing slashes are removed because the callers append paths that start with one.
std::string hote_maj() {
  const char* h = std::getenv("ULMA_MAJ_HOTE");
  std::string s = h != nullptr && *h != '\0' ? h : "https://www.brisvanestudios.com";
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

std::string fichier_ca_maj() {
  const char* c = std::getenv("ULMA_MAJ_CA");
  return c != nullptr ? c : "";
}

std::string adresse_page_maj(std::string_view version) {
  std::string a = hote_maj() + "/ulma/mise-a-jour.html";
  // Only text that parses as a version is appended, so the query holds just digits and dots and
  // needs no escaping.
  if (version_analyser(version)) a += "?v=" + std::string(rogner(version));
  return a;
}

namespace {

Reponse commande_maj_verifier(Appel& appel) {
  return avec(appel.args().texte("version"), [&](const std::string& version) {
    if (!identite_officielle(appel.application()) || !version_analyser(version)) return repondre_json(EtatMiseAJour{});
    // A test checks for updates only against the server it names (ULMA_MAJ_HOTE): never
    // the real one, and no memory of the check in the user's data folder.
    const char* hote = std::getenv("ULMA_MAJ_HOTE");
    if (appel.essais() && (hote == nullptr || *hote == '\0')) return repondre_json(EtatMiseAJour{});
    const std::string dossier = dossier_donnees_locales();
    // The memory file needs an absolute folder; without one no request is made, as the daily limit
    // could not be kept.
    if (dossier.empty() || dossier.front() != '/') return repondre_json(EtatMiseAJour{});
    // Wall-clock time, since the value must stay comparable across runs of the program; a clock
    // set before 1970 is passed on as 0.
    const auto secondes = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    const std::string ca = fichier_ca_maj();
    return repondre_json(maj_verifier_tache(dossier + "/maj.json", version, hote_maj() + "/ulma/version.json",
                                            secondes > 0 ? static_cast<std::uint64_t>(secondes) : 0,
                                            [&](const std::string& a) { return https_get(a, ca, 5); }));
  });
}

Reponse commande_maj_page(Appel& appel) {
  return avec(appel.args().texte("version"), [&](const std::string& version) {
    // Other builds answer null and open nothing.
    if (!identite_officielle(appel.application())) return Reponse::nul();
    return repondre(ouvrir_adresse_bureau(adresse_page_maj(version)));
  });
}

}  // namespace

// The check is a blocking command because it may wait for the network; opening the page is
// immediate.
std::span<const LigneCommande> commandes_mise_a_jour() {
  static constexpr LigneCommande kLignes[] = {
      {"maj_verifier", Mode::Bloquant, commande_maj_verifier},
      {"maj_page", Mode::Immediat, commande_maj_page},
  };
  static_assert(lignes_conformes(kLignes), "the update rows name commands of the table with their modes");
  return kLignes;
}

}  // namespace ulma
