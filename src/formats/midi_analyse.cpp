/*
 * Turns a MIDI or RMI file held in memory into its facts, without copying the MIDI data.
 * `midi_analyser` finds the "MThd" data, checks the header, then walks the chunks once, gathering
 * tempo changes from the tracks into one map and keeping the last tick reached. The map is then
 * run through in tick order to turn ticks into seconds, and `titre_de` makes a separate, short
 * pass for the title. A track cut short keeps what was read of it, while a broken status byte
 * fails the whole file.
 */
#include "formats/midi_analyse.h"
#include "formats/octets.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "commun/utf8.h"

namespace ulma {

namespace {

// A variable-length quantity of at most 4 bytes at `i` within `[0, n)`; false when cut.
bool lire_vlq(const std::uint8_t* d, std::size_t n, std::size_t& i, std::uint32_t& v) {
  // Seven bits per byte, high ones first: 0x81 0x48 gives 1 << 7 | 0x48 = 200. On failure `i` has
  // already moved, so callers stop reading the track there.
  v = 0;
  for (int k = 0; k < 4; ++k) {
    if (i >= n) return false;
    const std::uint8_t b = d[i++];
    v = v << 7 | (b & 0x7F);
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

// Latin-1 bytes as UTF-8.
std::string latin1(std::string_view s) {
  std::string o;
  for (unsigned char c : s) {
    if (c < 0x80) {
      o.push_back(static_cast<char>(c));
    } else {
      // 0xE9 (é) becomes 0xC3 0xA9: the top two bits go in the first byte, the low six in the
      // second.
      o.push_back(static_cast<char>(0xC0 | c >> 6));
      o.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return o;
}

std::string rogner(std::string s) {
  auto blanc = [](unsigned char c) { return c == ' ' || (c >= 9 && c <= 13) || c == 0; };
  while (!s.empty() && blanc(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && blanc(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

// Looks in the first "MTrk" chunk alone, among at most 64 meta events at its very start. A nonzero
// delta or any other kind of event ends the search without a title, as does a blank name.
std::optional<std::string> titre_de(const std::uint8_t* d, std::size_t n) {
  std::size_t o = 14;
  while (o + 8 <= n) {
    const std::uint64_t taille = be32(d + o + 4);
    if (std::memcmp(d + o, "MTrk", 4) != 0) {
      o += 8 + taille;
      continue;
    }
    const std::size_t fin = static_cast<std::size_t>(std::min<std::uint64_t>(n, o + 8 + taille));
    std::size_t i = o + 8;
    for (int e = 0; e < 64; ++e) {
      std::uint32_t delta = 0, longueur = 0;
      if (!lire_vlq(d, fin, i, delta) || delta != 0) return std::nullopt;
      if (i + 2 > fin || d[i] != 0xFF) return std::nullopt;
      const std::uint8_t type = d[i + 1];
      i += 2;
      // Compared by subtraction, as `i` never passes `fin`: a huge claimed length cannot wrap
      // around.
      if (!lire_vlq(d, fin, i, longueur) || longueur > fin - i) return std::nullopt;
      if (type == 3) {
        std::string_view brut(reinterpret_cast<const char*>(d + i), longueur);
        std::string t = rogner(utf8_valide(brut) ? std::string(brut) : latin1(brut));
        if (t.empty()) return std::nullopt;
        return t;
      }
      i += longueur;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

Resultat<MidiAnalyse> midi_analyser(std::span<const std::uint8_t> b) {
  MidiAnalyse a;
  if (b.size() >= 4 && std::memcmp(b.data(), "MThd", 4) == 0) {
    a.donnees = b;
  } else if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "RMID", 4) == 0) {
    a.rmi = true;
    std::size_t o = 12;
    bool trouve = false;
    while (o + 8 <= b.size()) {
      const std::uint64_t taille = le32(b.data() + o + 4);
      const std::size_t debut = o + 8;
      // The claimed size may run past the file; what is there is still taken.
      const std::size_t present = static_cast<std::size_t>(std::min<std::uint64_t>(taille, b.size() - debut));
      if (std::memcmp(b.data() + o, "data", 4) == 0 && present >= 4 && std::memcmp(b.data() + debut, "MThd", 4) == 0) {
        a.donnees = b.subspan(debut, present);
        trouve = true;
        break;
      }
      // RIFF chunks are padded to an even size: 5 bytes starting at 20 put the next chunk at 26.
      const std::uint64_t suivant = debut + taille + (taille & 1);
      if (suivant > b.size()) break;
      o = static_cast<std::size_t>(suivant);
    }
    if (!trouve) return erreur("RMI sans MIDI dans son bloc data");
  } else {
    return erreur("Pas un fichier MIDI");
  }
  const std::uint8_t* d = a.donnees.data();
  const std::size_t n = a.donnees.size();
  if (n < 14) return erreur("MIDI abîmé : en-tête trop court");
  const std::uint16_t division = static_cast<std::uint16_t>(d[12] << 8 | d[13]);
  // Ticks per quarter note from here on; zero must go, since the length is divided by it.
  if (division == 0 || (division & 0x8000) != 0) return erreur("MIDI à division SMPTE : non pris en charge");
  a.type = static_cast<std::uint16_t>(d[8] << 8 | d[9]);
  a.pistes = static_cast<std::uint16_t>(d[10] << 8 | d[11]);

  // Tempo changes by absolute tick (the last one at a tick wins), and the last tick of
  // every track. Ticks are summed in 64 bits: 4 billion events of the largest delta fit.
  std::map<std::uint64_t, std::uint32_t> tempos;
  std::uint64_t fin_morceau = 0;
  int pistes_lues = 0;
  const std::uint64_t en_tete = 8 + static_cast<std::uint64_t>(be32(d + 4));
  std::size_t o = static_cast<std::size_t>(std::min<std::uint64_t>(en_tete, n));
  while (o + 8 <= n) {
    const std::uint64_t taille = be32(d + o + 4);
    const bool piste = std::memcmp(d + o, "MTrk", 4) == 0;
    const std::size_t debut = o + 8;
    const std::size_t fin = static_cast<std::size_t>(std::min<std::uint64_t>(n, debut + taille));
    if (piste) {
      ++pistes_lues;
      std::size_t i = debut;
      std::uint64_t tic = 0;
      std::uint8_t etat = 0;
      while (i < fin) {
        std::uint32_t delta = 0;
        if (!lire_vlq(d, fin, i, delta)) break;  // a track cut short ends there
        if (i >= fin) break;
        tic += delta;
        std::uint8_t s = d[i];
        // Without its top bit this byte is already data under the running status, so `i` stays on
        // it: in 90 3C 40 00 3E 40, the second note reuses 0x90.
        if (s & 0x80) {
          ++i;
        } else if (etat == 0) {
          return erreur("MIDI abîmé : évènement sans octet d'état");
        } else {
          s = etat;
        }
        if (s == 0xFF) {
          if (i >= fin) break;
          const std::uint8_t type = d[i++];
          std::uint32_t l = 0;
          if (!lire_vlq(d, fin, i, l) || l > fin - i) break;
          // Microseconds per quarter note in 24 bits: 07 A1 20 is 500,000.
          if (type == 0x51 && l >= 3) tempos[tic] = static_cast<std::uint32_t>(d[i] << 16 | d[i + 1] << 8 | d[i + 2]);
          i += l;
          fin_morceau = std::max(fin_morceau, tic);
          // Tested after the tick is counted, so silence before the end-of-track event belongs to
          // the length.
          if (type == 0x2F) break;
          etat = 0;
        } else if (s == 0xF0 || s == 0xF7) {
          std::uint32_t l = 0;
          if (!lire_vlq(d, fin, i, l) || l > fin - i) break;
          i += l;
          etat = 0;
          fin_morceau = std::max(fin_morceau, tic);
        } else if (s >= 0xF0) {
          return erreur("MIDI abîmé : octet d'état inconnu dans une piste");
        } else {
          etat = s;
          const std::size_t l = (s & 0xF0) == 0xC0 || (s & 0xF0) == 0xD0 ? 1 : 2;
          if (l > fin - i) break;
          for (std::size_t k = i; k < i + l; ++k) {
            // `k` counts from the start of `donnees`, not of the track or of an RMI file;
            // `midi_ouvrir` masks its copy by these offsets.
            if (d[k] & 0x80) a.octets_hauts.push_back(k);
          }
          i += l;
          fin_morceau = std::max(fin_morceau, tic);
        }
      }
    }
    // From the declared size, not from where the events stopped, so a track left early does not
    // shift the next one.
    const std::uint64_t suivant = debut + taille;
    if (suivant > n) break;
    o = static_cast<std::size_t>(suivant);
  }
  if (pistes_lues == 0) return erreur("MIDI abîmé : aucune piste");

  double secondes = 0;
  std::uint64_t tic_avant = 0;
  double us_par_noire = 500000;
  // With 480 ticks per quarter, a change to 250,000 at tick 960 and an end at 1920: 960 ticks at
  // the default 500,000 make 1 s, the 960 left make 0.5 s, 1.5 s in all.
  for (const auto& [tic, tempo] : tempos) {
    if (tic >= fin_morceau) break;
    secondes += static_cast<double>(tic - tic_avant) * us_par_noire / division / 1e6;
    tic_avant = tic;
    us_par_noire = tempo;
  }
  secondes += static_cast<double>(fin_morceau - tic_avant) * us_par_noire / division / 1e6;
  a.duree = secondes;
  a.titre = titre_de(d, n);
  return a;
}

}  // namespace ulma
