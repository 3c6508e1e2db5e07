/*
 * Checks audio files and sends them to the Trash, at once or from a list held until it is flushed.
 * `fichiers_corbeille` stops at the first path that fails its check, whereas
 * `vider_corbeille_attente` drops such paths and sends the rest. Both turn the given paths into
 * disk paths with `chemin_sur_disque` before testing them. The pending list is the only state kept
 * between calls.
 */
#include "bibliotheque/fichiers.h"

#include <sys/stat.h>

#include <mutex>

#include "commun/chemins.h"
#include "formats/est_audio.h"
#include "plateforme/corbeille.h"

namespace ulma {

namespace {

// The pending list. `g_verrou_attente` guards `g_attente`, held only to replace or take it.
std::mutex g_verrou_attente;
std::vector<std::string> g_attente;

std::string nom_de(const std::string& chemin) {
  std::string_view c = chemin;
  while (c.size() > 1 && c.back() == '/') c.remove_suffix(1);
  if (c == "/") return {};
  const auto barre = c.rfind('/');
  return std::string(barre == std::string_view::npos ? c : c.substr(barre + 1));
}

// `lstat` does not follow links, so a dangling link still counts as existing.
bool existe(const std::string& chemin) {
  struct stat st;
  return ::lstat(chemin.c_str(), &st) == 0;
}

}  // namespace

Resultat<void> verifier_fichier_audio(const std::string& chemin) {
  struct stat st;
  if (::stat(chemin.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (est_audio(chemin)) return {};
    return erreur("« " + nom_de(chemin) + " » n'est pas un fichier audio.");
  }
  return erreur("Introuvable : « " + nom_de(chemin) + " »");
}

Resultat<void> vers_corbeille(const std::vector<std::string>& chemins) { return envoyer_a_la_corbeille(chemins); }

Resultat<std::vector<std::string>> fichiers_corbeille(const std::vector<std::string>& chemins) {
  if (chemins.empty()) return std::vector<std::string>{};
  std::vector<std::string> disque;
  disque.reserve(chemins.size());
  for (const auto& c : chemins) disque.push_back(chemin_sur_disque(c));
  for (const auto& c : disque) {
    if (auto v = verifier_fichier_audio(c); !v.ok()) return std::move(v).prendre_erreur();
  }
  if (auto r = vers_corbeille(disque); !r.ok()) return std::move(r).prendre_erreur();
  std::vector<std::string> partis;
  // What left is read from the disk, not from the Trash's reply. Index i pairs each disk path with
  // the path as requested, which is the form returned.
  for (std::size_t i = 0; i < chemins.size(); ++i) {
    if (!existe(disque[i])) partis.push_back(chemins[i]);
  }
  return partis;
}

void fichiers_corbeille_attente(std::vector<std::string> chemins) {
  std::lock_guard g(g_verrou_attente);
  g_attente = std::move(chemins);
}

void vider_corbeille_attente() {
  std::vector<std::string> liste;
  {
    // The lock covers only the swap: file checks and the Trash run without blocking a new list,
    // and two concurrent calls cannot send the same one.
    std::lock_guard g(g_verrou_attente);
    liste.swap(g_attente);
  }
  std::vector<std::string> envoi;
  for (auto& c : liste) {
    std::string d = chemin_sur_disque(c);
    if (verifier_fichier_audio(d).ok()) envoi.push_back(std::move(d));
  }
  if (!envoi.empty()) (void)vers_corbeille(envoi);
}

}  // namespace ulma
