/*
 * Lists folders and audio files for browsing and writes the results as JSON. One directory loop,
 * `parcourir`, drops the names that `saute` matches, classifies the rest through `lire_entree` and
 * hands them to a callback: `lister` sorts one folder's entries into two lists, while
 * `lister_tout` walks a whole tree with its own stack. `racines` checks the known folders on the
 * calling thread, then probes the mounted volumes on detached threads that report into a shared
 * `Sondes` block guarded by its mutex. That block is the only state that can outlive a call, kept
 * alive by probes still running.
 */
#include "bibliotheque/dossiers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "formats/est_audio.h"
#include "plateforme/fils.h"
#include "plateforme/racines_systeme.h"

namespace ulma {

void ecrire_json(SortieJson& s, const ElementDossier& e) {
  s.debut_objet();
  champ(s, "name", e.name);
  champ(s, "path", e.path);
  champ(s, "size", e.size);
  champ(s, "sub", e.sub);
  s.fin_objet();
}

void ecrire_json(SortieJson& s, const ContenuDossier& c) {
  s.debut_objet();
  champ(s, "dossiers", c.dossiers);
  champ(s, "fichiers", c.fichiers);
  s.fin_objet();
}

void ecrire_json(SortieJson& s, const ContenuArborescence& c) {
  s.debut_objet();
  champ(s, "fichiers", c.fichiers);
  champ(s, "tronque", c.tronque);
  s.fin_objet();
}

namespace {

// --- Roots ---

struct Connu {
  DossierUtilisateur dossier;
  const char* nom;
};

// Array order is the order of the result, and `nom` is the label the page gets, whatever the
// folder is called on disk.
constexpr Connu kConnus[] = {
    {DossierUtilisateur::Bureau, "Bureau"},
    {DossierUtilisateur::Telechargements, "Téléchargements"},
    {DossierUtilisateur::Musique, "Musique"},
    {DossierUtilisateur::Documents, "Documents"},
    {DossierUtilisateur::Videos, "Vidéos"},
    {DossierUtilisateur::Personnel, "Dossier personnel"},
};

constexpr auto kDelaiSondes = std::chrono::milliseconds(1500);

// `SansReponse` is the starting value, so a late probe or one that never started reads the same;
// only `Absent` removes a volume from the list.
enum class Etat : std::uint8_t { SansReponse, Present, Absent };

// Shared by the probes of one `racines` call and the call itself; the probes may outlive
// the call, so each holds a reference.
struct Sondes {
  std::mutex verrou;  // guards etats and repondus
  std::condition_variable reponse;
  std::vector<Etat> etats;
  std::size_t repondus = 0;
};

// --- Enumeration ---

bool commence_par_point_ou_dollar(std::string_view nom) {
  return !nom.empty() && (nom[0] == '.' || nom[0] == '$');
}

// Only A to Z are folded; bytes above 127 must match exactly, so "É" and "é" differ.
bool egal_sans_casse_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool saute(std::string_view nom) {
  return commence_par_point_ou_dollar(nom) || egal_sans_casse_ascii(nom, "System Volume Information");
}

constexpr std::array<std::string_view, 6> kDossiersExclus{
    "windows", "appdata", "programdata", "node_modules", "program files", "program files (x86)"};
constexpr std::array<std::string_view, 3> kCheminsSysteme{"/proc", "/sys", "/dev"};

// The names match at any depth, the system paths only in full: "/proc" is excluded, "/mnt/x/proc"
// is not.
bool exclu(std::string_view nom, std::string_view chemin) {
  for (auto x : kDossiersExclus) {
    if (egal_sans_casse_ascii(nom, x)) return true;
  }
  for (auto x : kCheminsSysteme) {
    if (chemin == x) return true;
  }
  return false;
}

// A slash is added only when missing, so "/" and "proc" give "/proc" rather than "//proc", which
// `exclu` would not match.
std::string joindre(const std::string& dossier, std::string_view nom) {
  std::string c;
  c.reserve(dossier.size() + 1 + nom.size());
  c = dossier;
  if (c.empty() || c.back() != '/') c.push_back('/');
  c.append(nom);
  return c;
}

enum class Genre { Dossier, Fichier, Autre };

// One readable, not skipped entry: its kind, and for a regular file its size. Links are
// `Autre`. The file's attributes are asked only when the listing lacks its type, and for
// files that pass the audio test (for their size).
struct Entree {
  Genre genre = Genre::Autre;
  std::uint64_t taille = 0;
};

// False means the entry is dropped. A link whose type the listing lacks gets past the first test,
// but the attributes are read without following it, so it ends as `Autre`.
bool lire_entree(int fd, const dirent* d, Entree& e) {
  unsigned char type = d->d_type;
  if (type == DT_LNK) return false;
  if (type == DT_DIR) {
    e.genre = Genre::Dossier;
    return true;
  }
  if (type != DT_REG && type != DT_UNKNOWN) return false;
  // `Autre` is enough here because the callbacks act only on `Dossier` and `Fichier`.
  if (type == DT_REG && !est_audio(d->d_name)) {
    e.genre = Genre::Autre;
    return true;
  }
  struct stat st;
  if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    e.genre = Genre::Dossier;
  } else if (S_ISREG(st.st_mode)) {
    e.genre = Genre::Fichier;
    e.taille = static_cast<std::uint64_t>(st.st_size);
  } else {
    e.genre = Genre::Autre;
  }
  return true;
}

// Calls `f(name, entry)` for every readable entry not skipped. False with errno set when
// the folder cannot be opened.
template <class F>
bool parcourir(const std::string& chemin, F&& f) {
  DIR* dir = ::opendir(chemin.c_str());
  if (dir == nullptr) return false;
  // The descriptor belongs to `dir` and goes with `closedir`; it must not be closed separately.
  const int fd = ::dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (d == nullptr) break;
    // This view points into the directory stream's buffer, which the next `readdir` may overwrite,
    // so callbacks copy the name.
    const std::string_view nom(d->d_name);
    if (nom == "." || nom == ".." || saute(nom)) continue;
    Entree e;
    if (!lire_entree(fd, d, e)) continue;
    // A callback that stops the walk still gets true back, since the folder did open; it needs its
    // own flag, as `arret` in `lister_tout`.
    if (!f(nom, e)) break;
  }
  ::closedir(dir);
  return true;
}

}  // namespace

std::vector<ElementDossier> racines() {
  std::vector<ElementDossier> v;
  for (const auto& c : kConnus) {
    auto p = chemin_dossier_utilisateur(c.dossier);
    if (p && est_dossier(*p)) v.push_back({c.nom, *p, 0, {}});
  }

  const std::vector<VolumeMonte> volumes = volumes_montes();
  auto sondes = std::make_shared<Sondes>();
  // Sized before the first thread starts, so each probe writes its own index and the vector never
  // moves under them.
  sondes->etats.assign(volumes.size(), Etat::SansReponse);
  std::size_t lances = 0;
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    try {
      // Everything is captured by value: `volumes` is a local that may be gone when a slow probe
      // finishes.
      lancer_fil_nomme("ulma-lecteur", [sondes, i, chemin = volumes[i].chemin] {
        // Tested outside the lock, or one stuck volume would block the other probes and the
        // waiting call.
        const bool present = est_dossier(chemin);
        {
          std::lock_guard g(sondes->verrou);
          sondes->etats[i] = present ? Etat::Present : Etat::Absent;
          ++sondes->repondus;
        }
        sondes->reponse.notify_one();
      }).detach();
      // Counts only the probes that started. With 3 volumes and one failed start the wait ends
      // after 2 answers instead of running to the deadline.
      ++lances;
    } catch (const std::system_error&) {
      // A probe that cannot start leaves its volume unanswered: listed.
    }
  }
  std::vector<Etat> etats;
  {
    std::unique_lock g(sondes->verrou);
    // With no volumes, 0 >= 0 ends the wait at once. The outcome is not looked at because the
    // states already tell who answered.
    sondes->reponse.wait_for(g, kDelaiSondes, [&] { return sondes->repondus >= lances; });
    // Copied under the lock, since late probes can still write to the shared vector.
    etats = sondes->etats;
  }
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    if (etats[i] == Etat::Absent) continue;
    v.push_back({"Disque " + volumes[i].nom, volumes[i].chemin, 0, {}});
  }
  return v;
}

Resultat<ContenuDossier> lister(const std::string& chemin) {
  ContenuDossier c;
  const bool ok = parcourir(chemin, [&](std::string_view nom, const Entree& e) {
    if (e.genre == Genre::Dossier) {
      c.dossiers.push_back({std::string(nom), joindre(chemin, nom), 0, {}});
    } else if (e.genre == Genre::Fichier && est_audio(nom)) {
      c.fichiers.push_back({std::string(nom), joindre(chemin, nom), e.taille, {}});
    }
    return true;
  });
  // Must directly follow the walk: `errno` is still the one left by `opendir`.
  if (!ok) return erreur(std::strerror(errno));
  return c;
}

ContenuArborescence lister_tout(const std::string& chemin) { return lister_tout(chemin, LIMITE_ARBORESCENCE); }

ContenuArborescence lister_tout(const std::string& chemin, std::size_t limite) {
  struct Niveau {
    std::string chemin;
    std::string sub;
    int profondeur;
  };
  ContenuArborescence r;
  r.fichiers.reserve(1024);
  std::vector<Niveau> pile;
  pile.push_back({chemin, {}, 0});
  std::vector<Niveau> trouves;
  while (!pile.empty()) {
    Niveau n = std::move(pile.back());
    pile.pop_back();
    trouves.clear();
    bool arret = false;
    parcourir(n.chemin, [&](std::string_view nom, const Entree& e) {
      if (e.genre == Genre::Dossier) {
        // The starting folder has depth 0. A folder found at depth 23 is stacked as 24 and its
        // files are listed, but its own sub-folders are not.
        if (n.profondeur < PROFONDEUR_ARBORESCENCE) {
          std::string p = joindre(n.chemin, nom);
          // Tested before stacking, so an excluded folder's whole subtree is never opened.
          if (!exclu(nom, p)) {
            std::string sub = n.sub.empty() ? std::string(nom) : n.sub + " / " + std::string(nom);
            trouves.push_back({std::move(p), std::move(sub), n.profondeur + 1});
          }
        }
      } else if (e.genre == Genre::Fichier && est_audio(nom)) {
        // Truncation is declared only when one more file turns up: with a limit of 3, three files
        // leave `tronque` false and a fourth sets it.
        if (r.fichiers.size() >= limite) {
          arret = true;
          return false;
        }
        r.fichiers.push_back({std::string(nom), joindre(n.chemin, nom), e.taille, n.sub});
      }
      return true;
    });
    if (arret) {
      r.tronque = true;
      return r;
    }
    // Pushed in the order found: the last found is entered first.
    for (auto& t : trouves) pile.push_back(std::move(t));
  }
  return r;
}

std::vector<bool> fichiers_dossiers_etat(const std::vector<std::string>& chemins) {
  std::vector<bool> v;
  v.reserve(chemins.size());
  for (const auto& c : chemins) v.push_back(est_dossier(c));
  return v;
}

}  // namespace ulma
