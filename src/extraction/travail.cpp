/*
 * Resolves the folder each kind of output goes to, from an optional user choice and a default
 * under the user's own folders. A choice is trimmed, then tested by creating a probe file in it;
 * blank or refused choices fall back to the default, and only a refused one raises hors_choix. The
 * choisi path builds the default only once the choice has failed, whereas dossiers_etat builds the
 * three defaults first because it reports them beside the folders in use. Resolving can therefore
 * create folders on disk.
 */
#include "extraction/travail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "commun/utf8.h"
#include "plateforme/racines_systeme.h"

namespace ulma {

void ecrire_json(SortieJson& s, const EtatDossier& e) {
  s.debut_objet();
  champ(s, "chemin", e.chemin);
  champ(s, "defaut", e.defaut);
  champ(s, "hors_choix", e.hors_choix);
  s.fin_objet();
}

void ecrire_json(SortieJson& s, const DossiersTravail& d) {
  s.debut_objet();
  champ(s, "enregistrements", d.enregistrements);
  champ(s, "extraits", d.extraits);
  champ(s, "videos", d.videos);
  s.fin_objet();
}

namespace {

std::atomic<std::uint64_t> g_compteur_essais{0};  // process-wide, one per probe

// One kind of output: the user folder tried first, the path appended to whichever folder is found,
// and the error text when none is.
struct Base {
  DossierUtilisateur premier;
  const char* sous_chemin;
  const char* introuvable;
};

// Tries b.premier, then Documents, then the home folder, and creates the sub-path under the first
// one usable. The home path is accepted without checking that it exists, so the introuvable error
// appears only when no home path is known either; a bad home shows up as a creation failure below.
Resultat<std::string> defaut(const Base& b) {
  std::optional<std::string> base;
  for (auto d : {b.premier, DossierUtilisateur::Documents, DossierUtilisateur::Personnel}) {
    base = chemin_dossier_utilisateur(d);
    if (base && (d == DossierUtilisateur::Personnel || est_dossier(*base))) break;
    base.reset();
  }
  if (!base) return erreur(b.introuvable);
  // A base of "/" already ends in a slash; joining it the usual way would give "//Ulma".
  std::string chemin = *base == "/" ? std::string("/") + b.sous_chemin : *base + "/" + b.sous_chemin;
  std::error_code ec;
  std::filesystem::create_directories(chemin, ec);
  if (ec || !est_dossier(chemin)) {
    // Without an error code, the path still failed the folder check, so ENOTDIR supplies the
    // reason.
    const std::string texte = ec ? ec.message() : std::strerror(ENOTDIR);
    return erreur("Impossible de créer « " + chemin + " » : " + texte);
  }
  return chemin;
}

const Base kEnregistrements{DossierUtilisateur::Musique, "Ulma/Enregistrements", "Dossier Musique introuvable."};
const Base kExtraits{DossierUtilisateur::Musique, "Ulma/Extraits", "Dossier Musique introuvable."};
const Base kVideos{DossierUtilisateur::Videos, "Ulma", "Dossier Vidéos introuvable."};

// The default is neither looked up nor created while the choice works, so a missing Music folder
// does not matter to a user whose chosen folder is writable.
Resultat<DossierChoisi> choisi(const std::optional<std::string>& choix, const Base& b) {
  const std::string rogne = choix ? rogner_unicode(*choix) : std::string();
  if (!rogne.empty() && dossier_inscriptible(rogne)) return DossierChoisi{rogne, false};
  auto d = defaut(b);
  if (!d.ok()) return std::move(d).prendre_erreur();
  return DossierChoisi{*d, !rogne.empty()};
}

}  // namespace

bool dossier_inscriptible(const std::string& chemin) {
  if (!est_dossier(chemin)) return false;
  // Relaxed order is enough: threads need distinct numbers, not any ordering of other memory. The
  // pid keeps two processes probing the same folder apart.
  const std::uint64_t n = g_compteur_essais.fetch_add(1, std::memory_order_relaxed);
  std::string essai = chemin;
  if (essai.back() != '/') essai.push_back('/');
  essai += ".ulma-essai-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp";
  const int fd = ::open(essai.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(essai.c_str());
  return true;
}

// Takes a default that is already made, so there is no error to return. With default "/m", a
// choice of "  " gives {"/m", false} and an unwritable "/x" gives {"/m", true}.
DossierChoisi dossier_ou_defaut(const std::optional<std::string>& choix, const std::string& defaut_) {
  const std::string rogne = choix ? rogner_unicode(*choix) : std::string();
  if (rogne.empty()) return {defaut_, false};
  if (dossier_inscriptible(rogne)) return {rogne, false};
  return {defaut_, true};
}

Resultat<std::string> dossier_enregistrements_defaut() { return defaut(kEnregistrements); }
Resultat<std::string> dossier_extraits_defaut() { return defaut(kExtraits); }
Resultat<std::string> dossier_videos_defaut() { return defaut(kVideos); }

Resultat<DossierChoisi> dossier_enregistrements_choisi(const std::optional<std::string>& c) {
  return choisi(c, kEnregistrements);
}
Resultat<DossierChoisi> dossier_extraits_choisi(const std::optional<std::string>& c) { return choisi(c, kExtraits); }
Resultat<DossierChoisi> dossier_videos_choisi(const std::optional<std::string>& c) { return choisi(c, kVideos); }

Resultat<DossiersTravail> dossiers_etat(const std::optional<std::string>& enregistrements,
                                        const std::optional<std::string>& extraits,
                                        const std::optional<std::string>& videos) {
  auto e = dossier_enregistrements_defaut();
  if (!e.ok()) return std::move(e).prendre_erreur();
  auto x = dossier_extraits_defaut();
  if (!x.ok()) return std::move(x).prendre_erreur();
  auto v = dossier_videos_defaut();
  if (!v.ok()) return std::move(v).prendre_erreur();
  // The default d is kept next to the resolved path even when the choice wins, so both can be
  // shown.
  const auto etat = [](const std::optional<std::string>& c, const std::string& d) {
    const DossierChoisi r = dossier_ou_defaut(c, d);
    return EtatDossier{r.chemin, d, r.hors_choix};
  };
  return DossiersTravail{etat(enregistrements, *e), etat(extraits, *x), etat(videos, *v)};
}

}  // namespace ulma
