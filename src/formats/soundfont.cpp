/*
 * Picks the SoundFont for MIDI playback, loads it and describes it to the page. A load resolves
 * the path afresh under one lock (setting, then folder, then built-in bank), answers from the
 * cache when path, size and time still match, and otherwise reads the file whole and has the
 * synthesizer check it. Callers receive a shared bank, so bytes in use outlive a change of setting
 * or cache. The status query makes the same choice and then goes through the loader for the preset
 * count or the error. Functions ending in `sous_verrou` expect the caller to hold the lock
 * already.
 */
#include "formats/soundfont.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commun/json_sortie.h"
#include "formats/decodage.h"
#include "formats/synthese.h"
#include "formats/octets.h"

// The built-in bank's bytes, linked in by the build.
extern "C" const std::uint8_t ulma_soundfont_debut[];
// One past the bank's last byte: the size is this address minus that of `ulma_soundfont_debut`.
extern "C" const std::uint8_t ulma_soundfont_fin[];

namespace ulma {

namespace {

namespace fs = std::filesystem;

struct Etat {
  std::mutex verrou;  // guards reglage, cache_* and the dossier override
  std::optional<std::string> reglage;
  std::string cache_chemin;
  // The cache fields are written together after a successful load and mean something only while
  // `cache_banque` is set; a failed load leaves them as they were.
  std::uint64_t cache_taille = 0;
  std::int64_t cache_temps = 0;
  std::shared_ptr<const BanqueSoundFont> cache_banque;
  // True while `dossier` replaces the folder beside the program; when false, `dossier` is ignored.
  bool dossier_fixe = false;
  std::optional<std::string> dossier;
};
Etat& etat() {
  static auto* e = new Etat;  // never destroyed: render threads may load at exit
  return *e;
}

std::optional<std::string> dossier_programme() {
  char t[4096];
  const ssize_t n = readlink("/proc/self/exe", t, sizeof t - 1);
  if (n <= 0) return std::nullopt;
  // readlink adds no terminating zero, so the string is built from the count it returned.
  return (fs::path(std::string(t, static_cast<std::size_t>(n))).parent_path() / "SoundFont").string();
}

std::optional<std::string> dossier_sous_verrou(Etat& e) {
  if (e.dossier_fixe) return e.dossier;
  return dossier_programme();
}

// A missing or unreadable folder sets `ec`, which ends the loop with nothing found: it is answered
// like an empty folder, not as an error.
std::optional<std::string> premier_sf2(const std::optional<std::string>& dossier) {
  if (!dossier) return std::nullopt;
  std::error_code ec;
  std::vector<std::string> trouves;
  for (fs::directory_iterator it(*dossier, ec), fin; !ec && it != fin; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".sf2") trouves.push_back(it->path().string());
  }
  if (trouves.empty()) return std::nullopt;
  // Directory order is unspecified, so the smallest path is taken to make the choice stable. The
  // comparison is by bytes: "B.sf2" comes before "a.sf2".
  return *std::min_element(trouves.begin(), trouves.end());
}

// A bank file is read whole: a larger one is refused rather than held in memory.
constexpr std::uint64_t kOctetsBanqueMax = std::uint64_t{2} << 30;

// The bytes of the bank file `chemin`: a regular file (a device or a FIFO is refused
// without waiting on it), of at most kOctetsBanqueMax bytes, that starts as a SoundFont.
// `illisible` begins the texts of a file that is no bank.
Resultat<std::shared_ptr<std::vector<std::uint8_t>>> lire_banque(const std::string& chemin, const std::string& illisible) {
  const std::string nom = nom_fichier(chemin);
  // O_NONBLOCK lets the open return at once on a FIFO without a writer; the type is then checked
  // on the descriptor itself, so the file checked is the file read.
  const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return erreur("SoundFont « " + nom + " » introuvable : " + std::strerror(errno));
  struct Fermer {
    int fd;
    ~Fermer() { ::close(fd); }
  } fermer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return erreur(illisible + "ce n'est pas un fichier");
  const auto taille = static_cast<std::uint64_t>(st.st_size);
  if (taille > kOctetsBanqueMax) return erreur(illisible + "plus de 2 Gio");
  std::uint8_t tete[12];
  // Twelve bytes suffice: "RIFF" at 0, a size at 4, "sfbk" at 8. They are tested before the
  // allocation, so a large file of another kind costs no memory.
  if (taille < sizeof tete || ::pread(fd, tete, sizeof tete, 0) != static_cast<ssize_t>(sizeof tete) ||
      std::memcmp(tete, "RIFF", 4) != 0 || std::memcmp(tete + 8, "sfbk", 4) != 0) {
    return erreur(illisible + "ce n'est pas une banque SoundFont");
  }
  std::shared_ptr<std::vector<std::uint8_t>> octets;
  try {
    octets = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(taille));
  } catch (const std::bad_alloc&) {
    return erreur("SoundFont « " + nom + " » : mémoire insuffisante pour la charger");
  }
  std::size_t lus = 0;
  while (lus < octets->size()) {
    // pread may return fewer bytes than asked, so each turn continues at `lus` until the buffer is
    // full.
    const ssize_t n = ::pread(fd, octets->data() + lus, octets->size() - lus, static_cast<off_t>(lus));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return erreur("SoundFont « " + nom + " » introuvable : lecture interrompue");
    if (n == 0) break;  // shortened meanwhile
    lus += static_cast<std::size_t>(n);
  }
  // Drops the zero-filled tail when the file ended early, so the synthesizer sees only bytes that
  // were read.
  octets->resize(lus);
  return octets;
}

// The bank in force, under the lock. `chemin` empty: the built-in bank.
Resultat<SoundFontEnForce> charger_sous_verrou(Etat& e) {
  std::optional<std::string> chemin = e.reglage;
  // The folder is searched only without a setting: a chosen file that is missing or damaged gives
  // an error, never a silent switch to another bank.
  if (!chemin) chemin = premier_sf2(dossier_sous_verrou(e));
  if (!chemin) {
    auto b = soundfont_integree();
    if (!b.ok()) {
      return erreur("Pas de SoundFont : choisissez un fichier .sf2 dans les réglages (Fichiers MIDI) pour jouer les fichiers MIDI. (" +
                    b.erreur().message + ")");
    }
    return SoundFontEnForce{*b, std::string("integree|") + kEtiquetteSoundFontIntegree};
  }
  struct stat st {};
  if (::stat(chemin->c_str(), &st) != 0) return erreur("SoundFont introuvable : " + *chemin);
  const auto taille = static_cast<std::uint64_t>(st.st_size);
  const std::int64_t temps = st.st_mtim.tv_sec;
  // Size and time are part of the key, so a file replaced under the same path names another bank:
  // "/x/a.sf2|1000|50" becomes "/x/a.sf2|1200|90".
  std::string cle = *chemin + "|" + std::to_string(taille) + "|" + std::to_string(temps);
  if (e.cache_banque && e.cache_chemin == *chemin && e.cache_taille == taille && e.cache_temps == temps) {
    return SoundFontEnForce{e.cache_banque, std::move(cle)};
  }
  const std::string nom = nom_fichier(*chemin);
  const std::string illisible = "« " + nom + " » n'est pas une SoundFont lisible (.sf2) : ";
  auto lu = lire_banque(*chemin, illisible);
  if (!lu.ok()) return lu.erreur();
  std::shared_ptr<std::vector<std::uint8_t>> octets = std::move(*lu);
  // The synthesizer's reasons are its own English: the user reads ours.
  auto s = Synthese::creer(*octets);
  if (!s.ok()) return erreur(illisible + "banque abîmée");
  auto banque = std::make_shared<BanqueSoundFont>();
  // Points into the vector that `possede` takes over below; moving the shared pointer leaves the
  // vector's buffer in place, so the address stays valid as long as the bank lives.
  banque->octets = octets->data();
  banque->taille = octets->size();
  banque->presets = (*s)->presets();
  banque->possede = std::move(octets);
  e.cache_chemin = *chemin;
  e.cache_taille = taille;
  e.cache_temps = temps;
  e.cache_banque = banque;
  return SoundFontEnForce{std::move(banque), std::move(cle)};
}

}  // namespace

namespace {

// The chunk `id` (of list form `forme` when given) in [debut, fin): its payload's offset
// and size. Some writers leave odd sizes unpadded, so after an odd chunk the next one is
// taken at the padded offset only when the bare one does not start a chunk name.
std::optional<std::pair<std::size_t, std::size_t>> bloc_riff(const std::uint8_t* d, std::size_t debut,
                                                              std::size_t fin, const char* id,
                                                              const char* forme) {
  auto nom_valide = [&](std::size_t o) {
    return o + 4 <= fin && std::all_of(d + o, d + o + 4, [](std::uint8_t c) { return c >= 32 && c < 127; });
  };
  std::size_t o = debut;
  while (o + 8 <= fin) {
    const std::size_t taille = le32(d + o + 4);
    // The loop condition guarantees `fin - o - 8` does not wrap. A chunk claiming more than is
    // left ends the search, which keeps every returned range inside [debut, fin).
    if (taille > fin - o - 8) return std::nullopt;
    if (std::memcmp(d + o, id, 4) == 0 && (forme == nullptr || (taille >= 4 && std::memcmp(d + o + 8, forme, 4) == 0))) {
      return std::pair{o + 8, taille};
    }
    std::size_t suivant = o + 8 + taille;
    // Example: a chunk at 100 of size 5 ends at 113. If four printable characters start at 113,
    // the next chunk is read there; if they start only at 114, the padding byte is skipped.
    if ((taille & 1) != 0 && !nom_valide(suivant) && nom_valide(suivant + 1)) ++suivant;
    o = suivant;
  }
  return std::nullopt;
}

}  // namespace

int presets_phdr(const std::uint8_t* d, std::size_t n) {
  if (n < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "sfbk", 4) != 0) return 0;
  auto pdta = bloc_riff(d, 12, n, "LIST", "pdta");
  if (!pdta) return 0;
  // The payload of a LIST begins with its four-byte form name, so its sub-chunks start 4 bytes in.
  auto phdr = bloc_riff(d, pdta->first + 4, pdta->first + pdta->second, "phdr", nullptr);
  if (!phdr || phdr->second < 38) return 0;
  // Preset headers are 38 bytes each and the last is a terminator, not a preset: 114 bytes hold 3
  // records, hence 2 presets.
  return static_cast<int>(phdr->second / 38) - 1;
}

Resultat<std::shared_ptr<const BanqueSoundFont>> soundfont_integree() {
  // The static initializer runs once even with concurrent first calls, and its result, error
  // included, is kept for the whole process.
  static Resultat<std::shared_ptr<const BanqueSoundFont>>* r = [] {
    auto banque = std::make_shared<BanqueSoundFont>();
    banque->octets = ulma_soundfont_debut;
    banque->taille = static_cast<std::size_t>(ulma_soundfont_fin - ulma_soundfont_debut);
    banque->presets = presets_phdr(banque->octets, banque->taille);
    if (banque->taille != kOctetsSoundFontIntegree || banque->presets <= 0) {
      return new Resultat<std::shared_ptr<const BanqueSoundFont>>(erreur("SoundFont intégrée : SoundFont intégrée abîmée"));
    }
    return new Resultat<std::shared_ptr<const BanqueSoundFont>>(std::shared_ptr<const BanqueSoundFont>(std::move(banque)));
  }();
  return *r;
}

Resultat<SoundFontEnForce> soundfont_charger() {
  auto& e = etat();
  std::lock_guard l(e.verrou);
  return charger_sous_verrou(e);
}

EtatSoundFont soundfont_resoudre() {
  auto& e = etat();
  EtatSoundFont r;
  std::optional<std::string> chemin;
  {
    // The lock covers only the choice and must be released before `soundfont_charger` below, which
    // takes the same non-recursive mutex.
    std::lock_guard l(e.verrou);
    r.dossier = dossier_sous_verrou(e);
    if (e.reglage) {
      chemin = e.reglage;
      r.source = "reglage";
    } else if ((chemin = premier_sf2(r.dossier))) {
      r.source = "exe";
    } else {
      r.source = "integree";
    }
  }
  if (!chemin) {
    r.chemin = kEtiquetteSoundFontIntegree;
    r.nom = kNomSoundFontIntegree;
    r.octets = kOctetsSoundFontIntegree;
    // Counted straight from the linked bytes, without loading a bank.
    r.presets = static_cast<std::uint64_t>(presets_phdr(ulma_soundfont_debut, static_cast<std::size_t>(ulma_soundfont_fin - ulma_soundfont_debut)));
    return r;
  }
  r.chemin = *chemin;
  r.nom = nom_fichier(*chemin);
  struct stat st {};
  r.octets = ::stat(chemin->c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  auto b = soundfont_charger();
  if (b.ok()) {
    r.presets = static_cast<std::uint64_t>(b->banque->presets);
  } else {
    r.erreur = b.erreur().message;
  }
  return r;
}

bool soundfont_regler(std::optional<std::string> chemin) {
  // Blank becomes unset before the comparison, so clearing a setting that was already clear
  // answers false.
  if (chemin && chemin->find_first_not_of(" \t\r\n") == std::string::npos) chemin.reset();
  auto& e = etat();
  std::lock_guard l(e.verrou);
  const bool change = !(e.reglage == chemin);
  e.reglage = std::move(chemin);
  // Even when the same path is set again, the next load reads the file anew.
  e.cache_banque.reset();
  e.cache_chemin.clear();
  return change;
}

namespace {
std::function<void()>* g_apres_changement = nullptr;  // set once at start-up, before any command
}  // namespace

void apres_changement_soundfont(std::function<void()> rappel) {
  g_apres_changement = new std::function<void()>(std::move(rappel));  // lives for the process
}

void signaler_changement_soundfont() {
  // Runs with no lock of this module held, so the callback may itself load or query the bank.
  // `soundfont_regler` does not call it; that is left to its caller.
  if (g_apres_changement != nullptr && *g_apres_changement) (*g_apres_changement)();
}

std::optional<std::string> dossier_soundfont() {
  auto& e = etat();
  std::lock_guard l(e.verrou);
  return dossier_sous_verrou(e);
}

std::optional<std::string> soundfont_du_dossier() { return premier_sf2(dossier_soundfont()); }

void fixer_dossier_soundfont(std::optional<std::string> dossier) {
  auto& e = etat();
  std::lock_guard l(e.verrou);
  // The cache is left alone: it is matched by full path at the next load, so a bank from the
  // former folder is not served for the new one.
  e.dossier_fixe = dossier.has_value();
  e.dossier = std::move(dossier);
}

void ecrire_json(SortieJson& s, const EtatSoundFont& e) {
  s.debut_objet();
  champ(s, "chemin", e.chemin);
  champ(s, "nom", e.nom);
  champ(s, "octets", e.octets);
  champ(s, "presets", e.presets);
  champ(s, "source", e.source);
  champ(s, "erreur", e.erreur);
  champ(s, "dossier", e.dossier);
  s.fin_objet();
}

}  // namespace ulma
