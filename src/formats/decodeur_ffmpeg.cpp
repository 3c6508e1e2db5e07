// The decoding library's path (FFmpeg): the containers it is trusted with, opened over our
// byte source, their first decodable audio track, planar float blocks, exact seeks.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include "formats/lecteur.h"

namespace ulma {

namespace {

constexpr int kTailleTampon = 64 * 1024;
constexpr int kSondeMin = 2048;
constexpr int kSondeMax = 1 << 20;
// Consecutive decoder refusals after which the decoder is taken as broken.
constexpr int kRefusMax = 1000;

std::string texte_ffmpeg(int code) {
  char t[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, t, sizeof t);
  return t;
}

int lire_source(void* opaque, std::uint8_t* tampon, int n) {
  auto* s = static_cast<SourceOctets*>(opaque);
  auto r = s->lire(tampon, static_cast<std::size_t>(n));
  if (!r.ok()) return AVERROR(EIO);
  if (*r == 0) return AVERROR_EOF;
  return static_cast<int>(*r);
}

std::int64_t chercher_source(void* opaque, std::int64_t decalage, int origine) {
  auto* s = static_cast<SourceOctets*>(opaque);
  if (origine & AVSEEK_SIZE) {
    auto l = s->longueur();
    return l.ok() ? static_cast<std::int64_t>(*l) : -1;
  }
  const int o = origine & ~AVSEEK_FORCE;
  const Origine org = o == SEEK_SET ? Origine::Debut : o == SEEK_CUR ? Origine::Courant : Origine::Fin;
  auto r = s->aller(decalage, org);
  return r.ok() ? static_cast<std::int64_t>(*r) : -1;
}

// The containers the decoding library is trusted with, in registry order. A constant
// table, never destroyed: the engine's detached preparation threads may still read it
// while the process exits.
std::span<const std::string_view> formats_librairie() {
  static const bool silence = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)silence;
  // ADTS AAC, CAF, FLAC, ISO base media, MPEG audio (layers I to III), AIFF/AIFF-C,
  // WAVE, Ogg, Matroska/WebM. ID3v2 ahead of a stream is skipped by the probe itself.
  static constexpr std::string_view liste[] = {
      "aac", "caf", "flac", "mov,mp4,m4a,3gp,3g2,mj2", "mp3", "aiff", "wav", "ogg", "matroska,webm"};
  return liste;
}

bool format_admis(const char* nom) {
  for (auto f : formats_librairie()) {
    if (f == nom) return true;
  }
  return false;
}

// Readers that emulate a game console's processor over code the file carries: a damaged
// file crashes the emulator inside the library (seen with a 219-byte GBS header named
// .wav), so they are never handed a file, not even for its facts.
bool format_emulateur(const char* nom) { return std::string_view(nom) == "libgme"; }

// The best library reader for the first bytes, grown as the library asks.
const AVInputFormat* sonder(AVIOContext* io, const std::string& chemin) {
  std::vector<std::uint8_t> tampon;
  const AVInputFormat* trouve = nullptr;
  for (int taille = kSondeMin;; taille = std::min(taille * 2, kSondeMax)) {
    tampon.assign(static_cast<std::size_t>(taille) + AVPROBE_PADDING_SIZE, 0);
    if (avio_seek(io, 0, SEEK_SET) < 0) return nullptr;
    int n = avio_read(io, tampon.data(), taille);
    if (n < 0) n = 0;
    AVProbeData pd{};
    pd.filename = chemin.c_str();
    pd.buf = tampon.data();
    pd.buf_size = n;
    pd.mime_type = "";
    int score = 0;
    trouve = av_probe_input_format3(&pd, 1, &score);
    if (trouve != nullptr && score > AVPROBE_SCORE_RETRY) break;
    if (n < taille || taille == kSondeMax) break;
  }
  avio_seek(io, 0, SEEK_SET);
  return trouve;
}

// `conv` is a function object, so that each loop below is compiled for its sample type
// (a plain loop over one plane vectorises).
template <class T, class Conv>
void vers_plans(const AVFrame* f, bool planaire, int canaux, int n, std::vector<std::vector<float>>& plans, Conv conv) {
  for (int c = 0; c < canaux; ++c) {
    auto& p = plans[static_cast<std::size_t>(c)];
    p.resize(static_cast<std::size_t>(n));
    float* d = p.data();
    if (planaire) {
      const T* s = reinterpret_cast<const T*>(f->extended_data[c]);
      for (int i = 0; i < n; ++i) d[i] = conv(s[i]);
    } else {
      const T* s = reinterpret_cast<const T*>(f->extended_data[0]) + c;
      for (int i = 0; i < n; ++i) d[i] = conv(s[static_cast<std::ptrdiff_t>(i) * canaux]);
    }
  }
}


// The library's format reader over our byte source; owns both.
struct ContexteFfmpeg {
  ContexteFfmpeg() = default;
  ContexteFfmpeg(const ContexteFfmpeg&) = delete;
  ContexteFfmpeg& operator=(const ContexteFfmpeg&) = delete;
  ~ContexteFfmpeg() {
    if (contexte != nullptr) avformat_close_input(&contexte);
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
  AVFormatContext* contexte = nullptr;
  AVIOContext* io = nullptr;
  std::unique_ptr<SourceOctets> source;
};

// For the facts alone (`lire_infos`): an ISO media file whose header already gives every
// fact `infos_contexte` reads, as the stream probe would leave them. The probe opens the
// track's decoder and decodes a frame, which for AAC costs more than all the rest of the
// file's reading (the decoder's state is large and zeroed, its transforms set up). Only
// AAC qualifies: its decoder sets no sample size, and with two channels or more at a rate
// above 24 kHz the frame can change neither the rate (implicit SBR, which doubles a rate
// of at most 24 kHz) nor the channels (parametric stereo, from a mono core). A single
// audio track, so that the best track is the same one before and after the probe; the
// length and the bit rate must both be in the header.
bool entete_suffit(const AVFormatContext* ctx) {
  if (std::string_view(ctx->iformat->name) != "mov,mp4,m4a,3gp,3g2,mj2") return false;
  if (ctx->duration == AV_NOPTS_VALUE || ctx->duration <= 0) return false;
  const AVCodecParameters* audio = nullptr;
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVCodecParameters* p = ctx->streams[i]->codecpar;
    if (p->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    if (audio != nullptr) return false;
    audio = p;
  }
  return audio != nullptr && audio->codec_id == AV_CODEC_ID_AAC && audio->sample_rate > 24000 &&
         audio->ch_layout.nb_channels >= 2 && audio->bit_rate > 0;
}

// `tous`: any reader of the library, not only those of `formats_librairie`, for the facts
// only. The error is the library's text.
Resultat<std::unique_ptr<ContexteFfmpeg>> ouvrir_contexte(std::string_view chemin, std::unique_ptr<SourceOctets> source,
                                                          bool tous) {
  auto a = std::make_unique<ContexteFfmpeg>();
  a->source = std::move(source);
  auto* tampon = static_cast<std::uint8_t*>(av_malloc(kTailleTampon));
  if (tampon == nullptr) return erreur("mémoire");
  a->io = avio_alloc_context(tampon, kTailleTampon, 0, a->source.get(), lire_source, nullptr, chercher_source);
  if (a->io == nullptr) {
    av_free(tampon);
    return erreur("mémoire");
  }
  const std::string c(chemin);
  const AVInputFormat* format = sonder(a->io, c);
  if (format == nullptr || format_emulateur(format->name) || !(tous || format_admis(format->name)))
    return erreur("format inconnu");
  AVFormatContext* ctx = avformat_alloc_context();
  if (ctx == nullptr) return erreur("mémoire");
  ctx->pb = a->io;
  ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (const int r = avformat_open_input(&ctx, c.c_str(), format, nullptr); r < 0) return erreur(texte_ffmpeg(r));
  a->contexte = ctx;
  if (tous && entete_suffit(ctx)) return a;
  avformat_find_stream_info(ctx, nullptr);  // a failure leaves the header's values
  return a;
}

void copier_etiquettes(const AVDictionary* d, std::vector<std::pair<std::string, std::string>>& v) {
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(d, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) v.emplace_back(e->key, e->value);
}

template <class T>
std::optional<T> si_positif(std::int64_t v) {
  if (v <= 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max()) return std::nullopt;
  return static_cast<T>(v);
}

// The highest sample rate a track may declare, as for our own readers: a header above it
// is damaged, not sound.
constexpr int kFreqMax = 1536000;

// The facts the library reads from the headers of its track `i`.
InfoFormat infos_contexte(const AVFormatContext* ctx, int i) {
  InfoFormat t;
  const AVStream* st = ctx->streams[i];
  const AVCodecParameters* p = st->codecpar;
  t.conteneur = ctx->iformat->name;
  t.codec = avcodec_get_name(p->codec_id);
  if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) {
    t.duree = static_cast<double>(ctx->duration) / AV_TIME_BASE;
  } else if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    t.duree = static_cast<double>(st->duration) * av_q2d(st->time_base);
  }
  if (!(std::isfinite(t.duree) && t.duree > 0)) t.duree = 0;
  t.frequence = t.frequence_rendu = p->sample_rate > 0 ? static_cast<std::uint32_t>(p->sample_rate) : 0;
  t.canaux = si_positif<std::uint16_t>(p->ch_layout.nb_channels).value_or(0);
  if (p->bits_per_raw_sample > 0) {
    t.bits = si_positif<std::uint8_t>(p->bits_per_raw_sample);
  } else {
    t.bits = si_positif<std::uint8_t>(av_get_bits_per_sample(p->codec_id));
  }
  const std::int64_t debit = p->bit_rate > 0 ? p->bit_rate : ctx->bit_rate;
  if (debit > 0) t.debit = si_positif<std::uint32_t>((debit + 500) / 1000);
  copier_etiquettes(ctx->metadata, t.etiquettes);
  copier_etiquettes(st->metadata, t.etiquettes);
  return t;
}

// One opened track of the library with its decoder.
class PisteFfmpeg final : public PisteAudio {
 public:
  PisteFfmpeg(std::string chemin, std::unique_ptr<ContexteFfmpeg> ouvert)
      : PisteAudio(std::move(chemin)), ouvert_(std::move(ouvert)) {}
  ~PisteFfmpeg() override {
    if (codec_ != nullptr) avcodec_free_context(&codec_);
    if (paquet_ != nullptr) av_packet_free(&paquet_);
    if (image_ != nullptr) av_frame_free(&image_);
  }
  std::uint32_t freq() const override { return freq_; }
  std::uint32_t canaux() const override { return canaux_; }
  double duree() const override { return duree_; }
  std::uint64_t images_declarees() const override { return images_; }
  std::string codec() const override {
    return codec_ != nullptr && codec_->codec != nullptr ? codec_->codec->name : "";
  }
  InfoFormat infos() const override { return infos_contexte(ouvert_->contexte, indice_); }
  Resultat<Lu> decoder(BlocAudio& bloc) override;
  Resultat<Arrivee> aller_exact(double cible, BlocAudio& bloc, int paquets_max) override;

  // Finds the track and makes its decoder; `sans_decodeur`: the track only, for its facts
  // (decoding then fails).
  OuvertureLecteur preparer(std::unique_ptr<PisteFfmpeg> moi, bool sans_decodeur);

 private:
  // Moves the reader to the last point at or before `secondes` and resets the decoder.
  // `hors_limites` is set when the target lies outside the track.
  Resultat<void> chercher(double secondes, bool& hors_limites);
  bool convertir(BlocAudio& bloc);

  std::unique_ptr<ContexteFfmpeg> ouvert_;
  AVCodecContext* codec_ = nullptr;
  AVPacket* paquet_ = nullptr;
  AVFrame* image_ = nullptr;
  int indice_ = -1;
  std::uint32_t freq_ = 1;
  std::uint32_t canaux_ = 0;
  double duree_ = 0;
  std::uint64_t images_ = 0;
  double tic_ = 0;
  std::int64_t origine_ = 0;  // timestamp of the track's time 0, in ticks
  bool couper_fin_ = false;   // decoded frames past `duree_` are dropped
  bool fin_lecture_ = false;  // the reader is exhausted; the decoder is being drained
  double prochain_temps_ = 0; // time of the next frame when packets carry none
  double recul_ = 0.2;        // seconds an exact seek starts ahead of its target
};

OuvertureLecteur PisteFfmpeg::preparer(std::unique_ptr<PisteFfmpeg> moi, bool sans_decodeur) {
  AVFormatContext* ctx = ouvert_->contexte;
  if (sans_decodeur) {
    indice_ = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (indice_ < 0 || ctx->streams[indice_]->codecpar->codec_id == AV_CODEC_ID_NONE ||
        ctx->streams[indice_]->codecpar->sample_rate > kFreqMax) {
      return EchecOuverture{GenreEchec::SansPiste, "aucune piste audio"};
    }
    return std::unique_ptr<PisteAudio>(std::move(moi));
  }
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVCodecParameters* cp = ctx->streams[i]->codecpar;
    if (cp->codec_type == AVMEDIA_TYPE_AUDIO && cp->codec_id != AV_CODEC_ID_NONE && cp->sample_rate > 0 &&
        cp->sample_rate <= kFreqMax) {
      indice_ = static_cast<int>(i);
      break;
    }
  }
  if (indice_ < 0) return EchecOuverture{GenreEchec::SansPiste, "aucune piste audio"};
  AVStream* flux = ctx->streams[indice_];
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    if (static_cast<int>(i) != indice_) ctx->streams[i]->discard = AVDISCARD_ALL;
  }
  const EchecOuverture sans_codec{GenreEchec::SansCodec, avcodec_get_name(flux->codecpar->codec_id)};
  const AVCodec* codec = avcodec_find_decoder(flux->codecpar->codec_id);
  if (codec == nullptr) return sans_codec;
  codec_ = avcodec_alloc_context3(codec);
  if (codec_ == nullptr || avcodec_parameters_to_context(codec_, flux->codecpar) < 0) return sans_codec;
  codec_->pkt_timebase = flux->time_base;
  // The FLAC decoder keeps its interleaved output: its planar one is plain C and cost more
  // than the interleaved one and our split into planes together (callgrind, 60 s stereo).
  if (avcodec_open2(codec_, codec, nullptr) < 0) return sans_codec;
  paquet_ = av_packet_alloc();
  image_ = av_frame_alloc();
  if (paquet_ == nullptr || image_ == nullptr) return sans_codec;

  freq_ = static_cast<std::uint32_t>(flux->codecpar->sample_rate);
  canaux_ = static_cast<std::uint32_t>(std::max(flux->codecpar->ch_layout.nb_channels, 0));
  tic_ = flux->time_base.num > 0 && flux->time_base.den > 0 ? av_q2d(flux->time_base) : 1.0 / freq_;
  origine_ = flux->start_time != AV_NOPTS_VALUE ? flux->start_time : 0;
  if (flux->duration != AV_NOPTS_VALUE && flux->duration > 0) {
    duree_ = static_cast<double>(flux->duration) * tic_;
  } else if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) {
    duree_ = static_cast<double>(ctx->duration) / AV_TIME_BASE;
  }
  // ISO media gives the exact playing length in its edit list: the end padding is cut.
  couper_fin_ = std::string_view(ctx->iformat->name) == "mov,mp4,m4a,3gp,3g2,mj2";
  // An Ogg page may hold a long stretch of sound: the seek lands before the page of the target.
  if (std::string_view(ctx->iformat->name) == "ogg") recul_ = 1.0;
  if (duree_ > 0) images_ = static_cast<std::uint64_t>(std::llround(duree_ * freq_));
  return std::unique_ptr<PisteAudio>(std::move(moi));
}

bool PisteFfmpeg::convertir(BlocAudio& bloc) {
  const AVFrame* f = image_;
  const int n = f->nb_samples;
  const int canaux = f->ch_layout.nb_channels;
  if (n <= 0 || canaux <= 0) return false;
  bloc.plans.resize(static_cast<std::size_t>(canaux));
  const auto format = static_cast<AVSampleFormat>(f->format);
  const bool planaire = av_sample_fmt_is_planar(format) != 0;
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      vers_plans<std::uint8_t>(f, planaire, canaux, n, bloc.plans, [](std::uint8_t v) { return (v - 128) / 128.0f; });
      break;
    case AV_SAMPLE_FMT_S16:
      vers_plans<std::int16_t>(f, planaire, canaux, n, bloc.plans, [](std::int16_t v) { return v / 32768.0f; });
      break;
    case AV_SAMPLE_FMT_S32:
      vers_plans<std::int32_t>(f, planaire, canaux, n, bloc.plans,
                               [](std::int32_t v) { return static_cast<float>(v / 2147483648.0); });
      break;
    case AV_SAMPLE_FMT_S64:
      vers_plans<std::int64_t>(f, planaire, canaux, n, bloc.plans,
                               [](std::int64_t v) { return static_cast<float>(v / 9223372036854775808.0); });
      break;
    case AV_SAMPLE_FMT_FLT:
      vers_plans<float>(f, planaire, canaux, n, bloc.plans, [](float v) { return v; });
      break;
    case AV_SAMPLE_FMT_DBL:
      vers_plans<double>(f, planaire, canaux, n, bloc.plans, [](double v) { return static_cast<float>(v); });
      break;
    default:
      return false;
  }
  bloc.freq = static_cast<std::uint32_t>(f->sample_rate > 0 ? f->sample_rate : static_cast<int>(freq_));
  bloc.canaux = static_cast<std::uint32_t>(canaux);
  bloc.masque = f->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? f->ch_layout.u.mask
                                                             : (canaux >= 64 ? ~0ull : (1ull << canaux) - 1);
  const std::int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
  bloc.temps = ts != AV_NOPTS_VALUE ? static_cast<double>(ts - origine_) * tic_ : prochain_temps_;
  prochain_temps_ = bloc.temps + static_cast<double>(n) / bloc.freq;
  if (couper_fin_ && duree_ > 0 && prochain_temps_ > duree_) {
    // The container's duration ends the track inside this block (encoder padding).
    const double reste = std::max(0.0, (duree_ - bloc.temps) * bloc.freq);
    const auto garder = static_cast<std::size_t>(std::llround(reste));
    if (garder == 0) return false;
    for (auto& p : bloc.plans) {
      if (p.size() > garder) p.resize(garder);
    }
  }
  return true;
}

Resultat<PisteAudio::Lu> PisteFfmpeg::decoder(BlocAudio& bloc) {
  if (codec_ == nullptr) return erreur("Décodage impossible : pas de décodeur");
  AVFormatContext* ctx = ouvert_->contexte;
  int refus = 0;
  for (;;) {
    const int r = avcodec_receive_frame(codec_, image_);
    if (r == 0) {
      const bool ok = convertir(bloc);
      av_frame_unref(image_);
      if (ok) return Lu::Bloc;
      continue;
    }
    if (r == AVERROR_EOF) return Lu::Fin;
    if (r != AVERROR(EAGAIN)) {
      // A frame the decoder could not make: skipped, unless the decoder keeps failing.
      if (++refus > kRefusMax) return erreur("Décodage impossible : " + texte_ffmpeg(r));
      continue;
    }
    if (fin_lecture_) return Lu::Fin;
    const int lu = av_read_frame(ctx, paquet_);
    if (lu < 0) {
      if (lu == AVERROR(EAGAIN)) continue;
      fin_lecture_ = true;
      avcodec_send_packet(codec_, nullptr);
      // A failed read of the source marks the reader's buffer as ended as well: its recorded
      // error tells it from the end of the file.
      const int panne = ctx->pb != nullptr && ctx->pb->error < 0 && ctx->pb->error != AVERROR_EOF ? ctx->pb->error : 0;
      if (panne < 0 || (lu != AVERROR_EOF && !avio_feof(ctx->pb))) {
        return erreur("Lecture interrompue dans « " + nom_fichier(chemin()) + " » : " + texte_ffmpeg(panne < 0 ? panne : lu));
      }
      continue;
    }
    if (paquet_->stream_index != indice_) {
      av_packet_unref(paquet_);
      continue;
    }
    const int e = avcodec_send_packet(codec_, paquet_);
    av_packet_unref(paquet_);
    if (e < 0 && e != AVERROR(EAGAIN) && e != AVERROR_INVALIDDATA && e != AVERROR(EIO)) {
      if (++refus > kRefusMax) return erreur("Décodage impossible : " + texte_ffmpeg(e));
    }
  }
}

Resultat<void> PisteFfmpeg::chercher(double secondes, bool& hors_limites) {
  hors_limites = false;
  AVFormatContext* ctx = ouvert_->contexte;
  if (duree_ > 0 && secondes >= duree_) {
    hors_limites = true;
    return {};
  }
  const double ticks = std::floor(std::max(secondes, 0.0) / tic_);
  const std::int64_t ts = origine_ + static_cast<std::int64_t>(std::min(ticks, 9.0e18));
  const int r = av_seek_frame(ctx, indice_, ts, AVSEEK_FLAG_BACKWARD);
  if (r < 0) {
    if (duree_ <= 0 && secondes > 0) {
      // Without a duration, a target the reader cannot reach lies past the end.
      hors_limites = true;
      return {};
    }
    return erreur(texte_ffmpeg(r));
  }
  avcodec_flush_buffers(codec_);
  fin_lecture_ = false;
  prochain_temps_ = secondes;
  return {};
}

Resultat<PisteAudio::Arrivee> PisteFfmpeg::aller_exact(double cible, BlocAudio& bloc, int paquets_max) {
  if (codec_ == nullptr) return erreur("Décodage impossible : pas de décodeur");
  Arrivee a;
  cible = std::isfinite(cible) && cible > 0 ? cible : 0.0;
  const AVCodecID id = codec_->codec_id;
  const bool sans_reprise = (id == AV_CODEC_ID_ADPCM_MS || id == AV_CODEC_ID_ADPCM_IMA_WAV) &&
                            (codec_->frame_size <= 0 || codec_->frame_size > 1);
  bool hors = false;
  if (auto r = chercher(sans_reprise ? 0.0 : std::max(cible - recul_, 0.0), hors); !r.ok()) return r.erreur();
  if (hors || (duree_ > 0 && cible >= duree_)) {
    a.hors_limites = true;
    a.position = duree_ > 0 ? duree_ : cible;
    bloc.plans.clear();
    return a;
  }
  double fin = cible;
  // Frames follow each other from the first block after the seek: later timestamps are
  // not trusted (the Ogg reader dates the packets of the last page back from its end).
  bool date = false;
  double suivant = 0;
  for (int i = 0; i < paquets_max; ++i) {
    auto r = decoder(bloc);
    if (!r.ok()) return r.erreur();
    if (*r == Lu::Fin) break;
    const std::size_t n = bloc.images();
    const double f = bloc.freq;
    if (date && std::isfinite(suivant)) bloc.temps = suivant;
    date = true;
    suivant = bloc.temps + n / f;
    const long long a_jeter = std::llround((cible - bloc.temps) * f);
    fin = bloc.temps + n / f;
    if (a_jeter >= static_cast<long long>(n)) continue;
    const std::size_t jetes = a_jeter > 0 ? static_cast<std::size_t>(a_jeter) : 0;
    for (auto& p : bloc.plans) p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(jetes));
    // Seconds of the whole frame reached, not a sum of fractions: a seek to 3.25 s
    // reports 3.25 s.
    bloc.temps = static_cast<double>(std::llround(bloc.temps * f) + static_cast<long long>(jetes)) / f;
    a.position = bloc.temps;
    a.atteinte = true;
    return a;
  }
  bloc.plans.clear();
  a.position = fin;
  return a;
}

}  // namespace

OuvertureLecteur ouvrir_librairie(ContexteOuverture& c) {
  formats_librairie();  // the library's log is silenced there
  auto ouvert = ouvrir_contexte(c.chemin, std::move(c.source), c.pour_infos);
  if (!ouvert.ok()) return non_pris_en_charge(ouvert.erreur().message);
  auto piste = std::make_unique<PisteFfmpeg>(std::string(c.chemin), std::move(*ouvert));
  PisteFfmpeg& p = *piste;
  return p.preparer(std::move(piste), c.pour_infos);
}

void prechauffer_decodage() {
  formats_librairie();
  std::vector<std::uint8_t> zeros(kSondeMin + AVPROBE_PADDING_SIZE, 0);
  AVProbeData pd{};
  pd.filename = "";
  pd.buf = zeros.data();
  pd.buf_size = kSondeMin;
  pd.mime_type = "";
  int score = 0;
  (void)av_probe_input_format3(&pd, 1, &score);
  for (const AVCodecID id : {AV_CODEC_ID_FLAC, AV_CODEC_ID_MP3, AV_CODEC_ID_AAC, AV_CODEC_ID_VORBIS, AV_CODEC_ID_OPUS,
                             AV_CODEC_ID_PCM_S16LE}) {
    const AVCodec* codec = avcodec_find_decoder(id);
    if (codec == nullptr) continue;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (c == nullptr) continue;
    c->sample_rate = 44100;
    av_channel_layout_default(&c->ch_layout, 2);
    (void)avcodec_open2(c, codec, nullptr);
    avcodec_free_context(&c);
  }
}

}  // namespace ulma
