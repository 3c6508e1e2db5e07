/*
 * Stores loudness measures as text lines and rebuilds them from it. Reading narrows step by step,
 * from the whole text to a line, then to fields and histogram pairs; a parser that returns false
 * rejects the line it is working on and no other. Writing holds the folder lock while it re-reads
 * the file through that same parser, merges what it finds into the caller's cache and renames a
 * finished temporary file into place. The writer and the parser share one field order and one
 * marker for absent values, so a change to either side must be made in both.
 */
#include "moteur/cache_sonie.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ulma {

namespace {

// Rounds to three decimals, so a value read back can differ slightly from the one measured:
// -14.23456 is stored as -14.235.
void ajouter_decimal(std::string& s, double v) {
  char t[64];
  std::snprintf(t, sizeof t, "%.3f", v);
  s += t;
}

// Writes its own leading tabs, so callers add no separator before it. A dash replaces an invalid
// or non-finite loudness and a non-finite peak, since lire_decimal would refuse "nan" or "inf" and
// the whole line would be lost.
void ajouter_mesure(std::string& s, const MesureSonie& m) {
  s += '\t';
  if (m.valide && std::isfinite(m.lufs)) {
    ajouter_decimal(s, m.lufs);
  } else {
    s += '-';
  }
  s += '\t';
  if (std::isfinite(m.crete)) {
    ajouter_decimal(s, m.crete);
  } else {
    s += '-';
  }
}

// Joins pairs as "3:2,5:1". An empty histogram still writes its tab, which leaves an empty field
// and keeps the field count fixed.
void ajouter_cases(std::string& s, const HistogrammeSonie& h) {
  s += '\t';
  bool premier = true;
  for (auto [k, c] : h) {
    if (!premier) s += ',';
    premier = false;
    s += std::to_string(k);
    s += ':';
    s += std::to_string(c);
  }
}

template <class T>
bool lire_entier(std::string_view t, T& v) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  // from_chars takes no plus sign, hence the strip above. Asking for a digit here also refuses a
  // second sign, as in "+-5".
  if (t.empty() || t.front() < '0' || t.front() > '9') return false;
  auto [p, e] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The end check refuses trailing characters such as "12a", and the error code refuses a number
  // too large for T.
  return e == std::errc() && p == t.data() + t.size();
}

// A decimal number: optional sign, digits with at most one point, at least one digit.
bool lire_decimal(std::string_view t, double& v) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  // The scan keeps out forms that strtod would accept, such as exponents, hexadecimal, "inf" and
  // "nan".
  bool chiffre = false, point = false;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') {
      chiffre = true;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!chiffre) return false;
  // strtod needs a terminating null, which a view cut out of a longer line does not have.
  const std::string s(t);
  v = std::strtod(s.c_str(), nullptr);
  return std::isfinite(v);
}

bool lire_cases(std::string_view t, HistogrammeSonie& h) {
  h.clear();
  if (t.empty()) return true;
  std::size_t debut = 0;
  for (;;) {
    const std::size_t fin = t.find(',', debut);
    const std::string_view item = t.substr(debut, fin == std::string_view::npos ? std::string_view::npos : fin - debut);
    const std::size_t dp = item.find(':');
    // A trailing comma, as in "3:2,", leaves an empty last item, which fails here. Pairs already
    // added stay in `h`, but the caller then drops the entry.
    if (dp == std::string_view::npos) return false;
    std::uint16_t k;
    std::uint32_t c;
    if (!lire_entier(item.substr(0, dp), k) || !lire_entier(item.substr(dp + 1), c)) return false;
    h.emplace_back(k, c);
    if (fin == std::string_view::npos) return true;
    debut = fin + 1;
  }
}

bool lire_mesure(std::string_view lufs, std::string_view crete, std::string_view cases, MesureSonie& m) {
  // Reverses the dash of ajouter_mesure: an absent loudness becomes an invalid measure of 0, an
  // absent peak becomes minus infinity.
  if (lufs == "-") {
    m.valide = false;
    m.lufs = 0;
  } else if (lire_decimal(lufs, m.lufs)) {
    m.valide = true;
  } else {
    return false;
  }
  if (crete == "-") {
    m.crete = -INFINITY;
  } else if (!lire_decimal(crete, m.crete)) {
    return false;
  }
  return lire_cases(cases, m.histogramme);
}

}  // namespace

std::string ligne_sonie(const EntreeSonie& e) {
  std::string s = e.chemin;
  s += '\t';
  s += std::to_string(e.taille);
  s += '\t';
  s += std::to_string(e.modifie);
  ajouter_mesure(s, e.mesure);
  s += '\t';
  ajouter_decimal(s, e.mesure.duree);
  ajouter_cases(s, e.mesure.histogramme);
  // The down-mix adds three fields, taking the line from seven to ten. Its duration is not
  // written, because the reader copies it from the main measure.
  if (e.mesure.stereo) {
    ajouter_mesure(s, *e.mesure.stereo);
    ajouter_cases(s, e.mesure.stereo->histogramme);
  }
  return s;
}

std::optional<EntreeSonie> lire_ligne_sonie(std::string_view ligne) {
  std::vector<std::string_view> champs;
  std::size_t debut = 0;
  for (;;) {
    const std::size_t fin = ligne.find('\t', debut);
    champs.push_back(ligne.substr(debut, fin == std::string_view::npos ? std::string_view::npos : fin - debut));
    if (fin == std::string_view::npos) break;
    debut = fin + 1;
  }
  // Ten fields mean that a stereo measure follows; any other count than seven or ten is refused
  // before a field is indexed.
  if (champs.size() != 7 && champs.size() != 10) return std::nullopt;
  EntreeSonie e;
  e.chemin = std::string(champs[0]);
  if (!lire_entier(champs[1], e.taille) || !lire_entier(champs[2], e.modifie)) return std::nullopt;
  if (!lire_mesure(champs[3], champs[4], champs[6], e.mesure)) return std::nullopt;
  if (!lire_decimal(champs[5], e.mesure.duree)) return std::nullopt;
  if (champs.size() == 10) {
    auto s = std::make_shared<MesureSonie>();
    if (!lire_mesure(champs[7], champs[8], champs[9], *s)) return std::nullopt;
    s->duree = e.mesure.duree;
    e.mesure.stereo = std::move(s);
  }
  return e;
}

void lire_texte_sonie(std::string_view texte, CacheSonie& cache) {
  std::size_t fin = texte.find('\n');
  // Without a line feed `fin` is npos, so the whole text is compared with the header and the loop
  // below does not run.
  if (texte.substr(0, fin) != kEnteteSonie) return;
  while (fin != std::string_view::npos) {
    const std::size_t debut = fin + 1;
    fin = texte.find('\n', debut);
    const std::string_view ligne = texte.substr(debut, fin == std::string_view::npos ? std::string_view::npos : fin - debut);
    if (ligne.empty()) continue;
    if (auto e = lire_ligne_sonie(ligne)) {
      // The key is copied first because the next call moves the entry, its path included. If a
      // path occurs twice, the later line wins.
      std::string cle = e->chemin;
      cache.entrees.insert_or_assign(std::move(cle), std::move(*e));
    }
  }
}

void lire_cache_sonie(CacheSonie& cache) {
  cache.entrees.clear();
  if (!cache.chemin) return;
  std::ifstream f(*cache.chemin, std::ios::binary);
  if (!f) return;
  std::ostringstream o;
  o << f.rdbuf();
  lire_texte_sonie(o.str(), cache);
}

namespace {

// The folder's lock, held from reading the file to renaming its successor: every writer
// of the file takes it, so that one writer's entries are never lost under another's.
// Without a lock (a filesystem that has none) the write goes on unlocked.
class VerrouDossier {
 public:
  explicit VerrouDossier(const std::filesystem::path& dossier) {
    // An empty parent path means the current directory. The descriptor serves only to carry the
    // lock, so read access is enough.
    fd_ = ::open(dossier.empty() ? "." : dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    int r;
    // A signal can interrupt the wait for the lock; only that error is retried.
    while ((r = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    tenu_ = r == 0;
  }
  ~VerrouDossier() {
    // Closing the descriptor releases the lock, so the object's lifetime is the locked span.
    if (fd_ >= 0) ::close(fd_);
  }
  VerrouDossier(const VerrouDossier&) = delete;
  VerrouDossier& operator=(const VerrouDossier&) = delete;
  bool tenu() const { return tenu_; }

 private:
  int fd_ = -1;
  bool tenu_ = false;
};

// Removes the temporary files "{radical}-XXXXXX.tmp" of writes that never ended (the
// process was killed): with the folder's lock held, no other writer has one open.
void retirer_temporaires_perimes(const std::filesystem::path& dossier, const std::string& radical) {
  std::error_code ec;
  const std::string prefixe = radical + "-";
  for (std::filesystem::directory_iterator i(dossier.empty() ? "." : dossier, ec), fin; !ec && i != fin;
       i.increment(ec)) {
    const std::string n = i->path().filename().string();
    // Ten is the six characters filled in by mkstemps plus the four of ".tmp": for "sonie", a name
    // of 6 + 10 = 16 characters matches.
    if (n.size() == prefixe.size() + 10 && n.starts_with(prefixe) && n.ends_with(".tmp")) {
      ::unlink(i->path().c_str());
    }
  }
}

}  // namespace

void ecrire_cache_sonie(CacheSonie& cache) {
  if (!cache.sale || !cache.chemin) return;
  const std::filesystem::path cible(*cache.chemin);
  std::error_code ec;
  if (cible.has_parent_path()) std::filesystem::create_directories(cible.parent_path(), ec);
  // Taken after the folder is created, since the lock opens it, and kept until the function
  // returns, which covers the rename.
  const VerrouDossier verrou(cible.parent_path());
  std::filesystem::path modele = cible;
  modele.replace_extension();
  if (verrou.tenu()) {
    retirer_temporaires_perimes(cible.parent_path(), modele.filename().string());
    // What other processes wrote meanwhile is kept: their entries join ours (ours win
    // for one path), except the paths this cache dropped.
    CacheSonie disque;
    disque.chemin = cache.chemin;
    lire_cache_sonie(disque);
    for (auto& [cle, e] : disque.entrees) {
      // try_emplace leaves an existing entry untouched, which is how this cache's version wins.
      if (!cache.oubliees.contains(cle)) cache.entrees.try_emplace(cle, std::move(e));
    }
  }
  // A name of this writer's own beside the file, so that two processes never write into
  // one temporary file.
  std::string nom = modele.string() + "-XXXXXX.tmp";
  // The 4 is the length of ".tmp", which must follow the six X directly. The chosen name is
  // written back into `nom`.
  const int fd = ::mkstemps(nom.data(), 4);
  if (fd < 0) return;
  std::FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) {
    ::close(fd);
    ::unlink(nom.c_str());
    return;
  }
  char tampon[8192];
  std::setvbuf(f, tampon, _IOFBF, sizeof tampon);
  bool ok = std::fputs(std::string(kEnteteSonie).append("\n").c_str(), f) >= 0;
  for (const auto& [cle, e] : cache.entrees) {
    if (!ok) break;
    // A tab or line feed in the path would break the line format, so such an entry stays in memory
    // only.
    if (e.chemin.find_first_of("\t\n") != std::string::npos) continue;
    const std::string l = ligne_sonie(e) + "\n";
    ok = std::fwrite(l.data(), 1, l.size(), f) == l.size();
  }
  // `ok` stands last so that the flush and the close run even after a failed write.
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  // If anything failed, `sale` and `oubliees` stay as they were, so a later call tries again with
  // the same dropped paths.
  if (ok && std::rename(nom.c_str(), cible.c_str()) == 0) {
    cache.sale = false;
    cache.oubliees.clear();
  } else {
    ::unlink(nom.c_str());
  }
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> etat_fichier_sonie(const std::string& chemin) {
  struct stat s {};
  if (::stat(chemin.c_str(), &s) != 0) return std::nullopt;
  // The nanoseconds are cut down to whole milliseconds: 5 s and 123456789 ns give 5123.
  const std::uint64_t ms = static_cast<std::uint64_t>(s.st_mtim.tv_sec) * 1000 +
                           static_cast<std::uint64_t>(s.st_mtim.tv_nsec) / 1000000;
  return std::make_pair(static_cast<std::uint64_t>(s.st_size), ms);
}

}  // namespace ulma
