/*
 * Copies, moves or converts audio files into a folder, and renames a single file in place.
 * `fichiers_transferer` checks the folder and the conversion options once, then passes the sources
 * one by one to a `Transfert`, which picks the target name, settles conflicts and records the
 * outcome in a shared `BilanTransfert`, so one failed source does not stop the next. Copies and
 * conversions go into a `FichierProvisoire` and get their final name only once complete, while a
 * move tries a plain rename first. Reports carry the page's paths, system calls the disk paths.
 */
#include "bibliotheque/transferts.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string_view>

#include "bibliotheque/fichiers.h"
#include "commun/chemins.h"
#include "commun/json_sortie.h"
#include "commun/provisoire.h"
#include "commun/utf8.h"
#include "extraction/conversion.h"
#include "extraction/plage.h"
#include "formats/est_audio.h"

namespace ulma {

void ecrire_json(SortieJson& s, const FichierTransfere& f) {
  s.debut_objet();
  s.cle("source");
  s.texte(f.source);
  s.cle("cible");
  s.texte(f.cible);
  s.cle("nom");
  s.texte(f.nom);
  s.cle("octets");
  s.entier(f.octets);
  s.cle("remplace");
  s.drapeau(f.remplace);
  s.fin_objet();
}

void ecrire_json(SortieJson& s, const EchecTransfert& e) {
  s.debut_objet();
  s.cle("source");
  s.texte(e.source);
  s.cle("erreur");
  s.texte(e.erreur);
  s.fin_objet();
}

void ecrire_json(SortieJson& s, const BilanTransfert& b) {
  s.debut_objet();
  s.cle("faits");
  ecrire_json(s, b.faits);
  s.cle("ignores");
  ecrire_json(s, b.ignores);
  s.cle("erreurs");
  ecrire_json(s, b.erreurs);
  s.cle("corbeille");
  ecrire_json(s, b.corbeille);
  s.fin_objet();
}

namespace {

// A lone "/" is kept, so the root never becomes an empty path.
std::string sans_barre_finale(std::string c) {
  while (c.size() > 1 && c.back() == '/') c.pop_back();
  return c;
}

std::string joindre(const std::string& dossier, const std::string& nom) {
  if (dossier.empty()) return nom;
  return dossier.back() == '/' ? dossier + nom : dossier + "/" + nom;
}

// "/a/b.wav" gives "/a", "/b.wav" gives "/", and "b.wav" gives an empty string, which
// `fichiers_renommer` refuses.
std::string dossier_de(const std::string& chemin) {
  const std::string c = sans_barre_finale(chemin);
  const auto barre = c.rfind('/');
  if (barre == std::string::npos) return {};
  return barre == 0 ? "/" : c.substr(0, barre);
}

std::string dernier_composant(const std::string& chemin) {
  const std::string c = sans_barre_finale(chemin);
  const auto barre = c.rfind('/');
  return barre == std::string::npos ? c : c.substr(barre + 1);
}

std::string texte_systeme(int code) { return std::strerror(code); }

// `lstat` makes a dangling link count as a taken name; `dossier_existant` follows links, so a link
// to a folder counts as a folder.
bool present(const std::string& chemin) {
  struct stat st;
  return ::lstat(chemin.c_str(), &st) == 0;
}

bool dossier_existant(const std::string& chemin) {
  struct stat st;
  return ::stat(chemin.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The same file: the same path, or the same (device, inode).
bool meme_fichier(const std::string& a, const std::string& b) {
  if (sans_barre_finale(a) == sans_barre_finale(b)) return true;
  // `stat` follows links, so a hard link or a symbolic link to the other path is also the same
  // file.
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::uint64_t taille(const std::string& chemin) {
  struct stat st;
  return ::stat(chemin.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Copies the whole of `de` into the empty file `vers`; an errno on failure.
int copier_contenu(int de, int vers) {
  struct stat st;
  if (::fstat(de, &st) != 0) return errno;
  std::uint64_t reste = static_cast<std::uint64_t>(st.st_size);
  // In-kernel copy (reflinks where the filesystem has them), then plain reads and writes
  // for filesystems that refuse it and for files that grow meanwhile.
  bool noyau = true;
  while (noyau) {
    // Null offsets make the kernel advance both descriptors' own positions, so the read and write
    // loop below can resume exactly where this one stopped.
    const ssize_t n = ::copy_file_range(de, nullptr, vers, nullptr, 1 << 30, 0);
    if (n > 0) {
      reste = reste > static_cast<std::uint64_t>(n) ? reste - n : 0;
      continue;
    }
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    // These codes mean this kind of copy is refused here, which the fallback can get round.
    // Others, such as a full disk, would fail there too and are returned.
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
    noyau = false;
  }
  std::vector<char> tampon(1 << 20);
  while (true) {
    const ssize_t n = ::read(de, tampon.data(), tampon.size());
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write may take less than asked: of 1000 bytes with 600 written, the next turn sends 400
    // from offset 600.
    for (ssize_t fait = 0; fait < n;) {
      const ssize_t k = ::write(vers, tampon.data() + fait, static_cast<std::size_t>(n - fait));
      if (k < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      fait += k;
    }
  }
}

// The candidate names of the free-name rule, tried in order by `essayer` until one
// answers other than EEXIST: s + e, s + " (n)" + e for n = 2 to 9999, s + " (pid)" + e.
// Answers the chosen name with `code` 0, or the last code.
struct Choix {
  std::string nom;
  int code = EEXIST;
};
Choix nom_libre(const std::string& nom, const std::function<int(const std::string&)>& essayer) {
  const auto point = nom.rfind('.');
  // A point in first place is not an extension. "a.b.flac" splits into "a.b" and ".flac", so its
  // second candidate is "a.b (2).flac"; ".flac" would become ".flac (2)".
  const bool a_extension = point != std::string::npos && point > 0;
  const std::string s = a_extension ? nom.substr(0, point) : nom;
  const std::string e = a_extension ? nom.substr(point) : std::string();
  // `essayer` takes the name itself instead of looking first, so a name grabbed by another program
  // between two attempts just gives EEXIST and the next number is tried.
  Choix c{nom, essayer(nom)};
  for (int n = 2; n <= 9999 && c.code == EEXIST; ++n) {
    c.nom = s + " (" + std::to_string(n) + ")" + e;
    c.code = essayer(c.nom);
  }
  if (c.code == EEXIST) {
    c.nom = s + " (" + std::to_string(::getpid()) + ")" + e;
    c.code = essayer(c.nom);
  }
  return c;
}

// Serves one `fichiers_transferer` call. It keeps references to the page folder, the format and
// the report, which must outlive it. The `source_` fields and `mode_` are overwritten by each
// `traiter` call, so calls must not overlap. Every call leaves an entry in `faits`, `ignores` or
// `erreurs`; a move whose original could not be removed leaves one in both `faits` and `erreurs`.
class Transfert {
 public:
  Transfert(const std::string& dossier_page, const std::string& dossier, Conflit conflit, bool deplacer,
            const std::optional<FormatSortie>& wav, BilanTransfert& bilan)
      : dossier_page_(dossier_page), dossier_(dossier), conflit_(conflit), deplacer_(deplacer), wav_(wav),
        bilan_(bilan) {}

  void traiter(const std::string& source_page) {
    source_page_ = source_page;
    source_ = chemin_sur_disque(source_page);
    if (auto v = verifier_fichier_audio(source_); !v.ok()) return echec(v.erreur().message);
    nom_source_ = dernier_composant(source_);
    struct stat st;
    mode_ = ::stat(source_.c_str(), &st) == 0 ? st.st_mode : 0644;
    std::string nom = nom_source_;
    if (wav_) {
      // "a.flac" becomes "a.wav"; ".flac" has an empty stem and becomes "Fichier.wav".
      const auto point = nom.rfind('.');
      std::string tige = point == std::string::npos ? nom : nom.substr(0, point);
      nom = (tige.empty() ? std::string("Fichier") : tige) + ".wav";
    }
    const std::string cible = joindre(dossier_, nom);
    bool libre = false, remplacer = false;
    // The source already sits at the target, so the conflict choice is not consulted and it is
    // never overwritten by itself. A plain move has nothing to do; a copy, or a WAV converted in
    // its own folder, takes a free name such as "a (2).wav".
    if (meme_fichier(source_, cible)) {
      if (deplacer_ && !wav_) return bilan_.ignores.push_back(source_page_);
      libre = true;
    } else if (present(cible)) {
      // Decided before any work, which spares a copy or a conversion that would be thrown away.
      if (conflit_ == Conflit::Ignorer) return bilan_.ignores.push_back(source_page_);
      if (conflit_ == Conflit::Renommer) {
        libre = true;
      } else if (dossier_existant(cible)) {
        return echec("Un dossier s'appelle déjà « " + nom + " » ici.");
      } else {
        remplacer = true;
      }
    }
    // Conversion comes first because `convertir` handles the move itself, by sending the original
    // to the Trash.
    if (wav_) return convertir(nom, libre, remplacer);
    if (deplacer_) return deplacer(nom, libre, remplacer);
    copier(nom, libre, remplacer);
  }

 private:
  void echec(std::string texte) { bilan_.erreurs.push_back({source_page_, std::move(texte)}); }

  // Call only once the file has its final name, since the size is read from there.
  void fait(const std::string& nom, bool remplace) {
    const std::string cible = joindre(dossier_, nom);
    bilan_.faits.push_back({source_page_, joindre(dossier_page_, nom), nom, taille(cible), remplace});
  }

  // Copies the source into the temporary file; false when it failed.
  bool copier_dans(FichierProvisoire& t, const char* verbe) {
    int code = t.fd() < 0 ? t.code() : 0;
    if (code == 0) {
      const int de = ::open(source_.c_str(), O_RDONLY | O_CLOEXEC);
      if (de < 0) {
        code = errno;
      } else {
        code = copier_contenu(de, t.fd());
        ::close(de);
      }
      // The descriptor is released and closed even after a failed copy. A close can be the first
      // to report a failed write, so its error counts, but it does not hide an earlier one.
      if (::close(t.lacher()) != 0 && code == 0) code = errno;
    }
    if (code == 0) return true;
    echec(std::string("Impossible de ") + verbe + " « " + nom_source_ + " » : " + texte_systeme(code));
    return false;
  }

  // Gives the complete temporary file its name: over the target when `remplacer`, else
  // the wanted name, or a free one when `libre`. A name taken meanwhile counts as the
  // conflict it is: left out with "ignorer", else a free name. False when the source was
  // dealt with (left out, or failed with `verbe`'s text); the temporary file then goes.
  bool installer(FichierProvisoire& t, std::string& nom, bool libre, bool remplacer, const char* verbe) {
    if (remplacer) {
      const int code = t.installer(joindre(dossier_, nom), true);
      if (code == 0) return true;
      echec("Impossible de remplacer « " + nom + " » : " + texte_systeme(code));
      return false;
    }
    const auto essayer = [&](const std::string& n) { return t.installer(joindre(dossier_, n), false); };
    // With `libre` the wanted name is known to be taken, so the first attempt is left to
    // `nom_libre`, which starts with that same name.
    Choix c{nom, libre ? EEXIST : essayer(nom)};
    if (c.code == EEXIST && !libre && conflit_ == Conflit::Ignorer) {
      bilan_.ignores.push_back(source_page_);
      return false;
    }
    if (c.code == EEXIST) c = nom_libre(nom, essayer);
    if (c.code == 0) {
      // `nom` is also an output: the caller reports the name really given.
      nom = c.nom;
      return true;
    }
    echec(std::string("Impossible de ") + verbe + " « " + nom_source_ + " » : " + texte_systeme(c.code));
    return false;
  }

  void copier(std::string nom, bool libre, bool remplacer) {
    FichierProvisoire t(dossier_, nom, mode_);
    if (!copier_dans(t, "copier") || !installer(t, nom, libre, remplacer, "copier")) return;
    fait(nom, remplacer);
  }

  void deplacer(std::string nom, bool libre, bool remplacer) {
    // Within one filesystem, one rename: the source is either still in place or at the
    // target, whatever fails. Replacing is rename's own atomic replacement.
    if (remplacer) {
      // A failed rename is not reported here; control falls through to the copy, which reports its
      // own failure.
      if (::rename(source_.c_str(), joindre(dossier_, nom).c_str()) == 0) return fait(nom, true);
    } else {
      const auto essayer = [&](const std::string& n) { return renommer_sans_remplacer(source_, joindre(dossier_, n)); };
      Choix c{nom, libre ? EEXIST : essayer(nom)};
      if (c.code == EEXIST && !libre && conflit_ == Conflit::Ignorer) return bilan_.ignores.push_back(source_page_);
      if (c.code == EEXIST) c = nom_libre(nom, essayer);
      // Any other code, such as EXDEV between two filesystems, leads to the copy, which starts
      // again from `nom` and the same flags.
      if (c.code == 0) return fait(c.nom, false);
    }
    // Across filesystems (or when the rename is refused): a copy, then the source's
    // removal once the copy is complete at its final name.
    FichierProvisoire t(dossier_, nom, mode_);
    if (!copier_dans(t, "déplacer") || !installer(t, nom, libre, remplacer, "déplacer")) return;
    // Recorded before the removal because the copy is already in place; if `unlink` then fails,
    // the error is added beside the success.
    fait(nom, remplacer);
    if (::unlink(source_.c_str()) != 0)
      echec("Copié, mais l'original n'a pas pu être retiré : " + texte_systeme(errno));
  }

  void convertir(std::string nom, bool libre, bool remplacer) {
    FichierProvisoire t(dossier_, nom, mode_);
    if (t.fd() < 0) {
      return echec("Impossible de convertir « " + nom_source_ + " » : " + texte_systeme(t.code()));
    }
    // The range decoder's writer takes the descriptor and closes it; its texts name the
    // file as it will be named.
    auto r = decoder_vers_wav(source_, 0, 1e9, demande_de(*wav_), t.lacher(), joindre(dossier_, nom));
    // The target name is still untouched here, so a failed conversion leaves a file that was to be
    // replaced as it was.
    if (!r.ok()) return echec(r.erreur().message);
    if (!installer(t, nom, libre, remplacer, "convertir")) return;
    fait(nom, remplacer);
    if (!deplacer_) return;
    // Checked again because the source may have vanished or changed during the conversion. Reusing
    // `v` gives both failures the same message below.
    auto v = verifier_fichier_audio(source_);
    if (v.ok()) v = vers_corbeille({source_});
    if (v.ok()) return bilan_.corbeille.push_back(source_page_);
    echec("Converti, mais l'original est resté en place : " + v.erreur().message);
  }

  const std::string& dossier_page_;
  const std::string dossier_;
  const Conflit conflit_;
  const bool deplacer_;
  const std::optional<FormatSortie>& wav_;
  BilanTransfert& bilan_;
  std::string source_page_, source_, nom_source_;
  mode_t mode_ = 0644;
};

// Trailing points and blanks off, after trimming white space.
std::string nom_nettoye(const std::string& nom) {
  std::string n = rogner_unicode(nom);
  // Repeated because trimming other white space can bare a new final point. It stops when a pass
  // removes nothing; "..." ends up empty, which `nom_acceptable` refuses.
  while (true) {
    const std::size_t avant = n.size();
    while (!n.empty() && (n.back() == '.' || n.back() == ' ')) n.pop_back();
    n = rogner_unicode(n);
    if (n.size() == avant) return n;
  }
}

constexpr std::string_view kInterdits = "\\/:*?\"<>|";

}  // namespace

Resultat<void> nom_acceptable(const std::string& nom) {
  if (nom.empty()) return erreur("Le nom ne peut pas être vide.");
  std::size_t caracteres = 0;
  for (std::size_t i = 0; i < nom.size();) {
    const auto p = decoder_utf8(nom, i);
    // A byte that does not decode counts as one character, is accepted, and moves the scan on by
    // one.
    const char32_t c = p ? p->valeur : 0xFFFD;
    const std::size_t n = p ? p->longueur : 1;
    // Control characters: 0 to 31, then 127 to 159.
    if (c < 32 || (c >= 127 && c <= 159)) {
      return erreur(
          "Un nom de fichier ne peut pas contenir un caractère invisible. Interdits sur certains systèmes : \\ / : * "
          "? \" < > |");
    }
    // The bound must come before the cast: U+012F is 303, which cut to one byte is 47, the code of
    // "/", and would be refused wrongly.
    if (c < 128 && kInterdits.find(static_cast<char>(c)) != std::string_view::npos) {
      return erreur("Un nom de fichier ne peut pas contenir « " + nom.substr(i, n) +
                    " ». Interdits sur certains systèmes : \\ / : * ? \" < > |");
    }
    ++caracteres;
    i += n;
  }
  // Device names that some systems reserve whatever the extension.
  std::string tete = rogner_unicode(nom.substr(0, nom.find('.')));
  // Only the part before the first point counts, in lower case: "CON.live" gives "con" and is
  // refused, while "console" and "com0" pass.
  for (auto& c : tete) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  const bool reserve = tete == "con" || tete == "prn" || tete == "aux" || tete == "nul" ||
                       (tete.size() == 4 && (tete.starts_with("com") || tete.starts_with("lpt")) && tete[3] >= '1' &&
                        tete[3] <= '9');
  if (reserve) return erreur("« " + rogner_unicode(nom.substr(0, nom.find('.'))) + " » est un nom réservé sur certains systèmes.");
  // Counts code points, not bytes: 200 "é" pass although they take 400 bytes. The extension that
  // `fichiers_renommer` adds later is not included.
  if (caracteres > 200) return erreur("Nom trop long (200 caractères au plus).");
  return {};
}

BilanTransfert fichiers_transferer(const std::vector<std::string>& sources, const std::string& dossier,
                                   Conflit conflit, bool deplacer, const std::optional<Options>& wav) {
  BilanTransfert bilan;
  const std::string disque = chemin_sur_disque(dossier);
  if (!dossier_existant(disque)) {
    // Each source gets its own error, so the report accounts for all of them.
    for (const auto& s : sources)
      bilan.erreurs.push_back({s, "Dossier introuvable : « " + dossier + " » (disque débranché ?)"});
    return bilan;
  }
  std::optional<FormatSortie> format;
  std::optional<std::string> refus;
  if (wav) {
    Options o = *wav;
    // The speed is fixed before the check, so a value out of range cannot make it refuse.
    o.vitesse = 1.0;
    auto f = options_valides(o);
    if (f.ok()) {
      format = *f;
    } else {
      refus = f.erreur().message;
    }
  }
  Transfert t(dossier, disque, conflit, deplacer, format, bilan);
  for (const auto& s : sources) {
    // Needed because `format` is empty after a refusal, which `traiter` would take as a plain copy
    // or move.
    if (refus) {
      bilan.erreurs.push_back({s, *refus});
      continue;
    }
    t.traiter(s);
  }
  return bilan;
}

Resultat<FichierTransfere> fichiers_renommer(const std::string& chemin, const std::string& nom) {
  const std::string source = chemin_sur_disque(chemin);
  if (auto v = verifier_fichier_audio(source); !v.ok()) return std::move(v).prendre_erreur();
  // Cleaned before the check, so the rules apply to the name that will really be used.
  const std::string nouveau = nom_nettoye(nom);
  if (auto v = nom_acceptable(nouveau); !v.ok()) return std::move(v).prendre_erreur();
  const std::string dossier = dossier_de(source), dossier_page = dossier_de(chemin);
  if (dossier.empty()) return erreur("Dossier introuvable.");
  // `nom` is the stem alone; the source keeps its extension, so "b" for "a.flac" gives "b.flac".
  // `ext` may view into `source`, which must stay alive.
  const std::string_view ext = extension(source);
  const std::string nom_cible = ext.empty() ? nouveau : nouveau + "." + std::string(ext);
  const std::string cible = joindre(dossier, nom_cible);
  const std::uint64_t octets = taille(source);
  FichierTransfere r{chemin, joindre(dossier_page, nom_cible), nom_cible, octets, false};
  // An unchanged name is a success, with no rename.
  if (cible == source) return r;
  const std::string nom_source = dernier_composant(source);
  const std::string existe_deja = "« " + nom_cible + " » existe déjà dans ce dossier.";
  int code = 0;
  if (present(cible)) {
    // Another name of this very file (a filesystem that folds case): a plain rename.
    if (!meme_fichier(source, cible)) return erreur(existe_deja);
    // The non-replacing rename would stop on the existing name, as when "Song.flac" becomes
    // "song.flac".
    code = ::rename(source.c_str(), cible.c_str()) == 0 ? 0 : errno;
  } else {
    // The name may be taken after the `present` test; this form then answers EEXIST instead of
    // overwriting the other file.
    code = renommer_sans_remplacer(source, cible);
    if (code == EEXIST) return erreur(existe_deja);
  }
  if (code != 0) return erreur("Impossible de renommer « " + nom_source + " » : " + texte_systeme(code));
  return r;
}

}  // namespace ulma
