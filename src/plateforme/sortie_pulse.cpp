#include "plateforme/sortie_pulse.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <pulse/pulseaudio.h>
#include <string>
#include <utility>
#include <vector>

#include "plateforme/fils.h"

namespace ulma {

namespace {

// Buffer asked of the server, and the least it asks for at a time: a player needs no low
// latency, and each request wakes this process and the server (a 40 ms buffer asked in
// 10 ms pieces woke both 200 times a second). The stream reports the buffer's delay after
// each write, so the heard position stays that of the sound; a seek drops what the
// server holds. A pause, a fade or a volume change is heard at most one buffer later.
constexpr pa_usec_t kTamponCible = 200000;
constexpr pa_usec_t kDemandeMin = 50000;

// One connection: a threaded main loop and its context. Shared by the back end and the
// streams opened on it, so that it lives as long as its last stream.
struct Boucle {
  pa_threaded_mainloop* ml = nullptr;
  pa_context* ctx = nullptr;
  ~Boucle() {
    if (ml != nullptr) pa_threaded_mainloop_stop(ml);
    if (ctx != nullptr) {
      pa_context_disconnect(ctx);
      pa_context_unref(ctx);
    }
    if (ml != nullptr) pa_threaded_mainloop_free(ml);
  }
  bool prete() { return ctx != nullptr && pa_context_get_state(ctx) == PA_CONTEXT_READY; }
};

// Holds the main-loop lock for a scope.
class Verrou {
 public:
  explicit Verrou(pa_threaded_mainloop* ml) : ml_(ml) { pa_threaded_mainloop_lock(ml_); }
  ~Verrou() { pa_threaded_mainloop_unlock(ml_); }

 private:
  pa_threaded_mainloop* ml_;
};

struct Puits {
  std::string nom;
  std::string description;
  std::uint32_t freq = 0;
  std::uint32_t canaux = 0;
};

struct Inventaire {
  std::vector<Puits> puits;
  std::string defaut;  // the default sink's name
  pa_threaded_mainloop* ml = nullptr;
};

void signaler_ctx(pa_context*, void* ml) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(ml), 0); }

void sur_serveur(pa_context*, const pa_server_info* i, void* d) {
  auto* inv = static_cast<Inventaire*>(d);
  if (i != nullptr && i->default_sink_name != nullptr) inv->defaut = i->default_sink_name;
  pa_threaded_mainloop_signal(inv->ml, 0);
}

void sur_puits(pa_context*, const pa_sink_info* i, int fin, void* d) {
  auto* inv = static_cast<Inventaire*>(d);
  if (fin == 0 && i != nullptr) {
    inv->puits.push_back({i->name != nullptr ? i->name : "", i->description != nullptr ? i->description : "",
                          i->sample_spec.rate, i->sample_spec.channels});
  }
  pa_threaded_mainloop_signal(inv->ml, 0);
}

// Under the main-loop lock.
void attendre_operation(pa_threaded_mainloop* ml, pa_operation* o) {
  if (o == nullptr) return;
  while (pa_operation_get_state(o) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(ml);
  pa_operation_unref(o);
}

// Under the main-loop lock.
Inventaire inventorier(Boucle& b) {
  Inventaire inv;
  inv.ml = b.ml;
  attendre_operation(b.ml, pa_context_get_server_info(b.ctx, sur_serveur, &inv));
  attendre_operation(b.ml, pa_context_get_sink_info_list(b.ctx, sur_puits, &inv));
  return inv;
}

// Under the main-loop lock: no callback of `s` runs after this.
void fermer_flux(pa_stream* s) {
  pa_stream_set_write_callback(s, nullptr, nullptr);
  pa_stream_set_state_callback(s, nullptr, nullptr);
  pa_stream_disconnect(s);
  pa_stream_unref(s);
}

// Under the main-loop lock: the buffer the server granted, in bytes.
std::size_t octets_tampon(pa_stream* s) {
  const pa_buffer_attr* a = pa_stream_get_buffer_attr(s);
  return a != nullptr && a->tlength != static_cast<std::uint32_t>(-1) ? a->tlength : pa_usec_to_bytes(kTamponCible, pa_stream_get_sample_spec(s));
}

void signaler_flux(pa_stream*, void* ml) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(ml), 0); }

// Under the main-loop lock: a playback stream on `puits` connected and ready, corked when
// `corke`; its state callback signals the main loop. Null on failure, with the library's
// error code in `code` and the step that failed in `genre`.
pa_stream* connecter_flux(Boucle& b, const Puits& puits, bool corke, int& code, GenreEchecSortie& genre) {
  pa_sample_spec ss{PA_SAMPLE_FLOAT32NE, puits.freq, static_cast<std::uint8_t>(puits.canaux)};
  pa_channel_map carte;
  const bool carte_ok = pa_channel_map_init_auto(&carte, puits.canaux, PA_CHANNEL_MAP_DEFAULT) != nullptr;
  pa_stream* s = pa_stream_new(b.ctx, "Ulma", &ss, carte_ok ? &carte : nullptr);
  genre = GenreEchecSortie::Construction;
  if (s == nullptr) {
    code = pa_context_errno(b.ctx);
    return nullptr;
  }
  pa_stream_set_state_callback(s, signaler_flux, b.ml);
  pa_buffer_attr attr;
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTamponCible, &ss));
  attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kDemandeMin, &ss));
  // Playback starts with the first piece written. When the engine is late (a loaded
  // machine), the server stops and waits for that much again, and the music resumes where
  // it stopped; with no pre-buffer it would run on in silence and drop what it then missed.
  attr.prebuf = attr.minreq;
  attr.fragsize = static_cast<std::uint32_t>(-1);
  auto drapeaux = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                                 PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
  if (corke) drapeaux = static_cast<pa_stream_flags_t>(drapeaux | PA_STREAM_START_CORKED);
  bool pret = pa_stream_connect_playback(s, puits.nom.c_str(), &attr, drapeaux, nullptr, nullptr) >= 0;
  while (pret) {
    const pa_stream_state_t e = pa_stream_get_state(s);
    if (e == PA_STREAM_READY) break;
    genre = GenreEchecSortie::Demarrage;
    if (!PA_STREAM_IS_GOOD(e)) pret = false;
    else pa_threaded_mainloop_wait(b.ml);
  }
  if (!pret) {
    code = pa_context_errno(b.ctx);
    fermer_flux(s);
    return nullptr;
  }
  return s;
}

// A stream made ahead of the first opening. It plays silence only until the server has
// consumed its first buffer (a device coming out of idle starts in long blocks, and a new
// stream's first sound would wait for the end of one, up to seconds), then is corked and
// left without a write callback: it costs nothing until it is taken.
struct FluxPrepare {
  std::shared_ptr<Boucle> boucle;
  pa_stream* flux = nullptr;
  Puits puits;
  int demandes = 0;  // write requests seen while warming; main-loop lock
  // Drops the stream unless it was taken.
  ~FluxPrepare() {
    if (flux == nullptr) return;
    Verrou v(boucle->ml);
    fermer_flux(flux);
  }
  // Main-loop thread: silence for the request; from the second one on, the device is
  // running in short blocks, and the stream is corked.
  static void chauffer(pa_stream* s, std::size_t octets, void* d) {
    auto* p = static_cast<FluxPrepare*>(d);
    void* donnees = nullptr;
    if (pa_stream_begin_write(s, &donnees, &octets) == 0 && donnees != nullptr) {
      std::memset(donnees, 0, octets);
      pa_stream_write(s, donnees, octets, nullptr, 0, PA_SEEK_RELATIVE);
    }
    if (++p->demandes < 2) return;
    pa_stream_set_write_callback(s, nullptr, nullptr);
    if (pa_operation* o = pa_stream_cork(s, 1, nullptr, nullptr)) pa_operation_unref(o);
  }
};

class FluxPulse : public FluxSortie {
 public:
  FluxPulse(std::shared_ptr<Boucle> b, std::shared_ptr<RappelsFlux> r, std::size_t octets_image, std::uint32_t freq)
      : boucle_(std::move(b)), rappels_(std::move(r)), octets_image_(octets_image), freq_(freq) {}
  ~FluxPulse() override {
    if (flux_ == nullptr) return;
    Verrou v(boucle_->ml);
    ferme_ = true;
    fermer_flux(flux_);
  }

  // Main-loop thread: the device wants `octets` more bytes. Sound that replaces what the
  // server holds drops it first (the flush is ordered before the write on the
  // connection); afterwards the delay of what the server still holds is reported.
  static void sur_ecriture(pa_stream* s, std::size_t octets, void* d) {
    auto* f = static_cast<FluxPulse*>(d);
    bool ecrit = false;
    while (octets > 0 && !f->corke_) {
      void* donnees = nullptr;
      std::size_t n = octets;
      if (pa_stream_begin_write(s, &donnees, &n) < 0 || donnees == nullptr) break;
      n -= n % f->octets_image_;
      if (n == 0) {
        pa_stream_cancel_write(s);
        break;
      }
      if (f->rappels_->rupture()) {
        if (pa_operation* o = pa_stream_flush(s, nullptr, nullptr)) pa_operation_unref(o);
        f->ecrit_ = 0;
      }
      // Silent before and after: this piece holds nothing but silence. The piece that
      // carries the fade to silence does not count.
      const bool muet_avant = f->rappels_->silencieux();
      f->rappels_->rendre(static_cast<float*>(donnees), n / f->octets_image_);
      if (!f->rappels_->silencieux()) f->a_joue_ = true;
      pa_stream_write(s, donnees, n, nullptr, 0, PA_SEEK_RELATIVE);
      f->ecrit_ += n / f->octets_image_;
      ecrit = true;
      octets -= std::min(n, octets);
      // Paused: once the silence written since the last sound covers all the server
      // still holds (its buffer and the device's delay), the last sound, its fade
      // included, has been played; the stream is then corked and asks nothing more
      // until `reprendre`. Corked earlier, the fade would wait in the server unheard.
      f->silence_ = muet_avant && f->rappels_->silencieux() ? f->silence_ + n : 0;
      if (f->silence_ > 0 && f->silence_ >= f->octets_en_attente(s)) {
        f->corke_ = true;
        if (pa_operation* o = pa_stream_cork(s, 1, nullptr, nullptr)) pa_operation_unref(o);
      }
    }
    if (ecrit) f->signaler_retard(s);
  }

  // Main-loop thread: the bytes written and not played yet, device included (at least
  // the buffer's length while the server has not timed the stream).
  std::size_t octets_en_attente(pa_stream* s) const {
    pa_usec_t us = 0;
    int negatif = 0;
    std::size_t n = octets_tampon_;
    if (pa_stream_get_latency(s, &us, &negatif) == 0 && negatif == 0) {
      n = std::max(n, static_cast<std::size_t>(static_cast<std::uint64_t>(us) * freq_ / 1000000) * octets_image_);
    }
    return n;
  }

  // Engine thread. The silence held since the cork is dropped, and a whole buffer of the
  // new sound is written at once: the stream does not wait for the server's next request.
  void reprendre() override {
    if (flux_ == nullptr) return;
    Verrou v(boucle_->ml);
    silence_ = 0;
    if (!corke_ || ferme_ || perdu_) return;
    corke_ = false;
    if (pa_operation* o = pa_stream_flush(flux_, nullptr, nullptr)) pa_operation_unref(o);
    ecrit_ = 0;
    if (pa_operation* o = pa_stream_cork(flux_, 0, nullptr, nullptr)) pa_operation_unref(o);
    sur_ecriture(flux_, octets_tampon_, this);
  }

  // Engine thread. Under the main-loop lock, so no request comes between: what the server
  // holds is dropped, the ring skips to the new sound and the engine fills it, so that the
  // server's next request (which follows the flush at once) gets the new sound rather
  // than silence. Only on a stream that has played: a new one (its server timing not
  // settled) and a corked one keep their own start, the corked one through `reprendre`.
  void relancer(const std::function<void()>& remplir) override {
    if (flux_ != nullptr) {
      Verrou v(boucle_->ml);
      if (!ferme_ && !perdu_ && !corke_ && a_joue_ && rappels_->rupture()) {
        if (pa_operation* o = pa_stream_flush(flux_, nullptr, nullptr)) pa_operation_unref(o);
        ecrit_ = 0;
        rappels_->prendre_rupture();
        remplir();
        return;
      }
    }
    remplir();
  }

  // Main-loop thread: the frames written and not played yet. Until the server has timed
  // the stream (just after opening or a flush), all written since then count unplayed.
  void signaler_retard(pa_stream* s) {
    pa_usec_t us = 0;
    int negatif = 0;
    std::uint64_t images = ecrit_;
    if (pa_stream_get_latency(s, &us, &negatif) == 0) {
      images = negatif != 0 ? 0 : static_cast<std::uint64_t>(us) * freq_ / 1000000;
    }
    rappels_->retard(images);
  }

  // Main-loop thread.
  static void sur_etat(pa_stream* s, void* d) {
    auto* f = static_cast<FluxPulse*>(d);
    const pa_stream_state_t e = pa_stream_get_state(s);
    if (e == PA_STREAM_READY) f->pret_ = true;
    if ((e == PA_STREAM_FAILED || e == PA_STREAM_TERMINATED) && f->pret_ && !f->ferme_ && !f->perdu_) {
      f->perdu_ = true;
      const bool serveur = f->boucle_->prete();
      f->rappels_->perdu(serveur, serveur ? "" : pa_strerror(pa_context_errno(f->boucle_->ctx)));
    }
    pa_threaded_mainloop_signal(f->boucle_->ml, 0);
  }

  std::shared_ptr<Boucle> boucle_;
  std::shared_ptr<RappelsFlux> rappels_;
  std::size_t octets_image_;
  std::uint32_t freq_;
  pa_stream* flux_ = nullptr;
  std::size_t octets_tampon_ = 0;  // the buffer's length in bytes, once connected
  // Main-loop lock guards these.
  std::uint64_t ecrit_ = 0;  // frames written since the stream began or was flushed
  bool corke_ = false;
  bool a_joue_ = false;  // sound, not only silence, has been rendered on this stream
  std::size_t silence_ = 0;  // bytes of silence written since the last sound
  // Main-loop lock guards these three.
  bool pret_ = false;
  bool ferme_ = false;
  bool perdu_ = false;
};

class PilotePulse : public PiloteSortie {
 public:
  bool surveiller(std::function<void()> changement) override {
    std::lock_guard v(verrou_hook_);
    hook_ = std::move(changement);
    return true;
  }

  ListeAppareils lister() override {
    ListeAppareils l;
    auto b = connecter();
    if (!b) return l;
    Inventaire inv;
    {
      Verrou v(b->ml);
      inv = inventorier(*b);
    }
    for (const auto& p : inv.puits) {
      if (p.description.empty()) continue;
      if (std::find(l.noms.begin(), l.noms.end(), p.description) == l.noms.end()) l.noms.push_back(p.description);
      if (p.nom == inv.defaut) l.defaut = p.description;
    }
    return l;
  }

  std::optional<FluxOuvert> ouvrir(const std::optional<std::string>& appareil, const FabriqueRappels& fabrique,
                                   EchecSortie& echec) override {
    auto b = connecter();
    if (!b) {
      echec = {GenreEchecSortie::AucunServeur, "aucun serveur de son"};
      return std::nullopt;
    }
    Inventaire inv;
    {
      Verrou v(b->ml);
      inv = inventorier(*b);
    }
    const Puits* cible = nullptr;
    for (const auto& p : inv.puits) {
      if (appareil ? p.description == *appareil : p.nom == inv.defaut) {
        cible = &p;
        break;
      }
    }
    if (cible == nullptr) {
      echec = {GenreEchecSortie::Indisponible, ""};
      return std::nullopt;
    }
    if (cible->freq == 0 || cible->canaux == 0) {
      echec = {GenreEchecSortie::Format, ""};
      return std::nullopt;
    }
    FluxOuvert o;
    o.nom = cible->description.empty() ? "Sortie par défaut" : cible->description;
    o.freq = cible->freq;
    o.canaux = cible->canaux;
    auto rappels = fabrique(o.freq, o.canaux);
    auto f = std::make_unique<FluxPulse>(b, rappels, sizeof(float) * o.canaux, o.freq);
    auto prepare = prendre_prepare();
    Verrou v(b->ml);
    rappels->retard(0);  // this stream reports its delay
    if (prepare && prepare->boucle == b && prepare->puits.nom == cible->nom && prepare->puits.freq == o.freq &&
        prepare->puits.canaux == o.canaux && pa_stream_get_state(prepare->flux) == PA_STREAM_READY) {
      f->flux_ = std::exchange(prepare->flux, nullptr);
      f->pret_ = true;
      f->octets_tampon_ = octets_tampon(f->flux_);
      pa_stream_set_write_callback(f->flux_, FluxPulse::sur_ecriture, f.get());
      pa_stream_set_state_callback(f->flux_, FluxPulse::sur_etat, f.get());
      if (pa_operation* op = pa_stream_cork(f->flux_, 0, nullptr, nullptr)) pa_operation_unref(op);
      // What the server asked while the stream had no write callback.
      const std::size_t n = pa_stream_writable_size(f->flux_);
      if (n != static_cast<std::size_t>(-1) && n > 0) FluxPulse::sur_ecriture(f->flux_, n, f.get());
      o.flux = std::move(f);
      return o;
    }
    int code = 0;
    GenreEchecSortie genre{};
    f->flux_ = connecter_flux(*b, *cible, false, code, genre);
    if (f->flux_ == nullptr) {
      echec = {code == PA_ERR_NOENTITY ? GenreEchecSortie::Indisponible : genre, pa_strerror(code)};
      return std::nullopt;
    }
    f->pret_ = true;  // ready: a later failure is a loss
    f->octets_tampon_ = octets_tampon(f->flux_);
    pa_stream_set_write_callback(f->flux_, FluxPulse::sur_ecriture, f.get());
    pa_stream_set_state_callback(f->flux_, FluxPulse::sur_etat, f.get());
    if (const std::size_t n = pa_stream_writable_size(f->flux_); n != static_cast<std::size_t>(-1) && n > 0) {
      FluxPulse::sur_ecriture(f->flux_, n, f.get());
    }
    o.flux = std::move(f);
    return o;
  }

  void preparer() override {
    auto b = connecter();
    if (!b) return;
    Inventaire inv;
    {
      Verrou v(b->ml);
      inv = inventorier(*b);
    }
    auto defaut = std::find_if(inv.puits.begin(), inv.puits.end(), [&](const Puits& p) { return p.nom == inv.defaut; });
    if (defaut == inv.puits.end() || defaut->freq == 0 || defaut->canaux == 0) return;
    auto p = std::make_unique<FluxPrepare>();
    p->boucle = b;
    p->puits = *defaut;
    {
      Verrou v(b->ml);
      int code = 0;
      GenreEchecSortie genre{};
      p->flux = connecter_flux(*b, *defaut, false, code, genre);
      if (p->flux == nullptr) return;
      pa_stream_set_write_callback(p->flux, FluxPrepare::chauffer, p.get());
      if (const std::size_t n = pa_stream_writable_size(p->flux); n != static_cast<std::size_t>(-1) && n > 0) {
        FluxPrepare::chauffer(p->flux, n, p.get());
      }
    }
    std::lock_guard v(verrou_prepare_);
    prepare_ = std::move(p);  // an earlier one, not taken, is dropped
  }

 private:
  // The live connection, made again when the server went away.
  std::shared_ptr<Boucle> connecter() {
    std::lock_guard v(verrou_);
    if (boucle_ && boucle_->prete()) return boucle_;
    boucle_.reset();
    auto b = std::make_shared<Boucle>();
    b->ml = pa_threaded_mainloop_new();
    if (b->ml == nullptr) return nullptr;
    b->ctx = pa_context_new(pa_threaded_mainloop_get_api(b->ml), "Ulma");
    if (b->ctx == nullptr) return nullptr;
    pa_context_set_state_callback(b->ctx, signaler_ctx, b->ml);
    if (pa_context_connect(b->ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return nullptr;
    if (pa_threaded_mainloop_start(b->ml) < 0) return nullptr;
    {
      Verrou l(b->ml);
      // The main loop's thread runs the render callbacks.
      pa_threaded_mainloop_once_unlocked(b->ml, [](pa_threaded_mainloop*, void*) { fil_prioritaire_son(); }, nullptr);
      for (;;) {
        const pa_context_state_t e = pa_context_get_state(b->ctx);
        if (e == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(e)) return nullptr;
        pa_threaded_mainloop_wait(b->ml);
      }
    }
    {
      // Sinks that come and go, and default changes, wake the engine's probe at once.
      Verrou l(b->ml);
      pa_context_set_subscribe_callback(b->ctx, sur_abonnement, this);
      pa_operation* o = pa_context_subscribe(
          b->ctx, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER), nullptr,
          nullptr);
      if (o != nullptr) pa_operation_unref(o);
    }
    boucle_ = b;
    return b;
  }

  // Main-loop thread.
  static void sur_abonnement(pa_context*, pa_subscription_event_type_t t, std::uint32_t, void* d) {
    const auto genre = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    const auto objet = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const bool utile = objet == PA_SUBSCRIPTION_EVENT_SERVER ||
                       (objet == PA_SUBSCRIPTION_EVENT_SINK && genre != PA_SUBSCRIPTION_EVENT_CHANGE);
    if (!utile) return;
    auto* p = static_cast<PilotePulse*>(d);
    std::function<void()> f;
    {
      std::lock_guard v(p->verrou_hook_);
      f = p->hook_;
    }
    if (f) f();
  }

  std::unique_ptr<FluxPrepare> prendre_prepare() {
    std::lock_guard v(verrou_prepare_);
    return std::move(prepare_);
  }

  std::mutex verrou_prepare_;  // guards `prepare_`; never held with a main-loop lock
  std::unique_ptr<FluxPrepare> prepare_;
  std::mutex verrou_;  // guards `boucle_`
  std::shared_ptr<Boucle> boucle_;
  std::mutex verrou_hook_;  // guards `hook_`; held only to copy or replace it
  std::function<void()> hook_;
};

}  // namespace

std::shared_ptr<PiloteSortie> pilote_sortie_pulse() {
  static const std::shared_ptr<PiloteSortie> p = std::make_shared<PilotePulse>();
  return p;
}

std::shared_ptr<PiloteSortie> pilote_sortie_systeme() { return pilote_sortie_pulse(); }

}  // namespace ulma
