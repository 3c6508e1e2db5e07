/*
 * Cuts ranges out of an audio file into new WAV files and answers the page's extraction commands.
 * A command that works on a file first resolves its path and checks that path, then picks a folder
 * and hands the range to the code that decodes and writes. Extracts and slices go through
 * `ecrire_nouveau`, which decodes into a temporary file and gives it a final name only once it is
 * complete. The functions share no mutable state: the file system itself settles which names are
 * free, so a name found by probing is only a guess until a file is created or installed under it.
 */
#include "extraction/extraction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "commun/chemins.h"
#include "commun/provisoire.h"
#include "extraction/rognage.h"
#include "extraction/travail.h"
#include "formats/est_audio.h"
#include "plateforme/gestionnaire_fichiers.h"

namespace ulma {

namespace fs = std::filesystem;

// External linkage comes from the `extern` declarations in the included header; without them a
// const at namespace scope would be private to this file.
const char* const kSelectionVide =
    "Sélection vide : faites glisser la souris sur la forme d'onde pour choisir un passage.";
const char* const kAucuneTranche =
    "Aucune tranche : Alt + clic sur la forme d'onde pose un point de coupe.";

namespace {

// The one source of the name sequence: n of 1 or less gives the bare name, and 3 gives "a (3).wav"
// for the stem "a". Probing, creating and installing must all build names here to stay in step.
std::string candidat(const std::string& dossier, const std::string& radical, const std::string& extension, long n) {
  const std::string nom = n <= 1 ? radical + extension : radical + " (" + std::to_string(n) + ")" + extension;
  return (fs::path(dossier) / nom).string();
}

// The status is that of the link itself, so a dangling link counts as taken, just as O_EXCL would
// refuse it. A path that cannot be examined, for instance for lack of permission, counts as taken
// too.
bool existe(const std::string& chemin) {
  std::error_code e;
  return fs::symlink_status(chemin, e).type() != fs::file_type::not_found || (e && e != std::errc::no_such_file_or_directory);
}

}  // namespace

std::string nom_unique(const std::string& dossier, const std::string& radical, const std::string& extension) {
  for (long n = 1; n <= 9999; ++n) {
    const std::string c = candidat(dossier, radical, extension, n);
    if (!existe(c)) return c;
  }
  // This last name is not probed, so the caller may get one that is already in use.
  return candidat(dossier, radical, extension, static_cast<long>(::getpid()));
}

Resultat<FichierCree> creer_unique(const std::string& dossier, const std::string& radical,
                                   const std::string& extension) {
  for (long n = 1; n <= 10000; ++n) {
    // The 10000th and last try uses the process id in place of the counter.
    const std::string c = candidat(dossier, radical, extension, n <= 9999 ? n : static_cast<long>(::getpid()));
    const int fd = ::open(c.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return FichierCree{c, fd};
    // Only a taken name is worth another try. A missing folder or a refused permission would fail
    // the same way for the other names, so it ends the search at once.
    if (errno != EEXIST)
      return erreur("Impossible d'écrire « " + nom_fichier(c) + " » : " + std::strerror(errno));
  }
  return erreur("Impossible d'écrire « " + nom_fichier(radical + extension) + " » : " + std::strerror(EEXIST));
}

Resultat<FichierExtrait> ecrire_nouveau(
    const std::string& dossier, const std::string& radical, const std::string& extension,
    const std::function<Resultat<FichierExtrait>(int fd, const std::string& chemin)>& ecrire) {
  FichierProvisoire t(dossier, radical + extension);
  if (t.fd() < 0) {
    return erreur("Impossible d'écrire « " + nom_fichier(radical + extension) + " » : " + std::strerror(t.code()));
  }
  // The probed name serves only the texts and the provisional answer of `ecrire`. Decoding can
  // take long, and another process may take that name meanwhile.
  auto r = ecrire(t.lacher(), nom_unique(dossier, radical, extension));
  if (!r.ok()) return r;
  // The search starts again from the first name instead of trusting the one probed before the
  // decoding.
  for (long n = 1; n <= 10000; ++n) {
    const std::string c = candidat(dossier, radical, extension, n <= 9999 ? n : static_cast<long>(::getpid()));
    const int code = t.installer(c, false);
    if (code == 0) {
      const fs::path p(c);
      // `ecrire` filled these three fields from the probed name; they are set again because the
      // installed name may differ.
      r->chemin = c;
      r->nom = p.filename().string();
      r->dossier = p.parent_path().string();
      return r;
    }
    if (code != EEXIST) return erreur("Impossible d'écrire « " + nom_fichier(c) + " » : " + std::strerror(code));
  }
  return erreur("Impossible d'écrire « " + nom_fichier(radical + extension) + " » : " + std::strerror(EEXIST));
}

std::string radical_source(const std::string& chemin) {
  // Only the last extension goes: "a.b.flac" gives "a.b".
  const std::string r = fs::path(chemin).stem().string();
  return r.empty() ? "Extrait" : r;
}

Resultat<std::string> dossier_tranches(const std::string& dossier, const std::string& radical) {
  for (long n = 1; n <= 10000; ++n) {
    const std::string c = candidat(dossier, radical, "", n <= 9999 ? n : static_cast<long>(::getpid()));
    std::error_code e;
    // This makes the parents only. It reports no error for a folder that already exists, so it
    // could not tell whether the name was free; the `mkdir` below does, by failing with EEXIST.
    fs::create_directories(dossier, e);
    if (!e && ::mkdir(c.c_str(), 0755) == 0) return c;
    // When the parents could not be made, `mkdir` was not called and errno says nothing about the
    // failure, hence the choice of source for the code.
    const int code = e ? e.value() : errno;
    if (code != EEXIST) return erreur("Impossible de créer « " + c + " » : " + std::strerror(code));
  }
  return erreur("Impossible de créer « " + (fs::path(dossier) / radical).string() + " » : " + std::strerror(EEXIST));
}

Resultat<std::string> source_valide(const std::string& chemin) {
  std::error_code e;
  // An error while examining the path reads as "not a regular file", so an unreachable file gets
  // the same answer as a missing one.
  if (fs::is_regular_file(chemin, e) && est_audio(chemin)) return chemin;
  return erreur("Fichier introuvable : « " + nom_fichier(chemin) + " »");
}

// The end is not compared with the length of the file. A range lying wholly past the end passes
// here and is refused later by `decoder_vers_wav`, which finds no frame to write.
bool plage_valide(double debut, double fin) {
  // 5 ms as the user typed it: 1.005 - 1 is a hair below 0.005 in binary.
  return std::isfinite(debut) && std::isfinite(fin) && debut >= 0 && fin - debut >= 0.005 - 1e-9;
}

namespace {

// Writes [debut, fin) into a new file "{nom}.wav" of `dossier`; nothing is left on failure.
Resultat<FichierExtrait> ecrire_plage(const std::string& source, double debut, double fin, const FormatSortie& f,
                                      const std::string& dossier, const std::string& nom) {
  // Capturing by reference is sound because `ecrire_nouveau` calls the function before it returns.
  // `decoder_vers_wav` takes over `fd` and closes it on its early failures as well.
  return ecrire_nouveau(dossier, nom, ".wav", [&](int fd, const std::string& chemin) {
    return decoder_vers_wav(source, debut, fin, demande_de(f), fd, chemin);
  });
}

}  // namespace

Resultat<FichierExtrait> extraire_selection(const std::string& source, double debut, double fin, const Options& o,
                                            const std::string& dossier) {
  // Range and options are checked before anything touches the disk, so a refusal creates no file.
  if (!plage_valide(debut, fin)) return erreur(kSelectionVide);
  auto f = options_valides(o);
  if (!f.ok()) return std::move(f).prendre_erreur();
  // For "Song.flac" from 61.5 s to 75 s the stem becomes "Song – 1m01s500 à 1m15s000".
  const std::string nom = radical_source(source) + " – " + temps_nomme(debut) + " à " + temps_nomme(fin);
  return ecrire_plage(source, debut, fin, *f, dossier, nom);
}

Resultat<std::vector<FichierExtrait>> exporter_tranches(const std::string& source,
                                                        const std::vector<std::pair<double, double>>& plages,
                                                        const Options& o, const std::string& dossier) {
  if (plages.empty()) return erreur(kAucuneTranche);
  auto f = options_valides(o);
  if (!f.ok()) return std::move(f).prendre_erreur();
  const std::string radical = radical_source(source);
  std::vector<FichierExtrait> faits;
  for (std::size_t i = 0; i < plages.size(); ++i) {
    const auto [debut, fin] = plages[i];
    // A range that is too short is skipped but keeps its number: if the second of three is
    // invalid, the files are 01 and 03. When none is valid the answer is an empty list, not an
    // error.
    if (!plage_valide(debut, fin)) continue;
    // Room for the 20 digits of the largest 64-bit value and the terminator; two digits are a
    // minimum width, so the hundredth slice is "100".
    char numero[24];
    std::snprintf(numero, sizeof numero, "%02zu", i + 1);
    auto r = ecrire_plage(source, debut, fin, *f, dossier, radical + " – tranche " + numero);
    if (!r.ok()) {
      // With nothing written yet the error passes unchanged; otherwise the finished slices stay on
      // disk and the text lists them by the names they really got.
      if (faits.empty()) return std::move(r).prendre_erreur();
      std::string t = r.erreur().message + " Tranches déjà écrites :";
      for (std::size_t k = 0; k < faits.size(); ++k) t += (k == 0 ? " « " : ", « ") + faits[k].nom + " »";
      return erreur(t + ".");
    }
    faits.push_back(std::move(*r));
  }
  return faits;
}

namespace {

// Checks the shape only: one malformed pair rejects the whole list, while an empty list or a range
// that is too short is left to `exporter_tranches`.
Resultat<std::vector<std::pair<double, double>>> lire_plages(const Json& v) {
  if (!v.is_array()) return erreur("invalid type: " + lecture_json::decrire(v) + ", expected a sequence");
  std::vector<std::pair<double, double>> r;
  for (const Json& p : v) {
    if (!p.is_array() || p.size() != 2)
      return erreur("invalid type: " + lecture_json::decrire(p) + ", expected a tuple of size 2");
    auto a = lecture_json::nombre(p[0]);
    if (!a.ok()) return std::move(a).prendre_erreur();
    auto b = lecture_json::nombre(p[1]);
    if (!b.ok()) return std::move(b).prendre_erreur();
    r.emplace_back(*a, *b);
  }
  return r;
}

// The 5 ms minimum does not apply to peaks: `cretes_plage` refuses only an empty or non-finite
// range and clamps n to 1..65536. The reply is 24 bytes of header and 16 per bucket, so n = 1000
// gives 16024 bytes.
Reponse commande_cretes(Appel& appel) {
  const auto& a = appel.args();
  return avec(a.texte("chemin"), a.nombre("debut"), a.nombre("fin"), a.u32("n"),
              [](const std::string& c, double debut, double fin, std::uint32_t n) {
                auto s = source_valide(chemin_sur_disque(c));
                if (!s.ok()) return Reponse::echec(s.erreur().message);
                auto r = cretes_plage(*s, debut, fin, n);
                if (!r.ok()) return Reponse::echec(r.erreur().message);
                return Reponse::binaire(std::move(*r));
              });
}

Reponse commande_extraire(Appel& appel) {
  const auto& a = appel.args();
  return avec(a.texte("chemin"), a.nombre("debut"), a.nombre("fin"), a.option("options", lecture_json::options),
              a.texte_option("vers"),
              [](const std::string& c, double debut, double fin, const std::optional<Options>& o,
                 const std::optional<std::string>& vers) -> Reponse {
                auto s = source_valide(chemin_sur_disque(c));
                if (!s.ok()) return Reponse::echec(s.erreur().message);
                auto d = dossier_extraits_choisi(vers);
                if (!d.ok()) return Reponse::echec(d.erreur().message);
                auto r = extraire_selection(*s, debut, fin, o.value_or(Options{}), d->chemin);
                // The folder choice knows this flag and the extraction does not, so it is copied
                // onto the answer afterwards.
                if (r.ok()) r->hors_choix = d->hors_choix;
                return repondre(r);
              });
}

Reponse commande_tranches(Appel& appel) {
  const auto& a = appel.args();
  return avec(a.texte("chemin"), a.requis("plages", lire_plages), a.option("options", lecture_json::options),
              a.drapeau("dossier"), a.texte_option("vers"),
              [](const std::string& c, const std::vector<std::pair<double, double>>& plages,
                 const std::optional<Options>& o, bool sous_dossier, const std::optional<std::string>& vers) -> Reponse {
                auto s = source_valide(chemin_sur_disque(c));
                if (!s.ok()) return Reponse::echec(s.erreur().message);
                const Options options = o.value_or(Options{});
                std::string dossier;
                bool repli = false, hors_choix = false;
                if (sous_dossier) {
                  // The first choice is a new folder beside the source. Whatever the reason it
                  // cannot be made, the same kind of folder is tried inside the extracts folder,
                  // and only that detour sets `repli`.
                  auto ici = dossier_tranches(fs::path(*s).parent_path().string(), radical_source(*s));
                  if (ici.ok()) {
                    dossier = *ici;
                  } else {
                    auto d = dossier_extraits_choisi(vers);
                    if (!d.ok()) return Reponse::echec(d.erreur().message);
                    auto la = dossier_tranches(d->chemin, radical_source(*s));
                    if (!la.ok()) return Reponse::echec(la.erreur().message);
                    dossier = *la;
                    repli = true;
                    hors_choix = d->hors_choix;
                  }
                } else {
                  // Here the extracts folder is the normal destination, not a fallback, so `repli`
                  // stays false.
                  auto d = dossier_extraits_choisi(vers);
                  if (!d.ok()) return Reponse::echec(d.erreur().message);
                  dossier = d->chemin;
                  hors_choix = d->hors_choix;
                }
                auto r = exporter_tranches(*s, plages, options, dossier);
                // All slices of one call share a folder, hence the same two flags on each.
                if (r.ok())
                  for (auto& f : *r) f.repli = repli, f.hors_choix = hors_choix;
                return repondre(r);
              });
}

// Next to the source; when that folder cannot take a new file, into the extracts folder.
Reponse commande_rogner(Appel& appel) {
  const auto& a = appel.args();
  return avec(a.texte("chemin"), a.nombre("debut"), a.nombre("fin"), a.texte_option("vers"),
              [](const std::string& c, double debut, double fin, const std::optional<std::string>& vers) -> Reponse {
                auto s = source_valide(chemin_sur_disque(c));
                if (!s.ok()) return Reponse::echec(s.erreur().message);
                const std::string ici = fs::path(*s).parent_path().string();
                auto r = rogner(*s, debut, fin, ici);
                // A second attempt makes sense only when the folder is at fault; an empty range or
                // a decoding error would come back anywhere. The test relies on the wording of the
                // message, so changing the prefix "Impossible d'écrire" where it is produced would
                // disable this fallback; the `access` call catches an unwritable folder whatever
                // the text says.
                if (r.ok() || !(r.erreur().message.starts_with("Impossible d'écrire") || ::access(ici.c_str(), W_OK) != 0))
                  return repondre(r);
                auto d = dossier_extraits_choisi(vers);
                if (!d.ok()) return Reponse::echec(d.erreur().message);
                r = rogner(*s, debut, fin, d->chemin);
                if (r.ok()) r->repli = true, r->hors_choix = d->hors_choix;
                return repondre(r);
              });
}

Reponse commande_extraction_dossier(Appel& appel) {
  return avec(appel.args().texte_option("vers"), [](const std::optional<std::string>& vers) -> Reponse {
    auto d = dossier_extraits_choisi(vers);
    if (!d.ok()) return Reponse::echec(d.erreur().message);
    // Only the path is answered; `hors_choix` is not passed on here.
    return repondre_json(d->chemin);
  });
}

Reponse commande_montrer(Appel& appel) {
  const auto& a = appel.args();
  return avec(a.texte("chemin"), a.drapeau("dossier"), [](const std::string& c, bool selectionner) -> Reponse {
    const std::string chemin = chemin_sur_disque(c);
    std::error_code e;
    const bool est_dossier = fs::is_directory(chemin, e);
    // Any existing folder may be shown, but a file must be audio. The argument the page calls
    // "dossier" arrives here as `selectionner`.
    if (!est_dossier && !(fs::is_regular_file(chemin, e) && est_audio(chemin)))
      return Reponse::echec("Introuvable : « " + nom_fichier(chemin) + " »");
    auto r = montrer_dans_gestionnaire(chemin, est_dossier, selectionner);
    if (!r.ok()) return Reponse::echec("Explorateur indisponible : " + r.erreur().message);
    return Reponse::nul();
  });
}

// The rows that decode or write audio are `Bloquant`; the two `Immediat` ones only resolve a
// folder or call the file manager.
constexpr LigneCommande kLignesExtraction[] = {
    {"extraction_cretes", Mode::Bloquant, commande_cretes},
    {"extraction_extraire", Mode::Bloquant, commande_extraire},
    {"extraction_tranches", Mode::Bloquant, commande_tranches},
    {"extraction_rogner", Mode::Bloquant, commande_rogner},
    {"extraction_dossier", Mode::Immediat, commande_extraction_dossier},
    {"extraction_montrer", Mode::Immediat, commande_montrer},
};
static_assert(lignes_conformes(kLignesExtraction), "the extraction rows name commands of the table with their modes");

}  // namespace

// The span refers to an array of static storage duration, so it stays valid for the whole run.
std::span<const LigneCommande> commandes_extraction() { return kLignesExtraction; }

}  // namespace ulma
