/*
 * Holds one output video at a time in `g_video`, guarded by `g_verrou_video`. `video_ouvrir`
 * creates the file under a filtered, free name, `video_ecrire` then fills it by position, and
 * `video_fermer` or `video_abandonner` ends it; a write with nothing open is an error. The first
 * failed write is remembered in the held state, so closing deletes the file even when later writes
 * succeed. `video_montrer` and `video_dossier` do not touch this state.
 */
#include "atelier/video.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "commun/texte.h"
#include "commun/utf8.h"
#include "formats/decodage.h"
#include "plateforme/gestionnaire_fichiers.h"

namespace ulma {

void ecrire_json(SortieJson& s, const VideoOuverte& v) {
  s.debut_objet();
  champ(s, "chemin", v.chemin);
  champ(s, "hors_choix", v.hors_choix);
  s.fin_objet();
}

namespace {

struct VideoEnCours {
  std::string chemin;
  int fd = -1;
  std::uint64_t ecrits = 0;  // the end of the furthest byte written
  // The first write that failed: the file is incomplete and is never kept.
  std::optional<Erreur> echec;
};

std::mutex g_verrou_video;
std::optional<VideoEnCours> g_video;  // under g_verrou_video

// Call it with the lock held and reset `g_video` after it: the descriptor is closed here, but the
// path would still look like a held video.
void effacer(VideoEnCours& v) {
  if (v.fd >= 0) ::close(v.fd);
  v.fd = -1;
  ::unlink(v.chemin.c_str());
}

std::string texte_systeme(int code) { return std::error_code(code, std::generic_category()).message(); }

// The first `n` code points of `s`, cut before the one that would pass `octets` bytes.
std::string couper(const std::string& s, std::size_t n, std::size_t octets) {
  std::size_t i = 0, compte = 0;
  while (i < s.size() && compte < n) {
    // At least one byte is taken each turn, so the loop ends even where no valid sequence starts.
    const std::size_t l = std::max<std::size_t>(1, longueur_utf8(s, i));
    if (i + l > octets) break;
    i += l;
    ++compte;
  }
  return s.substr(0, i);
}

void sans_fin_de_points(std::string& s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
}

// Only the part before the first dot counts, in any ASCII case: "Con.essai" is reserved, "console"
// is not.
bool nom_reserve(const std::string& nom) {
  std::string tete = nom.substr(0, nom.find('.'));
  for (auto& c : tete) c = minuscule_ascii(c);
  if (tete == "con" || tete == "prn" || tete == "aux" || tete == "nul") return true;
  return tete.size() == 4 && (tete.starts_with("com") || tete.starts_with("lpt")) && tete[3] >= '0' && tete[3] <= '9';
}

// `lstat` does not follow links, so a link whose target is gone still counts as a taken name.
bool existe(const std::string& chemin) {
  struct stat st;
  return ::lstat(chemin.c_str(), &st) == 0;
}

// `O_EXCL` makes the creation fail on a name already there, so an existing file is never truncated
// or written through a link.
constexpr int kCreation = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;

}  // namespace

std::string filtrer_nom(const std::string& nom) {
  static constexpr std::string_view kInterdits = "\\/:*?\"<>|";
  std::string r;
  r.reserve(nom.size());
  for (std::size_t i = 0; i < nom.size();) {
    const auto p = decoder_utf8(nom, i);
    // A bad byte is replaced alone and reading resumes at the next one, so the valid text after it
    // survives.
    if (!p) {
      r += kRemplacementUtf8;
      ++i;
      continue;
    }
    const char32_t c = p->valeur;
    if (c < 32 || (c >= 127 && c <= 159) || (c < 128 && kInterdits.find(static_cast<char>(c)) != std::string_view::npos))
      r.push_back(' ');
    else r.append(nom, i, p->longueur);
    i += p->longueur;
  }
  return r;
}

std::string base_nom_video(const std::string& nom) {
  const std::string f = filtrer_nom(nom);
  std::string mots;
  for (std::size_t i = 0; i < f.size();) {
    const auto p = decoder_utf8(f, i);  // valid: filtrer_nom leaves no bad byte
    const std::size_t l = p ? p->longueur : 1;
    if (p && espace_unicode(p->valeur)) {
      // A space goes in only after a word, so leading spaces vanish and runs shrink to one: "  a
      // b" gives "a b".
      if (!mots.empty() && mots.back() != ' ') mots.push_back(' ');
    } else {
      mots.append(f, i, l);
    }
    i += l;
  }
  std::string b = couper(mots, 120, kOctetsNomVideoMax);
  sans_fin_de_points(b);
  if (nom_reserve(b)) {
    // The prefix adds five bytes, so the name is cut to the byte limit again, and that cut can
    // leave a new trailing space or dot.
    b = couper("Ulma " + b, std::string::npos, kOctetsNomVideoMax);
    sans_fin_de_points(b);
  }
  return b.empty() ? "Ulma" : b;
}

Erreur erreur_ecriture(const std::string& chemin, int code) {
  if (code == ENOSPC || code == EDQUOT)
    return erreur("Le disque est plein : « " + chemin + " » n'a pas pu être écrit en entier.");
  return erreur("Écriture impossible dans « " + chemin + " » : " + texte_systeme(code));
}

Resultat<VideoOuverte> video_ouvrir(const std::optional<std::string>& vers, const std::string& nom) {
  // The folder is resolved before the lock and before the held video is dropped, so a bad folder
  // leaves that video as it was.
  auto dossier = dossier_videos_choisi(vers);
  if (!dossier.ok()) return std::move(dossier).prendre_erreur();
  std::lock_guard l(g_verrou_video);
  if (g_video) {
    effacer(*g_video);
    g_video.reset();
  }
  const std::string base = base_nom_video(nom);
  std::string prefixe = dossier->chemin;
  if (prefixe.empty() || prefixe.back() != '/') prefixe.push_back('/');
  prefixe += base;
  // Free names in order; a name taken between the look and the creation passes to the next.
  for (long n = 1; n <= 100000; ++n) {
    // For a base "Clip" the names tried are "Clip.mp4", "Clip (2).mp4", up to "Clip (99999).mp4",
    // then the one with the process number, where any failure is final.
    const std::string chemin = n == 1     ? prefixe + ".mp4"
                             : n <= 99999 ? prefixe + " (" + std::to_string(n) + ").mp4"
                                          : prefixe + " " + std::to_string(::getpid()) + ".mp4";
    if (n < 100000 && existe(chemin)) continue;
    const int fd = ::open(chemin.c_str(), kCreation, 0666);
    if (fd < 0) {
      if (errno == EEXIST && n < 100000) continue;
      return erreur("Impossible de créer « " + chemin + " » : " + texte_systeme(errno));
    }
    g_video = VideoEnCours{chemin, fd, 0, std::nullopt};
    return VideoOuverte{chemin, dossier->hors_choix};
  }
  return erreur("Impossible de créer « " + prefixe + ".mp4 » : " + texte_systeme(EEXIST));
}

Resultat<void> video_ecrire(std::span<const std::uint8_t> corps) {
  if (corps.size() < 8) return erreur("Écriture vide.");
  std::uint64_t position = 0;
  // The lowest byte comes first, so the loop runs from the last byte down: 01 02 followed by six
  // zeros gives 513.
  for (int i = 7; i >= 0; --i) position = position << 8 | corps[static_cast<std::size_t>(i)];
  const auto donnees = corps.subspan(8);
  std::lock_guard l(g_verrou_video);
  if (!g_video) return erreur("Aucune vidéo en cours d'écriture.");
  VideoEnCours& v = *g_video;
  const auto echec = [&](Erreur e) -> Resultat<void> {
    // Later failures return their own error but do not replace the first, which is the one
    // `video_fermer` reports.
    if (!v.echec) v.echec = e;
    return e;
  };
  // With 10 bytes written, a chunk may start at 10 + 64 MiB at the latest. The second test keeps
  // the end of the chunk within a signed 64-bit file offset.
  if (position > v.ecrits + kMorceauVideoMax || donnees.size() > static_cast<std::uint64_t>(INT64_MAX) - position)
    return echec(erreur("Écriture hors du fichier « " + v.chemin + " » : position " + std::to_string(position) + " pour " +
                        std::to_string(v.ecrits) + " octets écrits."));
  std::size_t fait = 0;
  while (fait < donnees.size()) {
    const ssize_t n = ::pwrite(v.fd, donnees.data() + fait, donnees.size() - fait, static_cast<off_t>(position + fait));
    if (n < 0 && errno == EINTR) continue;
    // A write that makes no progress is treated as a full disk; retrying it could loop forever.
    if (n <= 0) return echec(erreur_ecriture(v.chemin, n < 0 ? errno : ENOSPC));
    fait += static_cast<std::size_t>(n);
    // The maximum matters when the muxer goes back to rewrite earlier bytes: the furthest end must
    // not shrink. It also moves on after a partial write.
    v.ecrits = std::max<std::uint64_t>(v.ecrits, position + fait);
  }
  return {};
}

Resultat<std::optional<std::string>> video_fermer(bool garder) {
  std::optional<VideoEnCours> v;
  {
    std::lock_guard l(g_verrou_video);
    // The video is taken out under the lock and flushed outside it, so a slow `fsync` does not
    // block the other calls.
    v.swap(g_video);
  }
  if (!v) return std::optional<std::string>{};
  int code = 0;
  while (::fsync(v->fd) != 0) {
    if (errno == EINTR) continue;
    code = errno;
    break;
  }
  // The descriptor is not closed a second time on `EINTR`: Linux has already released it, and its
  // number may belong to another file. An earlier flush error takes precedence.
  if (::close(v->fd) != 0 && code == 0 && errno != EINTR) code = errno;
  v->fd = -1;
  // The file survives only if it is to be kept and the flush, the close and the writes all
  // succeeded. When dropping it was the request, errors are not reported.
  if (!garder || code != 0 || v->echec) {
    ::unlink(v->chemin.c_str());
    if (!garder) return std::optional<std::string>{};
    if (v->echec) return *v->echec;
    return erreur_ecriture(v->chemin, code);
  }
  return std::optional<std::string>{v->chemin};
}

void video_abandonner() {
  std::lock_guard l(g_verrou_video);
  if (!g_video) return;
  effacer(*g_video);
  g_video.reset();
}

Resultat<void> video_montrer(const std::string& chemin, bool ouvrir) {
  const std::string nom = nom_fichier(chemin);
  const std::size_t point = nom.rfind('.');
  std::error_code e;
  // The extension is tested first, so a path without ".mp4" never reaches the file system; a
  // folder named "x.mp4" fails the second test.
  if (point == std::string::npos || !egal_sans_casse_ascii(std::string_view(nom).substr(point + 1), "mp4") ||
      !std::filesystem::is_regular_file(chemin, e))
    return erreur("Introuvable : « " + nom + " »");
  auto r = montrer_dans_gestionnaire(chemin, false, !ouvrir);
  if (!r.ok()) return erreur("Explorateur indisponible : " + r.erreur().message);
  return {};
}

Resultat<EtatDossier> video_dossier(const std::optional<std::string>& vers) {
  auto d = dossier_videos_defaut();
  if (!d.ok()) return std::move(d).prendre_erreur();
  const DossierChoisi c = dossier_ou_defaut(vers, *d);
  return EtatDossier{c.chemin, *d, c.hors_choix};
}

}  // namespace ulma
