#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

#include "plateforme/decodeur_systeme.h"

namespace ulma {

namespace {

// Waits of the framework: the first decoded frames of a file, then every later sample.
constexpr GstClockTime kAttentePreparation = 20 * GST_SECOND;
constexpr GstClockTime kAttenteEchantillon = 30 * GST_SECOND;

// The framework's wrappers of FFmpeg's demuxers are never chosen: this decoder is the
// fall-back after FFmpeg itself, so they could only try again what already failed, and
// they lose their byte contexts on some refused inputs. Its wrapped decoders stay (the
// framework's own demuxers hand them what no native decoder reads, WMA among others).
void ecarter_demuxeurs_ffmpeg() {
  GstPlugin* p = gst_registry_find_plugin(gst_registry_get(), "libav");
  if (p == nullptr) return;
  GList* elements = gst_registry_get_feature_list_by_plugin(gst_registry_get(), "libav");
  for (GList* l = elements; l != nullptr; l = l->next) {
    auto* f = GST_PLUGIN_FEATURE(l->data);
    if (g_str_has_prefix(gst_plugin_feature_get_name(f), "avdemux_")) gst_plugin_feature_set_rank(f, GST_RANK_NONE);
  }
  gst_plugin_feature_list_free(elements);
  gst_object_unref(p);
}

// Whole plugins of the framework that are never chosen: the formats they read are the
// program's own (tracker modules, MIDI), or none it plays (console music, whose decoder
// crashes on a damaged header that only looks like one).
void ecarter_greffons() {
  static constexpr const char* kEcartes[] = {"gme", "modplug", "openmpt", "fluidsynthmidi", "sid"};
  for (const char* nom : kEcartes) {
    GList* elements = gst_registry_get_feature_list_by_plugin(gst_registry_get(), nom);
    for (GList* l = elements; l != nullptr; l = l->next) gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(l->data), GST_RANK_NONE);
    gst_plugin_feature_list_free(elements);
  }
}

bool demarrer_framework() {
  static bool ok = [] {
    if (gst_init_check(nullptr, nullptr, nullptr) != TRUE) return false;
    ecarter_demuxeurs_ffmpeg();
    ecarter_greffons();
    return true;
  }();
  return ok;
}

// The framework's channel positions in WAVE speaker bits; 0 when one has no WAVE bit.
std::uint64_t masque_wave(guint64 masque_gst) {
  // GStreamer bit → WAVE bit, in the order of both (so interleaving is kept).
  static constexpr int kVers[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  std::uint64_t m = 0;
  for (int b = 0; b < 64; ++b) {
    if ((masque_gst >> b & 1) == 0) continue;
    if (b >= static_cast<int>(std::size(kVers)) || kVers[b] < 0) return 0;
    m |= std::uint64_t{1} << kVers[b];
  }
  return m;
}

struct Pipeline {
  GstElement* pipeline = nullptr;
  GstElement* puits = nullptr;  // the appsink, owned by the pipeline
  bool relie = false;           // the first audio pad is linked
  bool epuise = false;          // the decoding bin has no more pads, or has read all
  std::mutex verrou;            // guards relie and epuise (signals run on streaming threads)

  ~Pipeline() {
    if (pipeline != nullptr) {
      gst_element_set_state(pipeline, GST_STATE_NULL);
      gst_object_unref(pipeline);
    }
  }
};

// Links the first audio pad to the conversion branch; every other pad goes to a sink
// that drops it, so that no stream blocks the others.
void pad_ajoute(GstElement*, GstPad* pad, gpointer donnees) {
  auto* p = static_cast<Pipeline*>(donnees);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (caps == nullptr) caps = gst_pad_query_caps(pad, nullptr);
  const GstStructure* st = caps != nullptr && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
  const gchar* nom = st != nullptr ? gst_structure_get_name(st) : "";
  // A stream whose header gives no valid rate or channel count can never be converted:
  // it is dropped like any other stream, not linked to wait forever.
  gint frequence = 1;
  gint canaux = 1;
  if (st != nullptr) {
    gst_structure_get_int(st, "rate", &frequence);  // left as is when not a fixed value
    gst_structure_get_int(st, "channels", &canaux);
  }
  const bool audio = g_str_has_prefix(nom, "audio/x-raw") && frequence > 0 && canaux > 0;
  if (caps != nullptr) gst_caps_unref(caps);
  GstElement* cible = nullptr;
  {
    std::lock_guard l(p->verrou);
    if (audio && !p->relie) {
      p->relie = true;
      cible = gst_bin_get_by_name(GST_BIN(p->pipeline), "conversion");
    }
  }
  if (cible == nullptr) {
    GstElement* jeter = gst_element_factory_make("fakesink", nullptr);
    g_object_set(jeter, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(p->pipeline), jeter);
    gst_element_sync_state_with_parent(jeter);
    GstPad* entree = gst_element_get_static_pad(jeter, "sink");
    gst_pad_link(pad, entree);
    gst_object_unref(entree);
    return;
  }
  GstPad* entree = gst_element_get_static_pad(cible, "sink");
  gst_pad_link(pad, entree);
  gst_object_unref(entree);
  gst_object_unref(cible);
}

// The decoding bin will add no more pads, or has read the whole file.
void bin_epuise(GstElement*, gpointer donnees) {
  auto* p = static_cast<Pipeline*>(donnees);
  std::lock_guard l(p->verrou);
  p->epuise = true;
}

// The streaming tasks of the pipeline's pads: how many, and how many are running.
std::pair<int, int> taches(GstElement* pipeline) {
  int toutes = 0;
  int actives = 0;
  GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(pipeline));
  GValue v = G_VALUE_INIT;
  while (gst_iterator_next(elements, &v) == GST_ITERATOR_OK) {
    GstIterator* pads = gst_element_iterate_pads(GST_ELEMENT(g_value_get_object(&v)));
    GValue vp = G_VALUE_INIT;
    while (gst_iterator_next(pads, &vp) == GST_ITERATOR_OK) {
      GstPad* pad = GST_PAD(g_value_get_object(&vp));
      GST_OBJECT_LOCK(pad);
      if (GstTask* t = GST_PAD_TASK(pad)) {
        ++toutes;
        if (gst_task_get_state(t) == GST_TASK_STARTED) ++actives;
      }
      GST_OBJECT_UNLOCK(pad);
      g_value_reset(&vp);
    }
    g_value_unset(&vp);
    gst_iterator_free(pads);
    g_value_reset(&v);
  }
  g_value_unset(&v);
  gst_iterator_free(elements);
  return {toutes, actives};
}

// Waits for the preroll, at most `attente`. Some demuxers end a file they cannot read
// without an error and without a pad, or with a pad nothing can take: such a pipeline
// never prerolls. The wait ends as soon as the bin says it has nothing more to give
// with no audio linked, or when every streaming task has stopped for a while (no
// thread is left to bring the first sample).
GstStateChangeReturn attendre_preparation(Pipeline& p, GstClockTime attente) {
  constexpr GstClockTime kPas = 50 * GST_MSECOND;
  constexpr int kPasArretes = 4;
  int arretes = 0;
  for (GstClockTime t = 0;; t += kPas) {
    const GstStateChangeReturn r = gst_element_get_state(p.pipeline, nullptr, nullptr, kPas);
    if (r != GST_STATE_CHANGE_ASYNC || t >= attente) return r;
    {
      std::lock_guard l(p.verrou);
      if (p.epuise && !p.relie) return GST_STATE_CHANGE_FAILURE;
    }
    const auto [toutes, actives] = taches(p.pipeline);
    arretes = toutes > 0 && actives == 0 ? arretes + 1 : 0;
    if (arretes >= kPasArretes) return GST_STATE_CHANGE_FAILURE;
  }
}

// The caps of the encoded stream the audio decoder reads.
FluxNatif flux_natif(GstElement* pipeline) {
  FluxNatif f;
  GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
  GValue v = G_VALUE_INIT;
  bool fini = false;
  while (!fini) {
    switch (gst_iterator_next(it, &v)) {
      case GST_ITERATOR_OK: {
        auto* e = GST_ELEMENT(g_value_get_object(&v));
        GstElementFactory* fabrique = gst_element_get_factory(e);
        const gchar* classe = fabrique != nullptr ? gst_element_factory_get_metadata(fabrique, GST_ELEMENT_METADATA_KLASS) : nullptr;
        if (classe != nullptr && std::strstr(classe, "Decoder") != nullptr && std::strstr(classe, "Audio") != nullptr) {
          GstPad* entree = gst_element_get_static_pad(e, "sink");
          GstCaps* caps = entree != nullptr ? gst_pad_get_current_caps(entree) : nullptr;
          if (caps != nullptr && gst_caps_get_size(caps) > 0) {
            const GstStructure* s = gst_caps_get_structure(caps, 0);
            f.type = gst_structure_get_name(s);
            int n = 0;
            if (gst_structure_get_int(s, "wmaversion", &n) || gst_structure_get_int(s, "mpegversion", &n)) f.version = n;
            if (gst_structure_get_int(s, "layer", &n)) f.couche = n;
            if (const gchar* fmt = gst_structure_get_string(s, "format")) f.format = fmt;
            if (const gchar* lay = gst_structure_get_string(s, "layout"); lay != nullptr && f.format.empty()) f.format = lay;
            fini = true;
          }
          if (caps != nullptr) gst_caps_unref(caps);
          if (entree != nullptr) gst_object_unref(entree);
        }
        g_value_reset(&v);
        break;
      }
      case GST_ITERATOR_RESYNC:
        gst_iterator_resync(it);
        break;
      default:
        fini = true;
    }
  }
  g_value_unset(&v);
  gst_iterator_free(it);
  return f;
}

// The framework's error message posted on the bus, if any.
std::optional<std::string> erreur_bus(GstElement* pipeline) {
  GstBus* bus = gst_element_get_bus(pipeline);
  std::optional<std::string> r;
  while (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
    GError* e = nullptr;
    gst_message_parse_error(m, &e, nullptr);
    if (!r) r = e != nullptr ? e->message : "?";
    if (e != nullptr) g_error_free(e);
    gst_message_unref(m);
  }
  gst_object_unref(bus);
  return r;
}

Resultat<std::unique_ptr<Pipeline>> construire(const std::string& chemin, GstSample*& premier);

class FluxGst : public FluxSysteme {
 public:
  // `avance`: samples already pulled, handed out first (owned from here on); `eos`: the
  // stream ended while they were pulled.
  FluxGst(std::string chemin, std::unique_ptr<Pipeline> p, std::uint32_t freq, std::uint32_t canaux,
          std::deque<GstSample*> avance, bool eos)
      : chemin_(std::move(chemin)), p_(std::move(p)), freq_(freq), canaux_(canaux), avance_(std::move(avance)), eos_avance_(eos) {}
  ~FluxGst() override { vider_avance(); }

  Resultat<std::size_t> lire(std::vector<float>& tampon, std::size_t n) override {
    while (true) {
      std::size_t dispo = (attente_.size() - decalage_) / canaux_;
      if (a_sauter_ > 0 && dispo > 0) {
        const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(a_sauter_, dispo));
        decalage_ += k * canaux_;
        a_sauter_ -= k;
        position_ += k;
        dispo -= k;
      }
      if (dispo > 0) {
        const std::size_t k = std::min(n, dispo);
        tampon.insert(tampon.end(), attente_.begin() + static_cast<std::ptrdiff_t>(decalage_),
                      attente_.begin() + static_cast<std::ptrdiff_t>(decalage_ + k * canaux_));
        decalage_ += k * canaux_;
        position_ += k;
        return k;
      }
      if (fin_) return std::size_t{0};
      attente_.clear();
      decalage_ = 0;
      GstSample* s = nullptr;
      if (!avance_.empty()) {
        s = avance_.front();
        avance_.pop_front();
      } else if (!eos_avance_) {
        s = gst_app_sink_try_pull_sample(GST_APP_SINK(p_->puits), kAttenteEchantillon);
      }
      if (s == nullptr) {
        if (eos_avance_ || gst_app_sink_is_eos(GST_APP_SINK(p_->puits))) {
          fin_ = true;
          continue;
        }
        return erreur("Décodeur du système : lecture interrompue");
      }
      auto r = prendre(s);
      gst_sample_unref(s);
      if (!r.ok()) return std::move(r).prendre_erreur();
    }
  }

  // Frame-exact whatever the container's timestamps are worth (ASF's are whole
  // milliseconds) and whatever a decoder keeps across a flush: forward, the frames up to
  // `f` are decoded and dropped; backward, a new pipeline decodes from the start.
  Resultat<std::uint64_t> aller(std::uint64_t f) override {
    if (f < position_) {
      GstSample* premier = nullptr;
      auto neuf = construire(chemin_, premier);
      if (!neuf.ok()) return erreur("Décodeur du système : lecture interrompue");
      gst_sample_unref(premier);
      p_ = std::move(*neuf);
      gst_element_set_state(p_->pipeline, GST_STATE_PLAYING);
      vider_avance();
      eos_avance_ = false;
      attente_.clear();
      decalage_ = 0;
      fin_ = false;
      position_ = 0;
    }
    a_sauter_ = f - position_;
    return f;
  }

 private:
  Resultat<void> prendre(GstSample* s) {
    if (GstCaps* caps = gst_sample_get_caps(s)) {
      GstAudioInfo info;
      if (gst_audio_info_from_caps(&info, caps) &&
          (static_cast<std::uint32_t>(GST_AUDIO_INFO_RATE(&info)) != freq_ ||
           static_cast<std::uint32_t>(GST_AUDIO_INFO_CHANNELS(&info)) != canaux_)) {
        return erreur("Décodeur du système : le format change en cours de fichier");
      }
    }
    GstBuffer* b = gst_sample_get_buffer(s);
    if (b == nullptr) return {};
    GstMapInfo m;
    if (!gst_buffer_map(b, &m, GST_MAP_READ)) return erreur("Décodeur du système : lecture interrompue");
    const std::size_t images = m.size / sizeof(float) / canaux_;
    attente_.resize(images * canaux_);
    if (images > 0) std::memcpy(attente_.data(), m.data, images * canaux_ * sizeof(float));
    gst_buffer_unmap(b, &m);
    return {};
  }

  void vider_avance() {
    for (GstSample* x : avance_) gst_sample_unref(x);
    avance_.clear();
  }

  const std::string chemin_;
  std::unique_ptr<Pipeline> p_;
  const std::uint32_t freq_;
  const std::uint32_t canaux_;
  std::deque<GstSample*> avance_;
  bool eos_avance_;
  std::vector<float> attente_;  // interleaved frames of the last sample
  std::size_t decalage_ = 0;    // samples of attente_ already handed out
  bool fin_ = false;
  std::uint64_t position_ = 0;   // frames handed out or dropped since the start
  std::uint64_t a_sauter_ = 0;   // frames still to drop to reach a sought frame
};

// The pipeline of `chemin` prerolled: its first decoded sample is in `premier` (owned
// by the caller) and stays in the sink for the first read.
Resultat<std::unique_ptr<Pipeline>> construire(const std::string& chemin, GstSample*& premier) {
  premier = nullptr;
  if (!demarrer_framework()) return erreur("GStreamer absent de ce système");
  GError* e = nullptr;
  gchar* uri = gst_filename_to_uri(chemin.c_str(), &e);
  if (uri == nullptr) {
    if (e != nullptr) g_error_free(e);
    return erreur("Décodeur du système : rien d'ouvert");
  }
  auto p = std::make_unique<Pipeline>();
  p->pipeline = gst_pipeline_new(nullptr);
  GstElement* source = gst_element_factory_make("uridecodebin", nullptr);
  GstElement* conversion = gst_element_factory_make("audioconvert", "conversion");
  GstElement* filtre = gst_element_factory_make("capsfilter", nullptr);
  p->puits = gst_element_factory_make("appsink", nullptr);
  if (source == nullptr || conversion == nullptr || filtre == nullptr || p->puits == nullptr) {
    g_free(uri);
    for (GstElement* x : {source, conversion, filtre, p->puits}) {
      if (x != nullptr) gst_object_unref(x);
    }
    p->puits = nullptr;
    return erreur("GStreamer absent de ce système");
  }
  GstCaps* brut = gst_caps_from_string("audio/x-raw");
  g_object_set(source, "uri", uri, "caps", brut, nullptr);
  gst_caps_unref(brut);
  g_free(uri);
  GstCaps* f32 = gst_caps_from_string("audio/x-raw,format=F32LE,layout=interleaved");
  g_object_set(filtre, "caps", f32, nullptr);
  gst_caps_unref(f32);
  g_object_set(p->puits, "sync", FALSE, "max-buffers", 16u, "drop", FALSE, "emit-signals", FALSE, nullptr);
  gst_bin_add_many(GST_BIN(p->pipeline), source, conversion, filtre, p->puits, nullptr);
  gst_element_link_many(conversion, filtre, p->puits, nullptr);
  g_signal_connect(source, "pad-added", G_CALLBACK(pad_ajoute), p.get());
  g_signal_connect(source, "no-more-pads", G_CALLBACK(bin_epuise), p.get());
  g_signal_connect(source, "drained", G_CALLBACK(bin_epuise), p.get());

  gst_element_set_state(p->pipeline, GST_STATE_PAUSED);
  // Prerolled, or refused (the framework's error ends the wait at once).
  const GstStateChangeReturn etat = attendre_preparation(*p, kAttentePreparation);
  premier = etat == GST_STATE_CHANGE_SUCCESS ? gst_app_sink_try_pull_preroll(GST_APP_SINK(p->puits), GST_SECOND) : nullptr;
  if (premier == nullptr) {
    auto message = erreur_bus(p->pipeline);
    std::lock_guard l(p->verrou);
    if (!p->relie) return erreur("Aucune piste audio lisible");
    return erreur("Format non pris en charge par le décodeur du système" + (message ? " : " + *message : std::string()));
  }
  return p;
}

}  // namespace

Resultat<OuvertureSysteme> systeme_ouvrir(const std::string& chemin) {
  GstSample* premier = nullptr;
  auto construit = construire(chemin, premier);
  if (!construit.ok()) return std::move(construit).prendre_erreur();
  auto p = std::move(*construit);
  GstAudioInfo info;
  const bool lisible = gst_audio_info_from_caps(&info, gst_sample_get_caps(premier));
  gst_sample_unref(premier);
  if (!lisible || GST_AUDIO_INFO_FORMAT(&info) != GST_AUDIO_FORMAT_F32LE) {
    return erreur("Le décodeur du système ne rend pas ce fichier en PCM flottant");
  }
  OuvertureSysteme o;
  o.freq = static_cast<std::uint32_t>(GST_AUDIO_INFO_RATE(&info));
  o.canaux = static_cast<std::uint32_t>(GST_AUDIO_INFO_CHANNELS(&info));
  guint64 masque_gst = 0;
  if (!GST_AUDIO_INFO_IS_UNPOSITIONED(&info) &&
      gst_audio_channel_positions_to_mask(info.position, static_cast<gint>(o.canaux), FALSE, &masque_gst)) {
    o.masque = masque_wave(masque_gst);
  }
  if (o.canaux == 0) return erreur("Décodeur du système : canaux illisibles");
  o.natif = flux_natif(p->pipeline);
  gst_element_set_state(p->pipeline, GST_STATE_PLAYING);
  // Parsers of bare streams (AC-3, E-AC-3) tell the duration only once they have seen a
  // few frames: up to 64 samples are read ahead for it and kept for the first reads. A
  // stream that ends meanwhile is as long as what it gave.
  std::deque<GstSample*> avance;
  std::uint64_t images_avance = 0;
  gint64 duree = 0;
  bool fin = false;
  auto liberer = [&] {
    for (GstSample* x : avance) gst_sample_unref(x);
  };
  while (!gst_element_query_duration(p->pipeline, GST_FORMAT_TIME, &duree) || duree <= 0) {
    duree = 0;
    if (avance.size() >= 64) break;
    GstSample* x = gst_app_sink_try_pull_sample(GST_APP_SINK(p->puits), kAttenteEchantillon);
    if (x == nullptr) {
      fin = gst_app_sink_is_eos(GST_APP_SINK(p->puits));
      break;
    }
    if (GstBuffer* b = gst_sample_get_buffer(x)) images_avance += gst_buffer_get_size(b) / sizeof(float) / o.canaux;
    avance.push_back(x);
  }
  if (duree > 0) {
    o.images = static_cast<std::uint64_t>(static_cast<unsigned __int128>(duree) * o.freq / GST_SECOND);
  } else if (fin && images_avance > 0) {
    o.images = images_avance;
  } else {
    liberer();
    return erreur("Décodeur du système : durée inconnue");
  }
  o.flux = std::make_unique<FluxGst>(chemin, std::move(p), o.freq, o.canaux, std::move(avance), fin);
  return o;
}

}  // namespace ulma
