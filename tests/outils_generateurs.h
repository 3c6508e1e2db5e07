// Writers of hand-made song files for the tests, and a reader of rendered songs: tracker modules (MOD, XM, MTM, S3M with an
// AdLib instrument, IT), standard MIDI files of type 0 and 1, RMI, and a small SoundFont 2
// bank. Each returns the file's bytes.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ulma::essais {

// Writes `octets` as the file `nom` of the folder `dossier`; answers its path.
template <class Dossier>
std::string ecrire(const Dossier& dossier, const std::string& nom, const std::string& octets) {
  const auto p = (dossier / nom).string();
  std::ofstream(p, std::ios::binary) << octets;
  return p;
}

// Every frame of a render reader, read linearly in packets of 1,024 frames.
template <class Source>
std::vector<float> tout_lire(Source& s) {
  std::vector<float> o;
  while (true) {
    auto n = s.lire(o, 1024);
    if (!n.ok() || *n == 0) break;
  }
  return o;
}

struct Ecrit {
  std::string o;
  void u8(unsigned v) { o.push_back(static_cast<char>(v & 0xFF)); }
  void le16(unsigned v) { u8(v); u8(v >> 8); }
  void le32(std::uint32_t v) { le16(v & 0xFFFF); le16(v >> 16); }
  void be16(unsigned v) { u8(v >> 8); u8(v); }
  void be32(std::uint32_t v) { be16(v >> 16); be16(v & 0xFFFF); }
  void texte(const std::string& s, std::size_t n) {
    std::string t = s;
    t.resize(n, '\0');
    o += t;
  }
  void brut(const std::string& s) { o += s; }
  void zeros(std::size_t n) { o.append(n, '\0'); }
};

// An 8-bit looped square wave sample of `n` bytes (unsigned when `non_signe`).
inline std::string carre(std::size_t n, bool non_signe) {
  std::string s(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    int v = (i / 16) % 2 ? 64 : -64;
    s[i] = static_cast<char>(non_signe ? v + 128 : v);
  }
  return s;
}

// A 4-channel ProTracker "M.K." module: `motifs` patterns of 64 rows, one note in row 0
// of channel 0 of each, speed 6 at 125 BPM (7.68 s a pattern).
inline std::string module_mod(const std::string& titre, int motifs = 1) {
  Ecrit b;
  b.texte(titre, 20);
  const std::string ech = carre(1024, false);
  for (int s = 0; s < 31; ++s) {
    b.texte(s == 0 ? "carre" : "", 22);
    b.be16(s == 0 ? static_cast<unsigned>(ech.size() / 2) : 0);
    b.u8(0);
    b.u8(s == 0 ? 64 : 0);
    b.be16(0);
    b.be16(s == 0 ? static_cast<unsigned>(ech.size() / 2) : 1);
  }
  b.u8(motifs);
  b.u8(127);
  for (int i = 0; i < 128; ++i) b.u8(i < motifs ? i : 0);
  b.brut("M.K.");
  for (int p = 0; p < motifs; ++p) {
    for (int r = 0; r < 64; ++r) {
      for (int c = 0; c < 4; ++c) {
        if (r == 0 && c == 0) {
          // sample 1, period 428 (C-2), no effect
          b.u8(0x00 | (428 >> 8));
          b.u8(428 & 0xFF);
          b.u8(0x10);
          b.u8(0x00);
        } else {
          b.le32(0);
        }
      }
    }
  }
  b.brut(ech);
  return b.o;
}

// A FastTracker 2 module (XM 1.04) of 4 channels: one pattern of 64 rows with a C-4 of
// instrument 1 in row 0 of channel 0, speed 6 at 125 BPM (7.68 s); instrument 1 holds one
// looped 8-bit square sample, delta-coded as the format stores it.
inline std::string module_xm(const std::string& titre) {
  Ecrit b;
  b.brut("Extended Module: ");
  b.texte(titre, 20);
  b.u8(0x1A);
  b.texte("ulma essais", 20);
  b.le16(0x0104);
  b.le32(276);  // header size, from this field to the end of the order table
  b.le16(1);    // song length
  b.le16(0);    // restart position
  b.le16(4);    // channels
  b.le16(1);    // patterns
  b.le16(1);    // instruments
  b.le16(1);    // linear frequency table
  b.le16(6);    // speed
  b.le16(125);  // BPM
  b.zeros(256);  // order table: pattern 0
  // Pattern 0: a packed note in row 0 of channel 0, every other cell empty (0x80).
  b.le32(9);
  b.u8(0);
  b.le16(64);
  b.le16(3 + 64 * 4 - 1);
  b.u8(0x80 | 0x01 | 0x02);
  b.u8(49);  // C-4
  b.u8(1);   // instrument 1
  for (int i = 1; i < 64 * 4; ++i) b.u8(0x80);
  // Instrument 1 and its one sample.
  const std::string ech = carre(1024, false);
  b.le32(263);
  b.texte("carre", 22);
  b.u8(0);
  b.le16(1);
  b.le32(40);     // sample header size
  b.zeros(96);    // every note plays sample 0
  b.zeros(48 + 48);  // no envelopes
  b.zeros(2 + 6 + 2 + 4);
  b.le16(0);      // fade-out
  b.zeros(22);
  b.le32(static_cast<std::uint32_t>(ech.size()));
  b.le32(0);
  b.le32(static_cast<std::uint32_t>(ech.size()));  // looped over the whole sample
  b.u8(64);    // volume
  b.u8(0);     // finetune
  b.u8(1);     // forward loop, 8-bit
  b.u8(128);   // panning
  b.u8(0);     // relative note
  b.u8(0);
  b.texte("carre", 22);
  std::int8_t avant = 0;
  for (char c : ech) {
    const auto v = static_cast<std::int8_t>(c);
    b.u8(static_cast<std::uint8_t>(v - avant));
    avant = v;
  }
  return b.o;
}

// A MultiTracker module of `canaux` channels, one 8-bit looped sample, 2 patterns; the
// order list plays pattern `premier` first. Track 1 holds a note in row 0 (no effect),
// track 2 a note with effect 0xA and parameter 0x3C in row 0.
inline std::string module_mtm(int canaux, int premier = 0, const std::string& titre = "mtm essai") {
  Ecrit b;
  const int pistes = 2, motifs = 3;
  b.brut("MTM");
  b.u8(0x10);
  b.texte(titre, 20);
  b.le16(pistes);
  b.u8(motifs - 1);
  b.u8(1);   // last order index: 2 orders
  b.le16(0); // comment length
  b.u8(1);   // samples
  b.u8(0);
  b.u8(64);
  b.u8(canaux);
  for (int i = 0; i < 32; ++i) b.u8(i % 2 ? 12 : 3);
  const std::string ech = carre(2048, true);
  b.texte("carre", 22);
  b.le32(static_cast<std::uint32_t>(ech.size()));
  b.le32(0);
  b.le32(static_cast<std::uint32_t>(ech.size()));
  b.u8(0);
  b.u8(64);
  b.u8(0);
  for (int i = 0; i < 128; ++i) b.u8(i == 0 ? premier : i == 1 ? (premier + 1) % motifs : 0);
  // track 1: C-4 with sample 1; track 2: the same with effect A3C
  for (int t = 0; t < pistes; ++t) {
    for (int r = 0; r < 64; ++r) {
      if (r == 0) {
        b.u8((37 << 2) | 0);
        b.u8((1 << 4) | (t == 1 ? 0xA : 0));
        b.u8(t == 1 ? 0x3C : 0);
      } else {
        b.u8(0); b.u8(0); b.u8(0);
      }
    }
  }
  for (int p = 0; p < motifs; ++p) {
    for (int c = 0; c < 32; ++c) b.le16(c == 0 ? 1 : c == 1 ? 2 : 0);
  }
  b.brut(ech);
  return b.o;
}

// A Scream Tracker 3 module with one AdLib melody instrument playing in row 0 of the
// one pattern on AdLib channel 1.
inline std::string module_s3m_adlib(const std::string& titre) {
  Ecrit b;
  b.texte(titre, 28);
  b.u8(0x1A);
  b.u8(16);
  b.le16(0);
  b.le16(2);   // orders
  b.le16(1);   // instruments
  b.le16(1);   // patterns
  b.le16(0);   // flags
  b.le16(0x1320);
  b.le16(2);
  b.brut("SCRM");
  b.u8(64);    // global volume
  b.u8(6);     // speed
  b.u8(125);   // tempo
  b.u8(0xB0);  // master volume, stereo
  b.u8(0);
  b.u8(0);
  b.zeros(8);
  b.le16(0);
  for (int c = 0; c < 32; ++c) b.u8(c == 0 ? 16 : 255);  // channel 0: AdLib melody 1
  b.u8(0);
  b.u8(255);
  // parapointers (16-byte units): instrument at 112, pattern at 192
  b.le16(112 / 16);
  b.le16(192 / 16);
  b.o.resize(112, '\0');
  b.u8(2);  // AdLib melody
  b.texte("", 12);
  b.zeros(3);
  // modulator / carrier: characteristics, levels, attack-decay, sustain-release, waves, feedback
  const unsigned char regs[12] = {0x01, 0x01, 0x10, 0x00, 0xF0, 0xF0, 0x44, 0x44, 0x00, 0x00, 0x00, 0};
  for (unsigned char r : regs) b.u8(r);
  b.u8(63);
  b.u8(0);
  b.le16(0);
  b.le32(8363);
  b.zeros(12);
  b.texte("orgue", 28);
  b.brut("SCRI");
  // pattern: row 0 channel 0 note C-4 instrument 1 volume 63; rows end with 0
  Ecrit p;
  p.u8(0x20 | 0x40);
  p.u8(0x40);
  p.u8(1);
  p.u8(63);
  p.u8(0);
  for (int r = 1; r < 64; ++r) p.u8(0);
  b.le16(static_cast<unsigned>(p.o.size() + 2));
  b.brut(p.o);
  return b.o;
}

// An Impulse Tracker module with one looped sample played in row 0 of its one pattern.
inline std::string module_it(const std::string& titre) {
  Ecrit b;
  b.brut("IMPM");
  b.texte(titre, 26);
  b.le16(0x1004);
  b.le16(2);     // orders
  b.le16(0);     // instruments
  b.le16(1);     // samples
  b.le16(1);     // patterns
  b.le16(0x0214);
  b.le16(0x0200);
  b.le16(0x0009);  // stereo, linear slides, samples mode
  b.le16(0);
  b.u8(128);  // global volume
  b.u8(48);   // mix volume
  b.u8(6);    // speed
  b.u8(125);  // tempo
  b.u8(128);
  b.u8(0);
  b.le16(0);
  b.le32(0);
  b.le32(0);
  for (int c = 0; c < 64; ++c) b.u8(32);
  for (int c = 0; c < 64; ++c) b.u8(64);
  b.u8(0);
  b.u8(255);
  const std::uint32_t o_ech = 0xC0 + 2 + 4 + 4;
  const std::uint32_t o_motif = o_ech + 80;
  const std::string ech = carre(2048, false);
  Ecrit p;
  p.u8(0x81);  // channel 1, mask follows
  p.u8(0x03);  // note and instrument
  p.u8(60);
  p.u8(1);
  p.u8(0);
  for (int r = 1; r < 64; ++r) p.u8(0);
  const std::uint32_t o_donnees = o_motif + 8 + static_cast<std::uint32_t>(p.o.size());
  b.le32(o_ech);
  b.le32(o_motif);
  // sample header
  b.brut("IMPS");
  b.texte("carre.raw", 12);
  b.u8(0);
  b.u8(64);   // global volume
  b.u8(0x11); // sample present, looped
  b.u8(64);   // volume
  b.texte("carre", 26);
  b.u8(1);    // signed samples
  b.u8(32);
  b.le32(static_cast<std::uint32_t>(ech.size()));
  b.le32(0);
  b.le32(static_cast<std::uint32_t>(ech.size()));
  b.le32(8363);
  b.le32(0);
  b.le32(0);
  b.le32(o_donnees);
  b.u8(0); b.u8(0); b.u8(0); b.u8(0);
  b.le16(static_cast<unsigned>(p.o.size()));
  b.le16(64);
  b.zeros(4);
  b.brut(p.o);
  b.brut(ech);
  return b.o;
}

inline void vlq(Ecrit& b, std::uint32_t v) {
  unsigned char t[5];
  int n = 0;
  t[n++] = v & 0x7F;
  while (v >>= 7) t[n++] = static_cast<unsigned char>(0x80 | (v & 0x7F));
  while (n) b.u8(t[--n]);
}

inline std::string piste_midi(const std::string& evenements) {
  Ecrit b;
  b.brut("MTrk");
  b.be32(static_cast<std::uint32_t>(evenements.size()));
  b.brut(evenements);
  return b.o;
}

inline std::string entete_midi(int type, int pistes, unsigned division) {
  Ecrit b;
  b.brut("MThd");
  b.be32(6);
  b.be16(type);
  b.be16(pistes);
  b.be16(division);
  return b.o;
}

// A MIDI file whose events end `secondes` after the start at 120 BPM (480 ticks a beat):
// notes every beat. Type 0 holds everything in one track; type 1 puts the tempo and the
// name in a first track and the notes in a second one. `nom` (raw bytes) is the first
// track's name event when not empty, written after a tempo event.
inline std::string midi(int type, double secondes, const std::string& nom = "", unsigned tempo_us = 500000) {
  const std::uint32_t fin = static_cast<std::uint32_t>(std::llround(secondes * 1e6 / tempo_us * 480));
  Ecrit conduite;
  vlq(conduite, 0);
  conduite.brut("\xFF\x51\x03");
  conduite.u8(tempo_us >> 16); conduite.u8(tempo_us >> 8); conduite.u8(tempo_us);
  if (!nom.empty()) {
    vlq(conduite, 0);
    conduite.brut("\xFF\x03");
    vlq(conduite, static_cast<std::uint32_t>(nom.size()));
    conduite.brut(nom);
  }
  Ecrit notes;
  std::uint32_t dernier = 0;
  auto ev = [&](std::uint32_t tic, const std::string& octets) {
    vlq(notes, tic - dernier);
    notes.brut(octets);
    dernier = tic;
  };
  ev(0, std::string("\xC0\x00", 2));
  for (std::uint32_t t = 0; t + 480 <= fin; t += 480) {
    ev(t, "\x90\x3C\x64");
    ev(t + 240, std::string("\x80\x3C\x00", 3));
  }
  ev(fin, std::string("\xFF\x2F\x00", 3));
  if (type == 0) {
    std::string ev = conduite.o + notes.o;
    return entete_midi(0, 1, 480) + piste_midi(ev);
  }
  Ecrit fin_conduite;
  vlq(fin_conduite, 0);
  fin_conduite.brut(std::string("\xFF\x2F\x00", 3));
  return entete_midi(1, 2, 480) + piste_midi(conduite.o + fin_conduite.o) + piste_midi(notes.o);
}

// A RIFF "RMID" file holding `contenu` in its "data" chunk, after a "LIST" chunk.
inline std::string rmi(const std::string& contenu, const char* bloc = "data") {
  Ecrit b;
  b.brut("RIFF");
  const std::string liste = std::string("LIST") + std::string("\x04\x00\x00\x00", 4) + "INFO";
  std::string corps = liste;
  Ecrit d;
  d.brut(bloc);
  d.le32(static_cast<std::uint32_t>(contenu.size()));
  d.brut(contenu);
  if (contenu.size() % 2) d.u8(0);
  corps += d.o;
  b.le32(static_cast<std::uint32_t>(4 + corps.size()));
  b.brut("RMID");
  b.brut(corps);
  return b.o;
}

// A SoundFont 2 bank of `presets` presets (programs 0, 1, ...), all playing one looped
// sine sample of 1,000 frames at 44,100 Hz.
inline std::string soundfont(int presets, const std::string& nom = "Essai") {
  auto bloc = [](const char* id, const std::string& p) {
    Ecrit b;
    b.brut(id);
    b.le32(static_cast<std::uint32_t>(p.size()));
    b.brut(p);
    if (p.size() % 2) b.u8(0);
    return b.o;
  };
  auto liste = [&](const char* forme, const std::string& p) { return bloc("LIST", forme + p); };
  Ecrit ifil; ifil.le16(2); ifil.le16(1);
  std::string nom_z = nom + std::string(nom.size() % 2 ? 1 : 2, '\0');
  const std::string info = bloc("ifil", ifil.o) + bloc("isng", std::string("EMU8000\0", 8)) + bloc("INAM", nom_z);
  Ecrit smpl;
  const int n = 1000;
  for (int i = 0; i < n; ++i) smpl.le16(static_cast<unsigned>(static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * M_PI * i * 10 / n)))));
  for (int i = 0; i < 46; ++i) smpl.le16(0);
  Ecrit phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
  for (int p = 0; p < presets; ++p) {
    phdr.texte("preset " + std::to_string(p), 20);
    phdr.le16(p); phdr.le16(0); phdr.le16(p);
    phdr.le32(0); phdr.le32(0); phdr.le32(0);
    pbag.le16(p); pbag.le16(0);
    pgen.le16(41); pgen.le16(0);  // instrument 0
  }
  phdr.texte("EOP", 20); phdr.le16(0); phdr.le16(0); phdr.le16(presets); phdr.le32(0); phdr.le32(0); phdr.le32(0);
  pbag.le16(presets); pbag.le16(0);
  pmod.zeros(10);
  pgen.le16(0); pgen.le16(0);
  inst.texte("sinus", 20); inst.le16(0);
  inst.texte("EOI", 20); inst.le16(1);
  ibag.le16(0); ibag.le16(0);
  ibag.le16(2); ibag.le16(0);
  imod.zeros(10);
  igen.le16(54); igen.le16(1);  // sample modes: loop
  igen.le16(53); igen.le16(0);  // sample 0
  igen.le16(0); igen.le16(0);
  shdr.texte("sinus", 20);
  shdr.le32(0); shdr.le32(n); shdr.le32(100); shdr.le32(n - 100);
  shdr.le32(44100); shdr.u8(60); shdr.u8(0); shdr.le16(0); shdr.le16(1);
  shdr.texte("EOS", 20); shdr.zeros(26);
  const std::string pdta = bloc("phdr", phdr.o) + bloc("pbag", pbag.o) + bloc("pmod", pmod.o) + bloc("pgen", pgen.o) +
                           bloc("inst", inst.o) + bloc("ibag", ibag.o) + bloc("imod", imod.o) + bloc("igen", igen.o) +
                           bloc("shdr", shdr.o);
  const std::string corps = std::string("sfbk") + liste("INFO", info) + liste("sdta", bloc("smpl", smpl.o)) + liste("pdta", pdta);
  Ecrit b;
  b.brut("RIFF");
  b.le32(static_cast<std::uint32_t>(corps.size()));
  b.brut(corps);
  return b.o;
}

}  // namespace ulma::essais
