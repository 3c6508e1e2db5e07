// The registry of decoding paths and the decoder choice over it, the callers' contract
// (`ouvrir_piste`, `lire_infos`) and the small layout helpers the readers share.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cstring>

#include "formats/dsd.h"
#include "formats/lecteur.h"
#include "formats/lecteurs_rendus.h"
#include "formats/mogg.h"
#include "formats/pcm_brut.h"

namespace ulma {

namespace {

// The registry: the order decides which reader wins a file. Own readers by their first
// bytes come before the decoding library; the fall-back paths come last.
bool tete_dsf(std::span<const std::uint8_t> t) { return commence_par(t, "DSD "); }
// `FRM8` opens a big-endian chunk container, and the match goes no further than these four bytes.
// `dsd_ouvrir` can still answer `PasPourMoi` for such a file, and `ouvrir_audio` then goes on to
// later entries.
bool tete_dff(std::span<const std::uint8_t> t) { return commence_par(t, "FRM8"); }
// Both spellings lead to the same reader, `rf64_ouvrir`.
bool tete_rf64(std::span<const std::uint8_t> t) { return commence_par(t, "RF64") || commence_par(t, "BW64"); }
// Lower-case `riff` followed by four binary bytes, so an ordinary `RIFF` file cannot match here.
bool tete_w64(std::span<const std::uint8_t> t) { return commence_par(t, "riff\x2E\x91\xCF\x11"); }
bool tete_au(std::span<const std::uint8_t> t) { return commence_par(t, ".snd"); }
// The marker is exactly 16 characters long, the whole of what `lire_tete` provides. A longer one
// could not match without a larger head.
bool tete_voc(std::span<const std::uint8_t> t) { return commence_par(t, "Creative Voice F"); }

// `quand` tells which test applies: `Chemin` uses the path test, `Marqueur` the head test, and the
// other two kinds use neither. The null pointers are never called because `ouvrir_audio` and
// `repli` look at `quand` first, so a new entry must fill the test that its kind needs.
constexpr EntreeRegistre kRegistre[] = {
    {"module", EntreeRegistre::Quand::Chemin, chemin_module, nullptr, module_entree},
    {"dsf", EntreeRegistre::Quand::Marqueur, nullptr, tete_dsf, dsd_ouvrir},
    {"dff", EntreeRegistre::Quand::Marqueur, nullptr, tete_dff, dsd_ouvrir},
    {"midi", EntreeRegistre::Quand::Marqueur, nullptr, tete_midi, midi_entree},
    {"riff", EntreeRegistre::Quand::Marqueur, nullptr, tete_rmi, midi_entree},
    {"mogg", EntreeRegistre::Quand::Marqueur, nullptr, tete_mogg, mogg_ouvrir},
    {"rf64", EntreeRegistre::Quand::Marqueur, nullptr, tete_rf64, rf64_ouvrir},
    {"w64", EntreeRegistre::Quand::Marqueur, nullptr, tete_w64, w64_ouvrir},
    {"au", EntreeRegistre::Quand::Marqueur, nullptr, tete_au, au_ouvrir},
    {"voc", EntreeRegistre::Quand::Marqueur, nullptr, tete_voc, voc_ouvrir},
    {"librairie", EntreeRegistre::Quand::Librairie, nullptr, nullptr, ouvrir_librairie},
    {"systeme", EntreeRegistre::Quand::Repli, nullptr, nullptr, systeme_entree},
};



// The first 16 bytes of the file by path; false when it cannot be read whole.
bool seize_premiers(std::string_view chemin, std::uint8_t (&t)[16]) {
  // The path is copied into a string because `open` needs a terminating zero, which a
  // `string_view` does not promise.
  const int fd = ::open(std::string(chemin).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = ::pread(fd, t, 16, 0);
  ::close(fd);
  // A file of fewer than 16 bytes gives false too, so `ouvrir_audio` must read false as "unknown",
  // not as "no match".
  return n == 16;
}

// A Matroska file whose SeekHead points past the end of the file (a download cut short).
// Reads the file by path in windows of 64 KiB; any doubt answers false.
class FenetreFichier {
 public:
  explicit FenetreFichier(int fd) : fd_(fd) {}
  // Makes the bytes [p, p + n) present, reading 64 KiB at p when they are not.
  bool assurer(std::uint64_t p, std::uint64_t n) {
    // Once a read has succeeded, the requested range must still fit in it. Near the end of the
    // file the window is shorter than 64 KiB, and the second `couvert` then answers false.
    if (couvert(p, n)) return true;
    Morceau m{p, std::vector<std::uint8_t>(kFenetre)};
    const ssize_t r = ::pread(fd_, m.octets.data(), kFenetre, static_cast<off_t>(p));
    if (r <= 0) return false;
    // The window is cut to the bytes really read; without this the zero filling of the vector
    // would pass for file content.
    m.octets.resize(static_cast<std::size_t>(r));
    morceaux_.push_back(std::move(m));
    return couvert(p, n);
  }
  // The range must lie inside one window; two adjacent windows are not joined. With only [0,
  // 65536) loaded, 10 bytes at 65530 are not covered, and `assurer` reads a new window starting at
  // 65530.
  bool couvert(std::uint64_t p, std::uint64_t n) const {
    for (const auto& m : morceaux_) {
      if (p >= m.debut && p + n <= m.debut + m.octets.size()) return true;
    }
    return false;
  }
  std::uint8_t operator[](std::uint64_t i) const {
    for (const auto& m : morceaux_) {
      if (i >= m.debut && i < m.debut + m.octets.size()) return m.octets[i - m.debut];
    }
    // A byte outside the windows reads as 0, the same as a real zero, so callers check `assurer`
    // or `couvert` first.
    return 0;
  }

 private:
  static constexpr std::size_t kFenetre = 65536;
  struct Morceau {
    std::uint64_t debut;
    std::vector<std::uint8_t> octets;
  };
  int fd_;
  std::vector<Morceau> morceaux_;  // at most one per examined child (16)
};

// One EBML identifier (marker bit kept) or size (marker bit cleared) at `p`.
bool lire_ebml(FenetreFichier& f, std::uint64_t& p, std::uint64_t& valeur, bool taille) {
  // Only the first byte may cause a read. The rest of the number must already be in the same
  // window, otherwise the function fails and the walk gives up. `p` moves only on success.
  if (!f.assurer(p, 1)) return false;
  const std::uint8_t premier = f[p];
  // The length is the position of the first set bit, counted from the left. A zero byte has none,
  // and the loop below would never find its end.
  if (premier == 0) return false;
  int longueur = 1;
  while (!(premier & (0x80 >> (longueur - 1)))) ++longueur;
  if (!f.couvert(p, static_cast<std::uint64_t>(longueur))) return false;
  // Example: the bytes 40 02 have their marker in the second place, so the length is 2. As a size,
  // 0x40 & 0x3F leaves 0 and the next byte makes 2; as an identifier the marker stays and the
  // value is 0x4002.
  valeur = taille ? (premier & (0xFF >> longueur)) : premier;
  for (int i = 1; i < longueur; ++i) valeur = valeur << 8 | f[p + static_cast<std::uint64_t>(i)];
  p += static_cast<std::uint64_t>(longueur);
  return true;
}

// Walks the head of the file element by element and answers true only when a SeekHead entry points
// past the end. Every failed read or unexpected identifier leaves `verdict` at false, so the file
// then follows the ordinary path.
bool matroska_tronque(std::string_view chemin) {
  const int fd = ::open(std::string(chemin).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const std::uint64_t taille = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  FenetreFichier f(fd);
  bool verdict = false;
  // The walk sits in a lambda so that each early return still passes through the single `close`
  // below.
  [&] {
    if (!f.assurer(0, 4) || f[0] != 0x1A || f[1] != 0x45 || f[2] != 0xDF || f[3] != 0xA3) return;
    std::uint64_t p = 0, id = 0, n = 0;
    if (!lire_ebml(f, p, id, false) || !lire_ebml(f, p, n, true)) return;
    p += n;
    if (!lire_ebml(f, p, id, false) || id != 0x18538067 || !lire_ebml(f, p, n, true)) return;
    // Positions in the SeekHead count from here, the first byte after the second element's header.
    // That element's size is read only to step over it and is not otherwise used.
    const std::uint64_t s = p;
    // Looks at no more than 16 children, which bounds both the reads and the windows kept in
    // memory. Only the first SeekHead met is examined.
    for (int enfant = 0; enfant < 16; ++enfant) {
      if (!lire_ebml(f, p, id, false) || !lire_ebml(f, p, n, true)) return;
      if (id == 0x1F43B675) return;
      if (id == 0x114D9B74) {
        const std::uint64_t fin_tete = p + n;
        while (p < fin_tete) {
          std::uint64_t id_seek = 0, n_seek = 0;
          if (!lire_ebml(f, p, id_seek, false) || !lire_ebml(f, p, n_seek, true)) return;
          const std::uint64_t fin_seek = p + n_seek;
          if (id_seek == 0x4DBB) {
            while (p < fin_seek) {
              std::uint64_t id_e = 0, n_e = 0;
              if (!lire_ebml(f, p, id_e, false) || !lire_ebml(f, p, n_e, true)) return;
              // Eight bytes are the most that fit in `position`; a longer value is skipped.
              if (id_e == 0x53AC && n_e <= 8) {
                std::uint64_t position = 0;
                if (f.couvert(p, n_e)) {
                  for (std::uint64_t i = 0; i < n_e; ++i) position = position << 8 | f[p + i];
                }
                // Four bytes are required at the target, not just its first one. With s = 52, a
                // position of 1000 and a file of 900 bytes, 1056 > 900 and the file counts as cut
                // short.
                if (s + position + 4 > taille) {
                  verdict = true;
                  return;
                }
              }
              p += n_e;
            }
          }
          // Goes to the declared end of the entry whatever was read inside it, so that an entry of
          // another kind is stepped over and the next one starts at the right place.
          p = fin_seek;
        }
        return;
      }
      p += n;
      if (p >= taille) return;
      // Loads a window at the next child when the current ones do not reach it, so its header is
      // read from the start of a fresh window.
      if (!f.assurer(p, 1)) return;
    }
  }();
  ::close(fd);
  return verdict;
}

// The first bytes at the source's start (up to 16), the source left at 0.
std::size_t lire_tete(SourceOctets& s, std::array<std::uint8_t, 16>& t) {
  // A read may give fewer bytes than asked, so the loop continues until 16 are there, the source
  // ends or a read fails. A short file thus gives a short head rather than an error.
  std::size_t n = 0;
  if (!s.aller(0, Origine::Debut).ok()) return 0;
  while (n < t.size()) {
    auto r = s.lire(t.data() + n, t.size() - n);
    if (!r.ok() || *r == 0) break;
    n += *r;
  }
  (void)s.aller(0, Origine::Debut);
  return n;
}

// The fall-back paths by path; `echec` is answered when none takes the file.
OuvertureLecteur repli(ContexteOuverture& c, EchecOuverture echec) {
  // The errors of the fall-back readers themselves are dropped: the caller's `echec` describes the
  // file better than the last attempt would.
  for (const auto& e : kRegistre) {
    if (e.quand != EntreeRegistre::Quand::Repli) continue;
    if (auto o = e.ouvrir(c); o.ok()) return o;
  }
  return echec;
}

// `RIFF` alone is not enough, since other containers share it; the form name at byte 8 decides.
// `RIFF....WAVE` therefore answers false.
bool est_asf_ou_avi(const std::uint8_t (&t)[16]) {
  static constexpr std::uint8_t kAsf[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  return std::memcmp(t, kAsf, 16) == 0 || (std::memcmp(t, "RIFF", 4) == 0 && std::memcmp(t + 8, "AVI ", 4) == 0);
}

}  // namespace

// The view refers to a table with static storage, so it stays valid for the whole run.
std::span<const EntreeRegistre> registre_formats() { return kRegistre; }

// Tries the kinds in turn: path, system-only containers, markers, library, fall-back. `PasPourMoi`
// lets the search continue, `Refus` ends it at once, and other failures go to `repli`, which
// returns them if nothing else opens the file.
OuvertureLecteur ouvrir_audio(ContexteOuverture& c) {
  for (const auto& e : kRegistre) {
    // A path match is final: whatever the reader answers is returned, and no marker is looked at.
    if (e.quand == EntreeRegistre::Quand::Chemin && e.reconnait_chemin(c.chemin)) return e.ouvrir(c);
  }
  std::uint8_t t16[16];
  const bool seize = seize_premiers(c.chemin, t16);
  if (seize && est_asf_ou_avi(t16)) {
    return repli(c, {GenreEchec::NonPrisEnCharge, "ASF ou AVI : décodeur du système"});
  }
  // The walk of a Matroska file's head reads a window of the file: only for its marker.
  static constexpr std::uint8_t kEbml[4] = {0x1A, 0x45, 0xDF, 0xA3};
  // When the 16 bytes could not be read the marker is unknown, so the walk runs anyway and checks
  // the marker itself.
  if ((!seize || std::memcmp(t16, kEbml, 4) == 0) && matroska_tronque(c.chemin)) {
    return repli(c, {GenreEchec::NonPrisEnCharge, "Matroska coupé : ce fichier n'est pas pour le décodeur de la bibliothèque"});
  }
  std::array<std::uint8_t, 16> tete{};
  const std::size_t n = c.source ? lire_tete(*c.source, tete) : 0;
  const std::span<const std::uint8_t> vue(tete.data(), n);
  for (const auto& e : kRegistre) {
    if (e.quand != EntreeRegistre::Quand::Marqueur || !e.reconnait_tete(vue)) continue;
    if (!c.source) break;
    (void)c.source->aller(0, Origine::Debut);
    // The source is put back at 0 before each attempt because an earlier reader may have moved it
    // before answering `PasPourMoi`.
    auto o = e.ouvrir(c);
    if (o.ok() || o.echec.genre == GenreEchec::Refus) return o;
    if (o.echec.genre != GenreEchec::PasPourMoi) return repli(c, std::move(o.echec));
    // A reader receives the context by reference and can take the source out of it. Once it is
    // gone no later reader can try, which leaves only the fall-back, working by path.
    if (!c.source) return repli(c, {GenreEchec::NonPrisEnCharge, "source perdue"});
  }
  for (const auto& e : kRegistre) {
    if (e.quand != EntreeRegistre::Quand::Librairie) continue;
    if (!c.source) break;
    (void)c.source->aller(0, Origine::Debut);
    auto o = e.ouvrir(c);
    if (o.ok() || o.echec.genre == GenreEchec::Refus) return o;
    if (o.echec.genre == GenreEchec::PasPourMoi) continue;
    // A library that found no decodable track: the fall-back may; otherwise the
    // library's own verdict stands.
    return repli(c, std::move(o.echec));
  }
  return repli(c, {GenreEchec::NonPrisEnCharge, "format inconnu"});
}

// With no slash the whole path is the name; a path ending in a slash gives an empty one.
std::string nom_fichier(std::string_view chemin) {
  const auto barre = chemin.rfind('/');
  return std::string(barre == std::string_view::npos ? chemin : chemin.substr(barre + 1));
}

namespace {

// A leading dot does not start an extension: `.mid` gives nothing, while `a.b.mid` gives `mid`.
std::string_view extension_nom(std::string_view nom) {
  const auto point = nom.rfind('.');
  return point == std::string_view::npos || point == 0 ? std::string_view{} : nom.substr(point + 1);
}

}  // namespace

// Turns the failure kinds into messages for the user. Only a `Refus` keeps the reader's own text;
// the other kinds are replaced by a sentence naming the file without its folder.
Resultat<std::unique_ptr<PisteAudio>> ouvrir_piste(const std::string& chemin) {
  const std::string nom = nom_fichier(chemin);
  auto source = ouvrir_fichier(chemin);
  if (!source.ok()) return erreur("Impossible d'ouvrir « " + nom + " » : " + source.erreur().message);
  std::unique_ptr<SourceOctets> s = std::move(*source);
  ContexteOuverture c{chemin, extension_nom(nom), s, false};
  auto o = ouvrir_audio(c);
  if (o.ok()) return std::move(o.piste);
  switch (o.echec.genre) {
    case GenreEchec::Refus:
      return erreur(o.echec.texte);
    case GenreEchec::SansPiste:
      return erreur("Aucune piste audio lisible dans « " + nom + " »");
    case GenreEchec::SansCodec:
      return erreur("Codec non pris en charge : « " + nom + " »");
    case GenreEchec::PasPourMoi:
    case GenreEchec::NonPrisEnCharge:
      break;
  }
  return erreur("Format non pris en charge : « " + nom + " »");
}

// Takes the same road as `ouvrir_piste`, with the last field of the context set to true. All
// failures become an empty result, and the track is destroyed once its facts have been returned.
std::optional<InfoFormat> lire_infos(const std::string& chemin) {
  auto source = ouvrir_fichier(chemin);
  if (!source.ok()) return std::nullopt;
  std::unique_ptr<SourceOctets> s = std::move(*source);
  ContexteOuverture c{chemin, extension_nom(nom_fichier(chemin)), s, true};
  auto o = ouvrir_audio(c);
  if (!o.ok()) return std::nullopt;
  return o.piste->infos();
}

namespace {

// The own reader that the extension, then the first 12 bytes, name; empty for none.
std::string_view famille_propre(const std::string& chemin) {
  std::string ext(extension_nom(nom_fichier(chemin)));
  for (char& c : ext) {
    // Lowers ASCII letters only, independently of the locale, which is enough for the extensions
    // compared below.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (ext == "xm" || ext == "it" || ext == "mod" || ext == "s3m" || ext == "mtm") return "module";
  // The extension only decides whether the file is opened at all; the bytes then choose the
  // family. A file named `.mid` that starts with `DSD ` is thus reported as `dsd`.
  if (ext != "mid" && ext != "midi" && ext != "kar" && ext != "rmi" && ext != "dsf" && ext != "dff" && ext != "mogg") return {};
  std::uint8_t t[12];
  const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t n = ::pread(fd, t, sizeof t, 0);
  ::close(fd);
  if (n != static_cast<ssize_t>(sizeof t)) return {};
  const std::span<const std::uint8_t> tete(t, sizeof t);
  if (commence_par(tete, "DSD ") || commence_par(tete, "FRM8")) return "dsd";
  if (commence_par(tete, "MThd") || (commence_par(tete, "RIFF") && commence_par(tete, "RMID", 8))) return "midi";
  // Reads as a little-endian 32-bit number from 10 to 16.
  if (t[0] >= 10 && t[0] <= 16 && t[1] == 0 && t[2] == 0 && t[3] == 0) return "mogg";
  return {};
}

}  // namespace

// The cheap family test comes first, so most other files cost no opening. `lues` spares a second
// reading when the caller already has the facts, and they are returned only if their codec agrees
// with the family.
std::optional<InfoFormat> reconnaitre_format(const std::string& chemin, std::optional<InfoFormat> lues) {
  const std::string_view famille = famille_propre(chemin);
  if (famille.empty()) return std::nullopt;
  if (!lues) lues = lire_infos(chemin);
  if (!lues || lues->codec_code != famille) return std::nullopt;
  return lues;
}

// Sets the lowest bits, one per channel: 6 channels give 0x3F. Zero or more than 18 channels give
// an empty mask, which `pcm_brut_format` refuses.
std::uint32_t masque_par_nombre(std::uint32_t canaux) {
  if (canaux == 0 || canaux > 18) return 0;
  if (canaux == 1) return 1;
  return (1u << canaux) - 1;
}

std::string noms_canaux(std::uint64_t masque) {
  static constexpr const char* kNoms[26] = {"L",   "R",   "C",   "LFE", "Ls",  "Rs",  "Lc", "Rc",  "Cs",
                                            "Ls",  "Rs",  "Tc",  "Tfl", "Tfc", "Tfr", "Tbl", "Tbc", "Tbr",
                                            "Lbc", "Rbc", "Lw",  "Rw",  "Lh",  "Ch",  "Rh",  "LFE2"};
  // Bits 4 and 5 are named `Ls` and `Rs` unless bit 9 or 10 is also present; then they become `Lb`
  // and `Rb` so that no name appears twice. 0x3F gives "L R C LFE Ls Rs", and 0x63F gives "L R C
  // LFE Lb Rb Ls Rs".
  const bool cotes = (masque & (0x3ull << 9)) != 0;
  std::string t;
  for (int b = 0; b < 64; ++b) {
    if (!(masque >> b & 1)) continue;
    if (!t.empty()) t += ' ';
    if (b == 4 && cotes) t += "Lb";
    else if (b == 5 && cotes) t += "Rb";
    else t += b < 26 ? kNoms[b] : "?";
  }
  return t;
}

}  // namespace ulma
