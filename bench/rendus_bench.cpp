// Rendering speed of the songs we render ahead, as ratios measured in one run on this
// machine (anchor time / our time: above 1 means faster than the anchor):
//   a 3-minute MIDI file through the built-in bank against `fluidsynth -F` with the same
//   bank and settings (44,100 Hz, polyphony 128, reverb and chorus on, one core);
//   a 3-minute tracker module against `openmpt123 --render` at 48,000 Hz, both in 16-bit
//   stereo, the best of five runs in alternation.
// Both sides are timed in CPU time (ours: this process's; the anchor's: the children's
// rusage), which a loaded machine leaves as it is; the wall times are printed beside.
// Fixtures are made under /tmp at start and removed at the end.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/midi_lecture.h"
#include "formats/modules.h"
#include "formats/soundfont.h"
#include "temps_cpu.h"

namespace fs = std::filesystem;
using namespace ulma;
using Horloge = std::chrono::steady_clock;

namespace {

double secondes(Horloge::time_point a) { return std::chrono::duration<double>(Horloge::now() - a).count(); }

struct Temps {
  double mur = 0, cpu = 0, systeme = 0;  // seconds; `systeme`: the kernel's share of `cpu`
};

double secondes_tv(const timeval& v) { return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) * 1e-6; }
// This process's kernel CPU time so far.
double systeme_soi() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return secondes_tv(u.ru_stime);
}
double systeme_enfants() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return secondes_tv(u.ru_stime);
}

// The command's wall time and the CPU time of it and its children.
Temps chronometrer(const std::string& c) {
  const auto t = Horloge::now();
  const double avant = banc::cpu_enfants(), sys = systeme_enfants();
  if (std::system((c + " >/dev/null 2>&1").c_str()) != 0) std::fprintf(stderr, "échec : %s\n", c.c_str());
  return {secondes(t), banc::cpu_enfants() - avant, systeme_enfants() - sys};
}

void vlq(std::string& o, std::uint32_t v) {
  unsigned char t[5];
  int n = 0;
  t[n++] = v & 0x7F;
  while (v >>= 7) t[n++] = static_cast<unsigned char>(0x80 | (v & 0x7F));
  while (n) o.push_back(static_cast<char>(t[--n]));
}
void be(std::string& o, std::uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) o.push_back(static_cast<char>(v >> (8 * i)));
}

// Three minutes at 120 BPM on four channels: piano chords, bass, strings, drums.
std::string midi_3_minutes() {
  std::string pistes;
  const int programmes[] = {0, 33, 48, -1};
  for (int c = 0; c < 4; ++c) {
    std::string e;
    const int canal = c == 3 ? 9 : c;
    if (programmes[c] >= 0) {
      vlq(e, 0);
      e += static_cast<char>(0xC0 | canal);
      e += static_cast<char>(programmes[c]);
    }
    std::uint32_t attente = 0;
    for (int temps = 0; temps < 360; ++temps) {
      const int base = 48 + (temps / 4 % 4) * 2 + c * 12;
      const int notes = c == 0 ? 3 : 1;
      for (int k = 0; k < notes; ++k) {
        vlq(e, k == 0 ? attente : 0);
        e += static_cast<char>(0x90 | canal);
        e += static_cast<char>(c == 3 ? (temps % 2 ? 38 : 36) : base + k * 4);
        e += static_cast<char>(90);
      }
      attente = 0;
      for (int k = 0; k < notes; ++k) {
        vlq(e, k == 0 ? 400 : 0);
        e += static_cast<char>(0x80 | canal);
        e += static_cast<char>(c == 3 ? (temps % 2 ? 38 : 36) : base + k * 4);
        e += static_cast<char>(0);
      }
      attente = 80;
    }
    vlq(e, attente);
    e += "\xFF\x2F";
    e += '\0';
    pistes += "MTrk";
    be(pistes, static_cast<std::uint32_t>(e.size()), 4);
    pistes += e;
  }
  std::string f = "MThd";
  be(f, 6, 4);
  be(f, 1, 2);
  be(f, 4, 2);
  be(f, 480, 2);
  return f + pistes;
}

// A ProTracker module of 24 patterns (about 3 minutes): a note on each of the 4
// channels every 8 rows, one looped sample.
std::string module_3_minutes() {
  std::string b(20, '\0');
  b.replace(0, 5, "bench");
  const int longueur = 4096;
  for (int s = 0; s < 31; ++s) {
    std::string r(30, '\0');
    if (s == 0) {
      r[22] = static_cast<char>((longueur / 2) >> 8);
      r[23] = static_cast<char>((longueur / 2) & 0xFF);
      r[25] = 64;
      r[28] = static_cast<char>((longueur / 2) >> 8);
      r[29] = static_cast<char>((longueur / 2) & 0xFF);
    } else {
      r[29] = 1;
    }
    b += r;
  }
  b += static_cast<char>(24);
  b += static_cast<char>(127);
  for (int i = 0; i < 128; ++i) b += static_cast<char>(i < 24 ? i : 0);
  b += "M.K.";
  const int periodes[] = {428, 381, 339, 320};
  for (int p = 0; p < 24; ++p) {
    for (int r = 0; r < 64; ++r) {
      for (int c = 0; c < 4; ++c) {
        if (r % 8 == c * 2) {
          const int per = periodes[(p + c + r / 8) % 4];
          b += static_cast<char>(per >> 8);
          b += static_cast<char>(per & 0xFF);
          b += static_cast<char>(0x10);
          b += '\0';
        } else {
          b.append(4, '\0');
        }
      }
    }
  }
  for (int i = 0; i < longueur; ++i) b += static_cast<char>(static_cast<int>(60 * ((i / 32) % 2 ? 1 : -1) + (i % 7)));
  return b;
}

// Reads a render to its end (waiting for it as a player does); answers the frames.
template <class Source>
std::uint64_t tout_lire(Source& s) {
  std::vector<float> tampon;
  std::uint64_t lues = 0;
  while (true) {
    tampon.clear();
    auto n = s.lire(tampon, 65536);
    if (!n.ok() || *n == 0) return lues;
    lues += *n;
  }
}

}  // namespace

int main() {
  char modele[] = "/tmp/ulma-bench-rendus-XXXXXX";
  const fs::path racine = ::mkdtemp(modele);
  const std::string mid = (racine / "trois.mid").string(), mod = (racine / "trois.mod").string();
  std::ofstream(mid, std::ios::binary) << midi_3_minutes();
  std::ofstream(mod, std::ios::binary) << module_3_minutes();
  char charge[64] = "?";
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fgets(charge, sizeof charge, f) == nullptr) charge[0] = '\0';
    std::fclose(f);
  }
  std::printf("machine load (1, 5, 15 min): %s", charge);

  // MIDI: open (bank load included) to the last frame, through the shared render.
  {
    std::ifstream e(mid, std::ios::binary);
    std::vector<std::uint8_t> octets((std::istreambuf_iterator<char>(e)), {});
    const auto t = Horloge::now();
    const double c = banc::cpu_horloge();
    auto o = midi_ouvrir(octets);
    if (!o.ok()) {
      std::fprintf(stderr, "%s\n", o.erreur().message.c_str());
      return 1;
    }
    const std::uint64_t lues = tout_lire(*o->source);
    const Temps nous{secondes(t), banc::cpu_horloge() - c};
    const std::string banque = "/usr/share/sounds/sf3/FluidR3Mono_GM.sf3";
    const Temps fluid = chronometrer("fluidsynth -ni -q -F /dev/null -T raw -O float -r 44100 -o synth.polyphony=128 "
                                      "-o synth.reverb.active=1 -o synth.chorus.active=1 -o synth.cpu-cores=1 '" +
                                      banque + "' '" + mid + "'");
    std::printf("MIDI 3 min (%llu frames) through %s: CPU ours %.2f s, fluidsynth -F %.2f s, ratio %.2f× (goal ≥ 1); "
                "wall %.2f s against %.2f s\n",
                static_cast<unsigned long long>(lues), kNomSoundFontIntegree, nous.cpu, fluid.cpu, fluid.cpu / nous.cpu,
                nous.mur, fluid.mur);
  }

  // Module: open to the last frame, in alternation with the anchor, the best of each side.
  // Both keep the same 16-bit stereo output (ours in the render's memory, openmpt123's in
  // a WAV in the page cache), and both pay for the memory they write: a first touch of
  // pages the kernel has not handed out lately costs several times the render on this
  // machine, so a single run of either side measured mostly the kernel's state. Each of
  // our runs renders a copy whose title differs, so that none is the kept render of the
  // one before.
  {
    constexpr int kFois = 5;
    Temps nous{1e300, 1e300, 0}, omp{1e300, 1e300, 0};
    std::uint64_t lues = 0;
    std::string octets = module_3_minutes();
    for (int k = 0; k < kFois; ++k) {
      octets[5] = static_cast<char>('0' + k);
      const std::string copie = (racine / ("trois" + std::to_string(k) + ".mod")).string();
      std::ofstream(copie, std::ios::binary) << octets;
      const auto t = Horloge::now();
      const double c = banc::cpu_horloge(), sys = systeme_soi();
      auto o = module_ouvrir(copie, GenreModule::Mod);
      if (!o.ok()) {
        std::fprintf(stderr, "%s\n", o.erreur().message.c_str());
        return 1;
      }
      lues = tout_lire(*o->source);
      const Temps n{secondes(t), banc::cpu_horloge() - c, systeme_soi() - sys};
      if (n.cpu < nous.cpu) nous = n;
      const Temps e = chronometrer("cd '" + racine.string() +
                                   "' && openmpt123 --batch --quiet --render --force --samplerate 48000 --channels 2 "
                                   "--no-float trois.mod");
      if (e.cpu < omp.cpu) omp = e;
    }
    std::printf("module 3 min (%llu frames, best of %d): CPU ours %.2f s (kernel %.2f), openmpt123 --render --no-float "
                "%.2f s (kernel %.2f), ratio %.2f× (goal ≥ 1); wall %.2f s against %.2f s\n",
                static_cast<unsigned long long>(lues), kFois, nous.cpu, nous.systeme, omp.cpu, omp.systeme,
                omp.cpu / nous.cpu, nous.mur, omp.mur);
  }
  std::error_code ec;
  fs::remove_all(racine, ec);
  return 0;
}
