/*
 * Opens a file through the platform's decoder, checks the channel mask and rate it reports, and
 * remembers the native codec under the file's path. An opening that fails either check returns an
 * error and leaves no note. The notes sit in one process-wide bounded list behind a mutex, where a
 * later lookup finds them by comparing paths component by component.
 */
#include "formats/decodeur_systeme.h"

#include <bit>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace ulma {

namespace {

constexpr std::size_t kNotesMax = 64;

struct Notes {
  std::mutex verrou;  // guards liste
  std::deque<std::pair<std::string, std::string>> liste;  // (path, codec), oldest first
};
Notes& notes() {
  static auto* n = new Notes;  // never destroyed: openings may run while the process exits
  return *n;
}

// The components of a path, "\" and "/" alike, empty and "." components left out.
std::vector<std::string_view> composantes(std::string_view c) {
  std::vector<std::string_view> v;
  std::size_t i = 0;
  // The inclusive bound lets the final component be taken with j at the end, after which i becomes
  // size + 1 and the loop stops. "a//b/./c" gives a, b, c; ".." is kept as an ordinary component.
  while (i <= c.size()) {
    std::size_t j = c.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = c.size();
    const std::string_view p = c.substr(i, j - i);
    if (!p.empty() && p != ".") v.push_back(p);
    i = j + 1;
  }
  return v;
}

bool absolu(std::string_view c) { return !c.empty() && (c[0] == '/' || c[0] == '\\'); }

}  // namespace

std::string nom_codec_systeme(const FluxNatif& f) {
  const std::string& t = f.type;
  if (t == "audio/x-wma") {
    switch (f.version) {
      case 1:
      case 2: return "WMA";
      case 3: return "WMA Pro";
      case 4: return "WMA Lossless";
      default: return "WMA";
    }
  }
  if (t == "audio/x-wms") return "WMA Voice";
  if (t == "audio/x-ac3" || t == "audio/ac3") return "AC-3";
  if (t == "audio/x-eac3") return "E-AC-3";
  if (t == "audio/x-dts") return "DTS";
  if (t == "audio/mpeg") {
    if (f.version == 1) return f.couche == 3 ? "MP3" : "MPEG";
    return "AAC";
  }
  if (t == "audio/x-raw") return f.format.starts_with("F") ? "PCM flottant" : "PCM";
  if (t == "audio/x-adpcm") return "ADPCM";
  if (t == "audio/x-alaw" || t == "audio/x-mulaw") return "G.711";
  if (t == "audio/x-gsm" || t == "audio/ms-gsm") return "GSM 6.10";
  if (t == "audio/x-alac") return "ALAC";
  if (t == "audio/x-opus") return "Opus";
  if (t == "audio/AMR") return "AMR-NB";
  if (t == "audio/AMR-WB") return "AMR-WB";
  if (t == "audio/x-flac") return "FLAC";
  if (t == "audio/x-vorbis") return "Vorbis";
  return "?";
}

std::optional<std::uint64_t> masque_systeme(std::uint64_t masque, std::uint32_t canaux) {
  // Six channels with 0x3F keep that mask; six channels with 0x3 have too few bits and get (1 <<
  // 6) - 1 = 0x3F below.
  if (masque != 0 && masque < 0x04000000 && static_cast<std::uint32_t>(std::popcount(masque)) == canaux) return masque;
  // A mask this high is refused outright, not rebuilt from the channel count.
  if (masque >= 0x04000000) return std::nullopt;
  if (canaux == 1) return 1;
  if (canaux == 2) return 3;
  if (canaux >= 3 && canaux <= 18) return (std::uint64_t{1} << canaux) - 1;
  return std::nullopt;
}

Resultat<OuvertureSysteme> decodeur_systeme_ouvrir(const std::string& chemin) {
  auto o = systeme_ouvrir(chemin);
  if (!o.ok()) return o;
  const auto masque = masque_systeme(o->masque, o->canaux);
  if (!masque) return erreur("Décodeur du système : canaux illisibles");
  o->masque = *masque;
  if (o->freq < 1 || o->freq > 768000) return erreur("Décodeur du système : fréquence illisible");
  noter_decodeur_systeme(chemin, nom_codec_systeme(o->natif));
  return o;
}

void noter_decodeur_systeme(std::string chemin, std::string codec) {
  auto& n = notes();
  std::lock_guard l(n.verrou);
  // Dropping before appending keeps the list at 64 entries or fewer.
  if (n.liste.size() >= kNotesMax) n.liste.pop_front();
  n.liste.emplace_back(std::move(chemin), std::move(codec));
}

std::optional<std::string> note_decodeur_systeme(std::string_view chemin) {
  const auto cible = composantes(chemin);
  const bool a = absolu(chemin);
  auto& n = notes();
  std::lock_guard l(n.verrou);
  // Reopening a path adds a second note, so the search runs from the newest. The components are
  // views into the stored strings, hence the lock is held through the comparison.
  for (auto it = n.liste.rbegin(); it != n.liste.rend(); ++it) {
    if (absolu(it->first) == a && composantes(it->first) == cible) return it->second;
  }
  return std::nullopt;
}

}  // namespace ulma
