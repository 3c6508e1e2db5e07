/*
 * Remembers the metadata of files from one run to the next, in a map keyed by path and backed by a
 * file of JSON lines. `preparer` loads the file once and must come before `chercher` for its
 * entries to be found; `ajouter` updates the map and appends lines. A path may occur on several
 * lines and the last one wins, so the file is rewritten from the map once it holds too many lines.
 * The public methods take `verrou_`, and the helpers that load, append and rewrite count on it
 * being held.
 */
#include "metadonnees/cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>

#include "commun/provisoire.h"
#include "commun/utf8.h"


namespace ulma {

namespace {

constexpr std::size_t kTampon = 8192;
constexpr const char* kNomFichier = "metadonnees.jsonl";

std::FILE* ouvrir_tamponne(const std::string& chemin, const char* mode) {
  std::FILE* f = std::fopen(chemin.c_str(), mode);
  // `setvbuf` has to come before the first read or write on the stream.
  if (f != nullptr) std::setvbuf(f, nullptr, _IOFBF, kTampon);
  return f;
}

// A reader of the one form `ligne_entree` writes: the keys in their order, no blanks, each
// number in its shortest form. It answers nothing for any other text (other order,
// blanks, unknown escapes, a number it is not sure of), which then goes through the
// general parser: a line it reads is one that parser reads to the same entry, only
// without building the document first (most of the time of loading the file).
class LecteurLigne {
 public:
  // Keeps a view, not a copy: the line must outlive the reader.
  explicit LecteurLigne(std::string_view s) : s_(s) {}

  std::optional<Entree> entree() {
    Entree e;
    Fiche& f = e.f;
    // Each step moves `i_` past what it matched, and the first mismatch stops the chain. The last
    // test refuses text after the closing braces. A half-filled entry is thrown away.
    const bool ok = lit("{\"t\":") && entier(e.t) && lit(",\"m\":") && entier(e.m) && lit(",\"f\":{\"chemin\":") &&
                    chaine(f.chemin) && lit(",\"titre\":") && texte(f.titre) && lit(",\"artiste\":") && texte(f.artiste) &&
                    lit(",\"album\":") && texte(f.album) && lit(",\"annee\":") && entier_opt(f.annee) &&
                    lit(",\"genre\":") && texte(f.genre) && lit(",\"bpm\":") && reel_opt(f.bpm) &&
                    lit(",\"tonalite\":") && texte(f.tonalite) && lit(",\"commentaire\":") && texte(f.commentaire) &&
                    lit(",\"description\":") && texte(f.description) && lit(",\"duree\":") && reel_opt(f.duree) &&
                    lit(",\"frequence\":") && entier_opt(f.frequence) && lit(",\"canaux\":") && entier_opt(f.canaux) &&
                    lit(",\"resolution\":") && entier_opt(f.resolution) && lit(",\"debit\":") && entier_opt(f.debit) &&
                    lit(",\"erreur\":") && texte(f.erreur) && lit("}}") && i_ == s_.size();
    if (!ok) return std::nullopt;
    return e;
  }

 private:
  // Moves `i_` only on a full match, which is what lets `nul` be tried before a value.
  bool lit(std::string_view x) {
    if (s_.substr(i_, x.size()) != x) return false;
    i_ += x.size();
    return true;
  }
  bool nul() { return lit("null"); }
  bool chiffre(std::size_t k) const { return k < s_.size() && s_[k] >= '0' && s_[k] <= '9'; }

  // Digits without a leading zero (a lone 0 excepted), followed by no fraction or exponent.
  bool entier(std::uint64_t& v) {
    // Refuses "007" but takes a lone "0".
    if (!chiffre(i_) || (s_[i_] == '0' && chiffre(i_ + 1))) return false;
    const auto [fin, ec] = std::from_chars(s_.data() + i_, s_.data() + s_.size(), v);
    if (ec != std::errc{}) return false;
    i_ = static_cast<std::size_t>(fin - s_.data());
    // Stopping before ".5" or "e3" would read 12.5 as 12, so such a number is refused here.
    return i_ == s_.size() || (s_[i_] != '.' && s_[i_] != 'e' && s_[i_] != 'E');
  }
  template <class T>
  bool entier_opt(std::optional<T>& v) {
    if (nul()) return true;
    std::uint64_t x = 0;
    // A value too large for `T` is refused instead of wrapping in the cast.
    if (!entier(x) || x > std::numeric_limits<T>::max()) return false;
    v = static_cast<T>(x);
    return true;
  }
  // A JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  bool reel_opt(std::optional<double>& v) {
    if (nul()) return true;
    // `k` walks the JSON grammar first, since `from_chars` is looser and would also take "1." or
    // "inf". It must then stop exactly at `k`: for "1.5e3," both end at the comma and the value is
    // 1500.
    std::size_t k = i_;
    if (k < s_.size() && s_[k] == '-') ++k;
    if (!chiffre(k)) return false;
    if (s_[k] == '0') {
      ++k;
    } else {
      while (chiffre(k)) ++k;
    }
    if (k < s_.size() && s_[k] == '.') {
      if (!chiffre(++k)) return false;
      while (chiffre(k)) ++k;
    }
    if (k < s_.size() && (s_[k] == 'e' || s_[k] == 'E')) {
      ++k;
      if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
      if (!chiffre(k)) return false;
      while (chiffre(k)) ++k;
    }
    double x = 0;
    const auto [fin, ec] = std::from_chars(s_.data() + i_, s_.data() + k, x);
    if (ec != std::errc{} || fin != s_.data() + k) return false;
    v = x;
    i_ = k;
    return true;
  }
  bool texte(std::optional<std::string>& v) {
    if (nul()) return true;
    std::string t;
    if (!chaine(t)) return false;
    v = std::move(t);
    return true;
  }
  // A string of UTF-8 text with the escapes of JSON; a surrogate escape is left to the
  // general parser.
  bool chaine(std::string& v) {
    if (!lit("\"")) return false;
    for (;;) {
      // Copies a whole run of plain characters at once; only a quote, a backslash, a control
      // character or the end breaks it.
      const std::size_t debut = i_;
      while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\\' && static_cast<unsigned char>(s_[i_]) >= 0x20) ++i_;
      v.append(s_.substr(debut, i_ - debut));
      if (i_ >= s_.size() || static_cast<unsigned char>(s_[i_]) < 0x20) return false;
      if (s_[i_] == '"') {
        ++i_;
        // Checked on the decoded text, once the closing quote is found.
        return utf8_valide(v);
      }
      if (++i_ >= s_.size()) return false;
      const char c = s_[i_++];
      switch (c) {
        case '"': v += '"'; break;
        case '\\': v += '\\'; break;
        case '/': v += '/'; break;
        case 'b': v += '\b'; break;
        case 'f': v += '\f'; break;
        case 'n': v += '\n'; break;
        case 'r': v += '\r'; break;
        case 't': v += '\t'; break;
        case 'u': {
          if (i_ + 4 > s_.size()) return false;
          unsigned x = 0;
          const auto [fin, ec] = std::from_chars(s_.data() + i_, s_.data() + i_ + 4, x, 16);
          // All four characters must be hex digits: "00g1" stops early and is refused.
          if (ec != std::errc{} || fin != s_.data() + i_ + 4 || (x >= 0xD800 && x <= 0xDFFF)) return false;
          i_ += 4;
          // Encodes the code point as UTF-8 in one, two or three bytes: 0xE9 gives C3 A9. Four are
          // never needed, as four hex digits end at 0xFFFF.
          if (x < 0x80) {
            v += static_cast<char>(x);
          } else if (x < 0x800) {
            v += static_cast<char>(0xC0 | (x >> 6));
            v += static_cast<char>(0x80 | (x & 0x3F));
          } else {
            v += static_cast<char>(0xE0 | (x >> 12));
            v += static_cast<char>(0x80 | ((x >> 6) & 0x3F));
            v += static_cast<char>(0x80 | (x & 0x3F));
          }
          break;
        }
        default:
          return false;
      }
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

std::string ligne_entete() { return "{\"ulma_metadonnees\":" + std::to_string(VERSION_CACHE) + "}"; }

// Wants an object with this one key and the current version. Any other first line makes
// `charger_cache` drop the file, so raising `VERSION_CACHE` discards the old caches.
bool est_entete(std::string_view ligne) {
  const Json j = Json::parse(ligne, nullptr, false);
  if (j.is_discarded() || !j.is_object() || j.size() != 1) return false;
  auto it = j.find("ulma_metadonnees");
  return it != j.end() && it->is_number_unsigned() && it->get<std::uint64_t>() == VERSION_CACHE;
}

// `LecteurLigne` expects exactly this order of keys. If the two drift apart, lines are still read,
// but through the slower general parser.
std::string ligne_entree(const Entree& e) {
  SortieJson s;
  s.debut_objet();
  champ(s, "t", e.t);
  champ(s, "m", e.m);
  champ(s, "f", e.f);
  s.fin_objet();
  return s.prendre();
}

std::optional<Entree> lire_ligne_entree(std::string_view ligne) {
  if (auto e = LecteurLigne(ligne).entree()) return e;
  const Json j = Json::parse(ligne, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto t = j.find("t"), m = j.find("m"), f = j.find("f");
  if (t == j.end() || m == j.end() || f == j.end()) return std::nullopt;
  // Negative or fractional values are refused, as `t` and `m` are compared as unsigned integers.
  if (!t->is_number_unsigned() || !m->is_number_unsigned()) return std::nullopt;
  auto fiche = fiche_depuis_json(*f);
  if (!fiche.ok()) return std::nullopt;
  return Entree{t->get<std::uint64_t>(), m->get<std::uint64_t>(), std::move(fiche).valeur()};
}

CacheMetadonnees::CacheMetadonnees(std::optional<std::string> dossier, std::size_t limite)
    : dossier_donnees_(std::move(dossier)), limite_(limite) {}

CacheMetadonnees::~CacheMetadonnees() { fermer_ecrivain(); }

std::string CacheMetadonnees::chemin_fichier() const {
  return dossier_donnees_ ? *dossier_donnees_ + "/" + kNomFichier : std::string();
}

std::size_t CacheMetadonnees::taille() {
  std::lock_guard g(verrou_);
  return entrees_.size();
}

std::uint64_t CacheMetadonnees::lignes() {
  std::lock_guard g(verrou_);
  return lignes_;
}

void CacheMetadonnees::preparer() {
  std::lock_guard g(verrou_);
  if (charge_) return;
  // Set before loading, so a load that fails is not tried again at each call.
  charge_ = true;
  charger_cache();
}

bool CacheMetadonnees::chercher(const std::string& chemin, std::uint64_t t, std::uint64_t m, Fiche& f) {
  std::lock_guard g(verrou_);
  auto it = entrees_.find(chemin);
  // An entry counts only when both `t` and `m` are those it was stored with. Otherwise it is a
  // miss: `f` is left untouched and the old entry stays until `ajouter` replaces it.
  if (it == entrees_.end() || it->second.t != t || it->second.m != m) return false;
  f = it->second.f;
  return true;
}

void CacheMetadonnees::ajouter(std::vector<Entree> nouvelles) {
  if (nouvelles.empty()) return;
  std::lock_guard g(verrou_);
  ajouter_au_cache(nouvelles);
}

Resultat<void> CacheMetadonnees::oublier() {
  std::lock_guard g(verrou_);
  fermer_ecrivain();
  entrees_ = {};
  lignes_ = 0;
  // Marks the cache as loaded, so a later `preparer` does not read a file back in after the user
  // had it forgotten.
  charge_ = true;
  if (!dossier_donnees_) return {};
  const std::string f = chemin_fichier();
  struct stat st;
  // Nothing there to delete counts as success. `lstat` looks at the name itself, so a dangling
  // link is still removed.
  if (::lstat(f.c_str(), &st) != 0) return {};
  if (::unlink(f.c_str()) != 0) return erreur(std::strerror(errno));
  return {};
}

void CacheMetadonnees::fermer_ecrivain() {
  if (ecrivain_ != nullptr) {
    std::fclose(ecrivain_);
    ecrivain_ = nullptr;
  }
}

void CacheMetadonnees::supprimer_fichier() {
  if (dossier_donnees_) ::unlink(chemin_fichier().c_str());
}

void CacheMetadonnees::charger_cache() {
  if (!dossier_donnees_) return;
  std::FILE* f = ouvrir_tamponne(chemin_fichier(), "rb");
  if (f == nullptr) return;
  char* ligne = nullptr;
  std::size_t capacite = 0;
  const auto lire = [&]() -> std::optional<std::string_view> {
    // `getline` reuses and grows one buffer, so each view is good only until the next call. The
    // buffer is freed on both ways out.
    const ssize_t n = ::getline(&ligne, &capacite, f);
    if (n < 0) return std::nullopt;
    std::string_view v(ligne, static_cast<std::size_t>(n));
    if (!v.empty() && v.back() == '\n') v.remove_suffix(1);
    return v;
  };
  const auto entete = lire();
  // An empty file has no header either and is removed the same way.
  if (!entete || !est_entete(*entete)) {
    std::free(ligne);
    std::fclose(f);
    supprimer_fichier();
    return;
  }
  while (auto l = lire()) {
    auto e = lire_ligne_entree(*l);
    // A damaged line costs only its own entry and is not counted.
    if (!e) continue;
    ++lignes_;
    // The key is copied first because the path lives inside the entry being moved.
    std::string cle = e->f.chemin;
    entrees_.insert_or_assign(std::move(cle), std::move(*e));
  }
  std::free(ligne);
  std::fclose(f);
  if (entrees_.size() > limite_) {
    entrees_.clear();
    supprimer_fichier();
    lignes_ = 0;
  } else if (lignes_ > 2 * entrees_.size() + 1000) {
    reecrire_cache();
  }
}

bool CacheMetadonnees::ouvrir_ecrivain() {
  std::error_code ec;
  // An error here is ignored: if the folder is really unusable, the open below fails.
  std::filesystem::create_directories(*dossier_donnees_, ec);
  const std::string chemin = chemin_fichier();
  struct stat st;
  // A missing or empty file needs the header first, or the next load would discard it.
  const bool nouveau = ::stat(chemin.c_str(), &st) != 0 || st.st_size == 0;
  std::FILE* f = ouvrir_tamponne(chemin, "ab");
  if (f == nullptr) return false;
  bool ok = true;
  if (nouveau) {
    const std::string h = ligne_entete() + "\n";
    ok = std::fwrite(h.data(), 1, h.size(), f) == h.size();
  } else {
    // The last byte read beside the stream, never through it: a stream that has read
    // keeps its buffer aligned on the file's blocks, and its next batch would then reach
    // the file in two appends, with another program's able to fall between them.
    unsigned char dernier = 0;
    const int l = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat ici;
    ok = l >= 0 && ::fstat(l, &ici) == 0 && ici.st_size > 0 && ::pread(l, &dernier, 1, ici.st_size - 1) == 1;
    if (l >= 0) ::close(l);
    // Ends a last line that was cut short, so the next entry does not get glued to it; the load
    // then skips only the fragment.
    if (ok && dernier != '\n') ok = std::fputc('\n', f) != EOF;
  }
  if (!ok) {
    std::fclose(f);
    return false;
  }
  ecrivain_ = f;
  return true;
}

void CacheMetadonnees::ajouter_au_cache(std::vector<Entree>& nouvelles) {
  const std::size_t k = nouvelles.size();
  // Counts every new entry, even one that replaces a known path. With a limit of 1000, 990 held
  // and 20 new, everything is dropped and the 20 start afresh.
  if (entrees_.size() + k > limite_) {
    entrees_.clear();
    lignes_ = 0;
    fermer_ecrivain();
    supprimer_fichier();
  }
  // The lines are built before the loop below moves the entries out of `nouvelles`.
  std::string texte;
  if (dossier_donnees_) {
    for (const auto& e : nouvelles) {
      texte += ligne_entree(e);
      texte += '\n';
    }
  }
  for (auto& e : nouvelles) {
    std::string cle = e.f.chemin;
    entrees_.insert_or_assign(std::move(cle), std::move(e));
  }
  if (!dossier_donnees_) return;
  // If the file cannot be opened, the map still serves this run, and the next call tries again.
  if (ecrivain_ == nullptr && !ouvrir_ecrivain()) return;
  // Flushed at each batch, so the lines do not wait in the buffer until the writer closes.
  const bool ok = std::fwrite(texte.data(), 1, texte.size(), ecrivain_) == texte.size() && std::fflush(ecrivain_) == 0;
  if (!ok) {
    // Drops the writer; the next batch reopens the file and checks its last byte again.
    fermer_ecrivain();
    return;
  }
  lignes_ += k;
  // With 1000 entries this takes more than 8000 lines. The threshold is above the one used at
  // load, so rewriting during a run is rarer.
  if (lignes_ > 3 * entrees_.size() + 5000) reecrire_cache();
}

void CacheMetadonnees::reecrire_cache() {
  // The writer is closed first: left open, it would go on appending to the old file after the new
  // one takes its name.
  fermer_ecrivain();
  if (!dossier_donnees_) return;
  const std::string final_ = chemin_fichier();
  retirer_provisoires_orphelins(*dossier_donnees_, kNomFichier);
  // The fixed temporary name of earlier versions, left by a rewrite they never finished.
  ::unlink((final_ + ".tmp").c_str());
  // A temporary name of this writer's own: two programs on one data folder never write
  // into each other's rewrite.
  FichierProvisoire t(*dossier_donnees_, kNomFichier, 0644);
  if (t.fd() < 0) return;
  // The descriptor now belongs to this function, then to the stream, whose `fclose` closes it.
  const int fd = t.lacher();
  std::FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) {
    ::close(fd);
    return;
  }
  std::setvbuf(f, nullptr, _IOFBF, kTampon);
  std::string l = ligne_entete() + "\n";
  bool ok = std::fwrite(l.data(), 1, l.size(), f) == l.size();
  for (auto it = entrees_.begin(); ok && it != entrees_.end(); ++it) {
    l = ligne_entree(it->second);
    l += '\n';
    ok = std::fwrite(l.data(), 1, l.size(), f) == l.size();
  }
  // The data is forced to disk before the file takes the final name, so a crash cannot leave that
  // name on a half-written file.
  ok = ok && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
  // `fclose` stands on the left so that it runs even after an earlier failure.
  ok = (std::fclose(f) == 0) && ok;
  // The count drops to one line per entry only once the new file is in place. On failure it stays
  // high, so the next batch tries the rewrite again.
  if (ok && t.installer(final_, true) == 0) lignes_ = entrees_.size();
}

}  // namespace ulma
