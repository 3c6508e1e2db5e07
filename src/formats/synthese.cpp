/*
 * Plays MIDI through FluidSynth with a bank held in memory. `creer` builds settings, synthesizer
 * and loader, then loads the bank by a made-up file name that carries its address and size, which
 * the callbacks turn back into a readable cursor. `jouer` then attaches a sequencer to that
 * synthesizer, once per object, and `rendre` pulls the sound out, which is also what moves the
 * sequencer forward. Loads and frees share one process-wide mutex, and error text passes through a
 * thread-local string cleared before each use.
 */
#include "formats/synthese.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fluidsynth.h>
#include <mutex>

namespace ulma {

namespace {

// A bank in memory reached through the loader's file callbacks: the "file name" is
// "ulma-memoire:{address}:{size}", which only this program makes.
struct FichierMemoire {
  // Borrowed from the caller of `creer`: closing the cursor frees the cursor, never these bytes.
  const std::uint8_t* octets;
  std::size_t taille;
  std::size_t pos;
};
constexpr const char* kPrefixe = "ulma-memoire:";

// Rebuilds pointer and size from the name: "ulma-memoire:7f00a0:4096" gives address 0x7f00a0 and
// 4096 bytes. The format must stay in step with the `snprintf` in `creer`. Null tells the loader
// that the open failed.
void* ouvrir_memoire(const char* nom) {
  if (std::strncmp(nom, kPrefixe, std::strlen(kPrefixe)) != 0) return nullptr;
  std::uintptr_t adresse = 0;
  std::size_t taille = 0;
  if (std::sscanf(nom + std::strlen(kPrefixe), "%" SCNxPTR ":%zu", &adresse, &taille) != 2) return nullptr;
  return new FichierMemoire{reinterpret_cast<const std::uint8_t*>(adresse), taille, 0};
}
int lire_memoire(void* tampon, fluid_long_long_t n, void* f) {
  auto* m = static_cast<FichierMemoire*>(f);
  // All or nothing: with 100 bytes and `pos` at 90, asking for 11 fails and leaves `pos` alone.
  // The subtraction cannot wrap, because `pos` never passes `taille`.
  if (n < 0 || static_cast<std::uint64_t>(n) > m->taille - m->pos) return FLUID_FAILED;
  std::memcpy(tampon, m->octets + m->pos, static_cast<std::size_t>(n));
  m->pos += static_cast<std::size_t>(n);
  return FLUID_OK;
}
int aller_memoire(void* f, fluid_long_long_t d, int origine) {
  auto* m = static_cast<FichierMemoire*>(f);
  long long base = origine == SEEK_SET ? 0 : origine == SEEK_CUR ? static_cast<long long>(m->pos) : static_cast<long long>(m->taille);
  const long long p = base + d;
  // Landing exactly on the end is allowed, one byte further is not; this keeps the `pos` <=
  // `taille` rule that `lire_memoire` subtracts by.
  if (p < 0 || static_cast<std::uint64_t>(p) > m->taille) return FLUID_FAILED;
  m->pos = static_cast<std::size_t>(p);
  return FLUID_OK;
}
fluid_long_long_t ou_memoire(void* f) { return static_cast<fluid_long_long_t>(static_cast<FichierMemoire*>(f)->pos); }
int fermer_memoire(void* f) {
  delete static_cast<FichierMemoire*>(f);
  return FLUID_OK;
}

// The library's log goes nowhere: its refusals come back as return codes, and we keep
// the first error line of a call for the user's text.
thread_local std::string t_derniere_erreur;
void journal(int niveau, const char* message, void*) {
  // Lower levels are more severe, so this takes panics and errors and drops warnings and below.
  // Only the first is kept until a caller clears the string.
  if (niveau <= FLUID_ERR && t_derniere_erreur.empty()) t_derniere_erreur = message;
}
void taire_journal() {
  // The log functions are global to the library, so one registration serves every synthesizer.
  static std::once_flag une_fois;
  std::call_once(une_fois, [] {
    for (int n = FLUID_PANIC; n <= FLUID_DBG; ++n) fluid_set_log_function(n, journal, nullptr);
  });
}

// Loading a bank and freeing a synthesizer both go through the library's sample cache
// and its parallel sample preparation; a load racing a free on another thread crashed in
// that preparation (one run in about twelve of the MIDI tests). One at a time.
std::mutex& verrou_banques() {
  static auto* v = new std::mutex;  // never destroyed: render threads may free at exit
  return *v;
}

}  // namespace

// Freed from the user down to what it uses: the player drives the synthesizer, which was built
// from the settings. The null tests let a state that `creer` left half built be destroyed too.
struct Synthese::Etat {
  fluid_settings_t* reglages = nullptr;
  fluid_synth_t* synthe = nullptr;
  fluid_player_t* lecteur = nullptr;
  ~Etat() {
    std::lock_guard v(verrou_banques());
    if (lecteur != nullptr) {
      fluid_player_stop(lecteur);
      delete_fluid_player(lecteur);
    }
    if (synthe != nullptr) delete_fluid_synth(synthe);
    if (reglages != nullptr) delete_fluid_settings(reglages);
  }
};

Synthese::~Synthese() = default;

Resultat<std::unique_ptr<Synthese>> Synthese::creer(std::span<const std::uint8_t> banque) {
  taire_journal();
  std::unique_ptr<Synthese> s(new Synthese);
  s->e_ = std::make_unique<Etat>();
  auto& e = *s->e_;
  e.reglages = new_fluid_settings();
  if (e.reglages == nullptr) return erreur("réglages impossibles à créer");
  fluid_settings_setnum(e.reglages, "synth.sample-rate", kFrequenceMidi);
  fluid_settings_setint(e.reglages, "synth.polyphony", 128);
  fluid_settings_setint(e.reglages, "synth.reverb.active", 1);
  fluid_settings_setint(e.reglages, "synth.chorus.active", 1);
  fluid_settings_setint(e.reglages, "synth.lock-memory", 0);
  // Samples are all read during the load, not when a preset is first selected.
  fluid_settings_setint(e.reglages, "synth.dynamic-sample-loading", 0);
  fluid_settings_setint(e.reglages, "synth.cpu-cores", 1);
  fluid_settings_setstr(e.reglages, "player.timing-source", "sample");
  e.synthe = new_fluid_synth(e.reglages);
  if (e.synthe == nullptr) return erreur("synthétiseur impossible à créer");
  fluid_sfloader_t* chargeur = new_fluid_defsfloader(e.reglages);
  if (chargeur == nullptr) return erreur("chargeur de banque impossible à créer");
  fluid_sfloader_set_callbacks(chargeur, ouvrir_memoire, lire_memoire, aller_memoire, ou_memoire, fermer_memoire);
  // From here the synthesizer owns the loader and frees it with itself.
  fluid_synth_add_sfloader(e.synthe, chargeur);
  // On a 64-bit system the longest name takes 13 prefix characters, 16 hex digits, a colon, 20
  // digits and the final zero, 51 bytes in all.
  char nom[96];
  std::snprintf(nom, sizeof nom, "%s%" PRIxPTR ":%zu", kPrefixe, reinterpret_cast<std::uintptr_t>(banque.data()), banque.size());
  t_derniere_erreur.clear();
  std::unique_lock v(verrou_banques());
  // The last argument makes the channels pick their presets again, now from this bank.
  const int charge = fluid_synth_sfload(e.synthe, nom, 1);
  v.unlock();
  if (charge == FLUID_FAILED) {
    return erreur(t_derniere_erreur.empty() ? std::string("banque illisible") : t_derniere_erreur);
  }
  return s;
}

int Synthese::presets() const {
  // Index 0 is the top of the bank stack, here the one bank `creer` loaded.
  fluid_sfont_t* b = fluid_synth_get_sfont(e_->synthe, 0);
  if (b == nullptr) return 0;
  int n = 0;
  fluid_sfont_iteration_start(b);
  while (fluid_sfont_iteration_next(b) != nullptr) ++n;
  return n;
}

Resultat<void> Synthese::jouer(std::span<const std::uint8_t> midi) {
  e_->lecteur = new_fluid_player(e_->synthe);
  if (e_->lecteur == nullptr) return erreur("séquenceur impossible à créer");
  t_derniere_erreur.clear();
  // Queues the bytes, then starts the player; no sound is made until `rendre` asks for frames.
  if (fluid_player_add_mem(e_->lecteur, midi.data(), midi.size()) != FLUID_OK ||
      fluid_player_play(e_->lecteur) != FLUID_OK) {
    return erreur(t_derniere_erreur.empty() ? std::string("fichier refusé par le séquenceur") : t_derniere_erreur);
  }
  return {};
}

void Synthese::rendre(std::size_t n, float* gauche, float* droite) {
  // Offset 0 and step 1 on each side: two separate buffers of `n` floats, not one interleaved
  // buffer. `n` must fit in an int.
  fluid_synth_write_float(e_->synthe, static_cast<int>(n), gauche, 0, 1, droite, 0, 1);
}

}  // namespace ulma
