/*
 * Turns launch arguments into open requests and delivers them by two routes. The first launch's
 * arguments go through chemins_depuis_arguments and ouverture_depuis_chemins into g_lancement,
 * where the page collects them with ouverture_demandee. Arguments of later launches reach
 * RelaisOuverture as a Lot; it merges launches that started close together, waits on a detached
 * thread, then hands one Ouverture to its sink. Paths are compared by components throughout, so
 * two spellings of one path are listed once.
 */
#include "demarrage/ouverture.h"

#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "commandes/aiguillage.h"
#include "commun/texte.h"
#include "coquille/boite_aux_lettres.h"
#include "formats/est_audio.h"
#include "plateforme/fils.h"

namespace ulma {

namespace {

std::mutex g_lancement_mutex;
std::optional<Ouverture> g_lancement;  // under g_lancement_mutex

bool blanc(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view rogner(std::string_view s) {
  while (!s.empty() && blanc(s.front())) s.remove_prefix(1);
  while (!s.empty() && blanc(s.back())) s.remove_suffix(1);
  return s;
}

// Splits a path into views of `p`, which must outlive them. The root is a component of its own,
// and empty pieces and "." are dropped: "/a//b/./c/" gives "/", "a", "b", "c". A "." that opens a
// relative path is kept, and ".." is not resolved, so "a/../b" differs from "b".
std::vector<std::string_view> composants(std::string_view p) {
  std::vector<std::string_view> c;
  std::size_t i = 0;
  if (!p.empty() && p[0] == '/') c.push_back("/");
  while (i < p.size()) {
    const std::size_t j = p.find('/', i);
    const std::string_view morceau = p.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    if (!morceau.empty() && !(morceau == "." && !c.empty())) c.push_back(morceau);
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return c;
}

// The first spelling met stays in the list, and so does the order of arrival.
void ajouter_sans_doublon(std::vector<std::string>& liste, std::string chemin) {
  for (const auto& p : liste) {
    if (memes_chemins(p, chemin)) return;
  }
  liste.push_back(std::move(chemin));
}

// Works on the text alone: "/music/a.flac" gives "/music", "/a.flac" gives "/", and a single
// component such as "a.flac" or "/" gives nothing.
std::optional<std::string> parent(std::string_view chemin) {
  auto c = composants(chemin);
  if (c.size() <= 1) return std::nullopt;
  c.pop_back();
  std::string p;
  for (std::size_t i = 0; i < c.size(); ++i) {
    // The root already is a slash, so the next component follows it without another.
    if (c[i] == "/") {
      p = "/";
      continue;
    }
    if (!p.empty() && p.back() != '/') p.push_back('/');
    p.append(c[i]);
  }
  return p.empty() ? std::nullopt : std::optional<std::string>(p);
}

Reponse commande_ouverture_demandee(Appel&) { return repondre_json(prendre_ouverture_demandee()); }

}  // namespace

void ecrire_json(SortieJson& s, const Ouverture& o) {
  s.debut_objet();
  champ(s, "fichiers", o.fichiers);
  champ(s, "dossier", o.dossier);
  s.fin_objet();
}

std::optional<std::string> url_fichier_vers_chemin(std::string_view t) {
  if (t.size() < 8 || (t.substr(0, 8) != "file:///" && t.substr(0, 8) != "FILE:///")) return std::nullopt;
  std::string chemin = "/";
  for (std::size_t i = 8; i < t.size(); ++i) {
    if (t[i] == '%' && i + 2 < t.size() && valeur_hex(t[i + 1]) >= 0 && valeur_hex(t[i + 2]) >= 0) {
      const char c = static_cast<char>(valeur_hex(t[i + 1]) * 16 + valeur_hex(t[i + 2]));
      if (c == '\0') return std::nullopt;  // a NUL would cut the path short
      chemin.push_back(c);
      i += 2;
    } else {
      chemin.push_back(t[i]);
    }
  }
  return chemin;
}

bool memes_chemins(std::string_view a, std::string_view b) { return composants(a) == composants(b); }

Lot chemins_depuis_arguments(const std::vector<std::string>& arguments, const std::string& dossier_travail) {
  Lot lot;
  for (const auto& brut : arguments) {
    std::string_view a = rogner(brut);
    while (!a.empty() && a.front() == '"') a.remove_prefix(1);
    while (!a.empty() && a.back() == '"') a.remove_suffix(1);
    // Options are recognised after the quotes are gone, so a quoted "-x" is skipped too. From here
    // `a` has at least one character, which front() below relies on.
    if (a.empty() || a.front() == '-') continue;
    std::string chemin;
    if (auto u = url_fichier_vers_chemin(a)) {
      chemin = std::move(*u);
    } else {
      chemin = std::string(a);
    }
    // stat would stop at the NUL and examine a shorter path than the one stored.
    if (chemin.find('\0') != std::string::npos) continue;
    // "x.flac" launched from "/srv" becomes "/srv/x.flac". With no working folder known the path
    // stays relative, and stat resolves it against this process's own.
    if (chemin.front() != '/' && !dossier_travail.empty()) {
      chemin = dossier_travail + (dossier_travail.back() == '/' ? "" : "/") + chemin;
    }
    struct stat st;
    // stat follows links, so a link to an audio file or a folder is accepted like its target; a
    // path that can't be examined is left out.
    if (stat(chemin.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) && est_audio(chemin)) {
      ajouter_sans_doublon(lot.fichiers, std::move(chemin));
    } else if (S_ISDIR(st.st_mode)) {
      ajouter_sans_doublon(lot.dossiers, std::move(chemin));
    }
  }
  return lot;
}

std::optional<Ouverture> ouverture_depuis_chemins(const Lot& lot) {
  if (lot.fichiers.empty() && lot.dossiers.empty()) return std::nullopt;
  Ouverture o;
  o.fichiers = lot.fichiers;
  // Files win over folders: given a.flac and two folders, the request has a.flac and its parent,
  // and both folder arguments are dropped. Without files only the first folder is kept.
  if (!lot.fichiers.empty()) {
    o.dossier = parent(lot.fichiers.front());
  } else {
    o.dossier = lot.dossiers.front();
  }
  return o;
}

std::optional<Ouverture> ouverture_depuis_lancement(const std::vector<std::string>& arguments,
                                                    const std::string& dossier_travail) {
  return ouverture_depuis_chemins(chemins_depuis_arguments(arguments, dossier_travail));
}

std::string message_ouvrir(const Ouverture& o) { return "ouvrir:" + en_json(o); }

void stocker_ouverture_lancement(std::optional<Ouverture> o) {
  std::lock_guard v(g_lancement_mutex);
  g_lancement = std::move(o);
}

std::optional<Ouverture> prendre_ouverture_demandee() {
  std::lock_guard v(g_lancement_mutex);
  std::optional<Ouverture> o = std::move(g_lancement);
  // A moved-from optional still holds a value, so without the reset a second call would answer an
  // emptied request instead of nothing.
  g_lancement.reset();
  return o;
}

void RelaisOuverture::transmettre(Lot lot, std::chrono::nanoseconds age) {
  if (lot.fichiers.empty() && lot.dossiers.empty()) return;
  // A start-up longer than this is taken as this long: no group waits for ever.
  constexpr std::chrono::nanoseconds kAgeMax = std::chrono::seconds(5);
  age = std::clamp(age, std::chrono::nanoseconds::zero(), kAgeMax);
  const Instant maintenant = std::chrono::steady_clock::now();
  const Instant debut = maintenant - std::chrono::duration_cast<std::chrono::steady_clock::duration>(age);
  std::lock_guard v(mutex_);
  for (auto& g : en_attente_) {
    // The distance is taken both ways, because a launch that arrives later may have started
    // earlier.
    const auto ecart = debut > g->debut ? debut - g->debut : g->debut - debut;
    if (ecart > delai_) continue;
    // Joining a group leaves its deadline unchanged, so a stream of launches can't postpone the
    // delivery.
    for (auto& f : lot.fichiers) ajouter_sans_doublon(g->lot.fichiers, std::move(f));
    for (auto& d : lot.dossiers) ajouter_sans_doublon(g->lot.dossiers, std::move(d));
    return;
  }
  auto groupe = std::make_shared<Groupe>(Groupe{debut, std::move(lot)});
  en_attente_.push_back(groupe);
  // With an age of 1 s and the default delay, the deadline is 1.3 s from now. A launch begun 0.3 s
  // after this one that needs 2 s to start arrives just then.
  const Instant echeance = maintenant + delai_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(age);
  try {
    // The detached thread holds a shared_ptr to the relay, which keeps it alive through the sleep;
    // the relay must therefore itself be owned by a shared_ptr.
    lancer_fil_nomme("ulma-ouverture", [soi = shared_from_this(), groupe, echeance] { soi->fil(groupe, echeance); })
        .detach();
  } catch (const std::system_error&) {
    // No thread: deliver at once rather than keep the request pending for ever.
    en_attente_.pop_back();
    // mutex_ has been held since the group was pushed, so the last entry just removed was this
    // one. The sink runs under that lock here and must not call back into the relay.
    if (auto o = ouverture_depuis_chemins(groupe->lot)) puits_(*o);
  }
}

// Once the group is out of the list, later launches can no longer join it and start a new one, so
// its lot can be moved out.
std::optional<Lot> RelaisOuverture::prendre(const std::shared_ptr<Groupe>& groupe) {
  std::lock_guard v(mutex_);
  auto it = std::find(en_attente_.begin(), en_attente_.end(), groupe);
  if (it == en_attente_.end()) return std::nullopt;
  en_attente_.erase(it);
  return std::move(groupe->lot);
}

void RelaisOuverture::fil(std::shared_ptr<Groupe> groupe, Instant echeance) {
  std::this_thread::sleep_until(echeance);  // the merge window of one group of launches
  std::optional<Lot> lot = prendre(groupe);
  if (!lot) return;
  // The lock was released in prendre, so a slow sink doesn't hold up transmettre.
  if (auto o = ouverture_depuis_chemins(*lot)) puits_(*o);
}

void poster_ouverture(BoiteAuxLettres& boite, const Ouverture& o) { boite.poster_message(message_ouvrir(o)); }

namespace {
constexpr LigneCommande kLignesOuverture[] = {{"ouverture_demandee", Mode::Immediat, commande_ouverture_demandee}};
static_assert(lignes_conformes(kLignesOuverture), "the launch row names a command of the table with its mode");
}  // namespace

std::span<const LigneCommande> commandes_ouverture() { return kLignesOuverture; }

}  // namespace ulma
