/*
 * Opens an audio file through FFmpeg over a SourceOctets and delivers its first usable audio track
 * as planar float blocks, with seeks exact to the frame. ouvrir_piste gets the source,
 * ouvrir_audio turns away ASF, AVI and cut Matroska files, and OuvertureLibrairie probes and opens
 * the container before the decoder is made. From then on decoder feeds packets and convertir turns
 * each frame into floats, while aller_exact seeks early and trims the first block. Seeking and
 * decoding share the codec state, fin_lecture_ and prochain_temps_, which chercher resets
 * together.
 */
#include "formats/decodage.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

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

// FFmpeg's read callback. The end of the source must be reported as AVERROR_EOF, not as a count of
// 0, and a failed read becomes EIO so that it stays distinct from the end.
int lire_source(void* opaque, std::uint8_t* tampon, int n) {
  auto* s = static_cast<SourceOctets*>(opaque);
  auto r = s->lire(tampon, static_cast<std::size_t>(n));
  if (!r.ok()) return AVERROR(EIO);
  if (*r == 0) return AVERROR_EOF;
  return static_cast<int>(*r);
}

std::int64_t chercher_source(void* opaque, std::int64_t decalage, int origine) {
  auto* s = static_cast<SourceOctets*>(opaque);
  // AVSEEK_SIZE asks for the total length and must not move the position. AVSEEK_FORCE is only a
  // hint bit, stripped below so that the SEEK_* comparisons match.
  if (origine & AVSEEK_SIZE) {
    auto l = s->longueur();
    return l.ok() ? static_cast<std::int64_t>(*l) : -1;
  }
  const int o = origine & ~AVSEEK_FORCE;
  const Origine org = o == SEEK_SET ? Origine::Debut : o == SEEK_CUR ? Origine::Courant : Origine::Fin;
  auto r = s->aller(decalage, org);
  return r.ok() ? static_cast<std::int64_t>(*r) : -1;
}

bool format_admis(const char* nom) {
  // The whole name must match: "mov,mp4,m4a,3gp,3g2,mj2" is one entry, and "mp4" alone would be
  // refused.
  for (auto f : formats_librairie()) {
    if (f == nom) return true;
  }
  return false;
}

// The best library reader for the first bytes, grown as the library asks.
const AVInputFormat* sonder(AVIOContext* io, const std::string& chemin) {
  std::vector<std::uint8_t> tampon;
  const AVInputFormat* trouve = nullptr;
  // The window doubles from 2048 bytes to 1 MiB, so there are at most ten rounds, each reading
  // again from byte 0.
  for (int taille = kSondeMin;; taille = std::min(taille * 2, kSondeMax)) {
    // The zeroed padding is required by FFmpeg, whose probes may read a little past buf_size.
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
    // A weak score asks for more data. If the window can no longer grow, the last weak match is
    // still returned.
    if (trouve != nullptr && score > AVPROBE_SCORE_RETRY) break;
    if (n < taille || taille == kSondeMax) break;
  }
  // Rewinds so that avformat_open_input parses the container from its first byte.
  avio_seek(io, 0, SEEK_SET);
  return trouve;
}

bool commence_par(const std::uint8_t* p, const char* m, std::size_t n) { return std::memcmp(p, m, n) == 0; }

// The first 16 bytes of the file by path; false when it cannot be read whole.
bool seize_premiers(std::string_view chemin, std::uint8_t (&t)[16]) {
  const int fd = ::open(std::string(chemin).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = ::pread(fd, t, 16, 0);
  ::close(fd);
  return n == 16;
}

// Splits one frame into a vector per channel. Planar input has one plane per channel; interleaved
// input keeps them all in plane 0, where frame 3 of channel 1 in stereo is sample 3 * 2 + 1 = 7.
// extended_data is used because it also covers layouts with more channels than data can point to.
template <class T>
void vers_plans(const AVFrame* f, bool planaire, int canaux, int n, std::vector<std::vector<float>>& plans,
                float (*conv)(T)) {
  for (int c = 0; c < canaux; ++c) {
    auto& p = plans[static_cast<std::size_t>(c)];
    p.resize(static_cast<std::size_t>(n));
    if (planaire) {
      const T* s = reinterpret_cast<const T*>(f->extended_data[c]);
      for (int i = 0; i < n; ++i) p[static_cast<std::size_t>(i)] = conv(s[i]);
    } else {
      const T* s = reinterpret_cast<const T*>(f->extended_data[0]);
      for (int i = 0; i < n; ++i) p[static_cast<std::size_t>(i)] = conv(s[i * canaux + c]);
    }
  }
}

// A Matroska file whose SeekHead points past the end of the file (a download cut short).
// Reads the file by path in windows of 64 KiB; any doubt answers false.
class FenetreFichier {
 public:
  explicit FenetreFichier(int fd) : fd_(fd) {}
  // Makes the bytes [p, p + n) present, reading 64 KiB at p when they are not.
  bool assurer(std::uint64_t p, std::uint64_t n) {
    if (couvert(p, n)) return true;
    Morceau m{p, std::vector<std::uint8_t>(kFenetre)};
    const ssize_t r = ::pread(fd_, m.octets.data(), kFenetre, static_cast<off_t>(p));
    if (r <= 0) return false;
    m.octets.resize(static_cast<std::size_t>(r));
    morceaux_.push_back(std::move(m));
    return couvert(p, n);
  }
  bool couvert(std::uint64_t p, std::uint64_t n) const {
    // A single window must hold the whole range; two adjacent windows are not joined.
    for (const auto& m : morceaux_) {
      if (p >= m.debut && p + n <= m.debut + m.octets.size()) return true;
    }
    return false;
  }
  std::uint8_t operator[](std::uint64_t i) const {
    for (const auto& m : morceaux_) {
      if (i >= m.debut && i < m.debut + m.octets.size()) return m.octets[i - m.debut];
    }
    // A byte that was never loaded reads as 0, so callers check assurer or couvert first.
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
  if (!f.assurer(p, 1)) return false;
  const std::uint8_t premier = f[p];
  // A zero byte has no marker bit, and the loop below would never stop on it.
  if (premier == 0) return false;
  int longueur = 1;
  while (!(premier & (0x80 >> (longueur - 1)))) ++longueur;
  if (!f.couvert(p, static_cast<std::uint64_t>(longueur))) return false;
  // The position of the first set bit gives the length. 0x1A has it in fourth place, so the
  // identifier takes 4 bytes and keeps them all. As a size, 0x40 0x10 takes 2 bytes: the marker is
  // masked off, leaving 0 << 8 | 0x10 = 16.
  valeur = taille ? (premier & (0xFF >> longueur)) : premier;
  for (int i = 1; i < longueur; ++i) valeur = valeur << 8 | f[p + static_cast<std::uint64_t>(i)];
  p += static_cast<std::uint64_t>(longueur);
  return true;
}

// Skips the EBML header, enters the Segment and looks through at most 16 children for the
// SeekHead. The answer is true only if one of its entries points beyond the file; a parse failure,
// or a Cluster met first, gives false.
bool matroska_tronque(std::string_view chemin) {
  const int fd = ::open(std::string(chemin).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const std::uint64_t taille = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  FenetreFichier f(fd);
  bool verdict = false;
  // The walk runs inside a lambda so that each early return still reaches the close of the
  // descriptor.
  [&] {
    if (!f.assurer(0, 4) || f[0] != 0x1A || f[1] != 0x45 || f[2] != 0xDF || f[3] != 0xA3) return;
    std::uint64_t p = 0, id = 0, n = 0;
    if (!lire_ebml(f, p, id, false) || !lire_ebml(f, p, n, true)) return;
    p += n;
    if (!lire_ebml(f, p, id, false) || id != 0x18538067 || !lire_ebml(f, p, n, true)) return;
    // Seek positions are counted from the first byte of the Segment's data, not from the start of
    // the file.
    const std::uint64_t s = p;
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
              // Up to 8 bytes fit the 64-bit position; a longer value is skipped.
              if (id_e == 0x53AC && n_e <= 8) {
                std::uint64_t position = 0;
                if (f.couvert(p, n_e)) {
                  for (std::uint64_t i = 0; i < n_e; ++i) position = position << 8 | f[p + i];
                }
                // The target needs room for at least four bytes. With s = 48, position = 1000 and
                // a file of 1040 bytes, 48 + 1000 + 4 = 1052 lies past the end, so the file counts
                // as cut.
                if (s + position + 4 > taille) {
                  verdict = true;
                  return;
                }
              }
              p += n_e;
            }
          }
          // Jumps to the declared end of the entry, whether or not its content was examined.
          p = fin_seek;
        }
        return;
      }
      p += n;
      if (p >= taille) return;
      if (!f.assurer(p, 1)) return;
    }
  }();
  ::close(fd);
  return verdict;
}

}  // namespace

struct OuvertureLibrairie {
  // `tous`: any reader of the library, not only those of `formats_librairie`.
  static Resultat<AudioOuvert> ouvrir(std::string_view chemin, std::unique_ptr<SourceOctets> source, bool tous) {
    AudioOuvert a;
    a.source_ = std::move(source);
    auto* tampon = static_cast<std::uint8_t*>(av_malloc(kTailleTampon));
    if (tampon == nullptr) return erreur("mémoire");
    // The I/O context keeps the raw pointer to the source. Moving source_ into another AudioOuvert
    // leaves the pointed-to object in place, so the callbacks stay valid as long as that owner
    // lives.
    a.io_ = avio_alloc_context(tampon, kTailleTampon, 0, a.source_.get(), lire_source, nullptr, chercher_source);
    if (a.io_ == nullptr) {
      // The buffer passes to the I/O context only if the allocation succeeds; until then it has to
      // be freed here.
      av_free(tampon);
      return erreur("mémoire");
    }
    const std::string c(chemin);
    const AVInputFormat* format = sonder(a.io_, c);
    if (format == nullptr || !(tous || format_admis(format->name))) return erreur("format inconnu");
    AVFormatContext* ctx = avformat_alloc_context();
    if (ctx == nullptr) return erreur("mémoire");
    ctx->pb = a.io_;
    // With this flag avformat_close_input leaves pb alone, and the AudioOuvert destructor releases
    // it.
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure avformat_open_input frees the context itself. contexte_ is therefore set only
    // after success, which avoids a second release.
    if (const int r = avformat_open_input(&ctx, c.c_str(), format, nullptr); r < 0) return erreur(texte_ffmpeg(r));
    a.contexte_ = ctx;
    avformat_find_stream_info(ctx, nullptr);  // a failure leaves the header's values
    return a;
  }
};

AudioOuvert::AudioOuvert(AudioOuvert&& o) noexcept { *this = std::move(o); }

AudioOuvert& AudioOuvert::operator=(AudioOuvert&& o) noexcept {
  if (this != &o) {
    this->~AudioOuvert();
    contexte_ = std::exchange(o.contexte_, nullptr);
    io_ = std::exchange(o.io_, nullptr);
    source_ = std::move(o.source_);
  }
  return *this;
}

AudioOuvert::~AudioOuvert() {
  // The order matters: the container is closed while its I/O still exists, then the I/O goes, and
  // the source it reads from goes last. The buffer is freed through io_->buffer because FFmpeg may
  // have replaced the one first allocated.
  if (contexte_ != nullptr) avformat_close_input(&contexte_);
  if (io_ != nullptr) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  source_.reset();
}

std::span<const std::string_view> formats_librairie() {
  // A static initialiser runs once even when threads race to it. The log level it sets is global
  // to the process.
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

Resultat<AudioOuvert> ouvrir_audio(std::string_view chemin, std::string_view, std::unique_ptr<SourceOctets> source,
                                   EchecOuverture* echec) {
  auto refus = [&](std::string texte) -> Resultat<AudioOuvert> {
    // The false flag marks the text as internal, so ouvrir_piste shows its own general message
    // instead.
    if (echec != nullptr) *echec = {false, texte};
    return erreur(std::move(texte));
  };
  // Tracker modules and our own registry readers come first; those of this build are
  // listed in `formats_librairie` only. ASF and AVI are the system decoder's.
  std::uint8_t t[16];
  // A file that cannot give 16 bytes skips this test and goes on to the probe.
  if (seize_premiers(chemin, t)) {
    static constexpr std::uint8_t kAsf[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    // RIFF alone is not enough, since WAVE files start with it too; the form type at byte 8
    // separates them.
    if (std::memcmp(t, kAsf, 16) == 0 || (commence_par(t, "RIFF", 4) && commence_par(t + 8, "AVI ", 4))) {
      return refus("ASF ou AVI : décodeur de Windows");
    }
  }
  // This check and the one above read the file through their own descriptors, so `source` has not
  // moved when it is handed over.
  if (matroska_tronque(chemin)) return refus("Matroska coupé : ce fichier n'est pas pour le décodeur de la bibliothèque");
  auto r = OuvertureLibrairie::ouvrir(chemin, std::move(source), false);
  if (!r.ok()) return refus(r.erreur().message);
  return r;
}

// Admits any reader of the library and skips the ASF, AVI and cut Matroska refusals of
// ouvrir_audio.
Resultat<AudioOuvert> ouvrir_conteneur(const std::string& chemin) {
  formats_librairie();  // the library's log is silenced there
  auto source = ouvrir_fichier(chemin);
  if (!source.ok()) return source.erreur();
  return OuvertureLibrairie::ouvrir(chemin, std::move(*source), true);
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
    // A rate and a layout are set because some decoders, PCM among them, refuse to open without
    // channels. Failures are ignored: this only warms things up.
    c->sample_rate = 44100;
    av_channel_layout_default(&c->ch_layout, 2);
    (void)avcodec_open2(c, codec, nullptr);
    avcodec_free_context(&c);
  }
}

std::string nom_fichier(std::string_view chemin) {
  // Without a slash the whole path is the name; a path ending in a slash gives an empty one.
  const auto barre = chemin.rfind('/');
  return std::string(barre == std::string_view::npos ? chemin : chemin.substr(barre + 1));
}

PisteAudio::~PisteAudio() {
  if (codec_ != nullptr) avcodec_free_context(&codec_);
  if (paquet_ != nullptr) av_packet_free(&paquet_);
  if (image_ != nullptr) av_frame_free(&image_);
}

std::string PisteAudio::codec() const {
  return codec_ != nullptr && codec_->codec != nullptr ? codec_->codec->name : "";
}

Resultat<std::unique_ptr<PisteAudio>> ouvrir_piste(const std::string& chemin) {
  const std::string nom = nom_fichier(chemin);
  auto source = ouvrir_fichier(chemin);
  if (!source.ok()) return erreur("Impossible d'ouvrir « " + nom + " » : " + source.erreur().message);
  // The extension is a view into `nom`, which must outlive it. "a.tar.gz" gives "gz", while ".mp3"
  // gives nothing because a leading dot does not start an extension.
  const std::string_view ext = [&] {
    const auto point = nom.rfind('.');
    return point == std::string::npos || point == 0 ? std::string_view{} : std::string_view(nom).substr(point + 1);
  }();
  EchecOuverture echec;
  auto ouvert = ouvrir_audio(chemin, ext, std::move(*source), &echec);
  if (!ouvert.ok()) {
    if (echec.message_utilisateur) return erreur(echec.texte);
    return erreur("Format non pris en charge : « " + nom + " »");
  }
  std::unique_ptr<PisteAudio> p(new PisteAudio());
  p->chemin_ = chemin;
  p->ouvert_ = std::move(*ouvert);
  AVFormatContext* ctx = p->ouvert_.contexte();
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVCodecParameters* cp = ctx->streams[i]->codecpar;
    // Takes the first audio stream with a known codec and a positive rate; pictures and other
    // streams are passed over.
    if (cp->codec_type == AVMEDIA_TYPE_AUDIO && cp->codec_id != AV_CODEC_ID_NONE && cp->sample_rate > 0) {
      p->indice_ = static_cast<int>(i);
      break;
    }
  }
  if (p->indice_ < 0) return erreur("Aucune piste audio lisible dans « " + nom + " »");
  AVStream* flux = ctx->streams[p->indice_];
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    // Lets the container reader drop the packets of the other streams early; decoder still checks
    // the index of those that come through.
    if (static_cast<int>(i) != p->indice_) ctx->streams[i]->discard = AVDISCARD_ALL;
  }
  const AVCodec* codec = avcodec_find_decoder(flux->codecpar->codec_id);
  if (codec == nullptr) return erreur("Codec non pris en charge : « " + nom + " »");
  // From here on an early return is enough for cleanup: the destructor of `p` frees whichever of
  // the codec, packet and frame exist.
  p->codec_ = avcodec_alloc_context3(codec);
  if (p->codec_ == nullptr || avcodec_parameters_to_context(p->codec_, flux->codecpar) < 0) {
    return erreur("Codec non pris en charge : « " + nom + " »");
  }
  p->codec_->pkt_timebase = flux->time_base;
  if (avcodec_open2(p->codec_, codec, nullptr) < 0) return erreur("Codec non pris en charge : « " + nom + " »");
  p->paquet_ = av_packet_alloc();
  p->image_ = av_frame_alloc();
  if (p->paquet_ == nullptr || p->image_ == nullptr) return erreur("Codec non pris en charge : « " + nom + " »");

  p->freq_ = static_cast<std::uint32_t>(flux->codecpar->sample_rate);
  p->canaux_ = static_cast<std::uint32_t>(std::max(flux->codecpar->ch_layout.nb_channels, 0));
  // Seconds per timestamp tick. Without a valid time base, one tick is taken as one frame.
  p->tic_ = flux->time_base.num > 0 && flux->time_base.den > 0 ? av_q2d(flux->time_base) : 1.0 / p->freq_;
  // Subtracted from each timestamp, so that a stream starting at a nonzero tick still begins at 0
  // s.
  p->origine_ = flux->start_time != AV_NOPTS_VALUE ? flux->start_time : 0;
  // The stream's own duration comes first, in ticks: 441000 ticks of 1/44100 s make 10 s. The
  // container's is the fallback, in AV_TIME_BASE units.
  if (flux->duration != AV_NOPTS_VALUE && flux->duration > 0) {
    p->duree_ = static_cast<double>(flux->duration) * p->tic_;
  } else if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) {
    p->duree_ = static_cast<double>(ctx->duration) / AV_TIME_BASE;
  }
  // ISO media gives the exact playing length in its edit list: the end padding is cut.
  p->couper_fin_ = std::string_view(ctx->iformat->name) == "mov,mp4,m4a,3gp,3g2,mj2";
  if (p->duree_ > 0) p->images_ = static_cast<std::uint64_t>(std::llround(p->duree_ * p->freq_));
  return p;
}

// Fills the block from image_ and dates it. False means there is nothing to play in this frame,
// and decoder moves on to the next one.
bool PisteAudio::convertir(BlocAudio& bloc) {
  const AVFrame* f = image_;
  const int n = f->nb_samples;
  const int canaux = f->ch_layout.nb_channels;
  if (n <= 0 || canaux <= 0) return false;
  bloc.plans.resize(static_cast<std::size_t>(canaux));
  const auto format = static_cast<AVSampleFormat>(f->format);
  const bool planaire = av_sample_fmt_is_planar(format) != 0;
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      // Unsigned samples are centred on 128: 0 becomes -1, 128 becomes 0 and 255 about 0.992.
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
  // The frame's rate wins over the header's, so block times and trimming follow what was really
  // decoded.
  bloc.freq = static_cast<std::uint32_t>(f->sample_rate > 0 ? f->sample_rate : static_cast<int>(freq_));
  bloc.canaux = static_cast<std::uint32_t>(canaux);
  // Without a native layout the mask is the lowest `canaux` bits, 0b11 for two channels. A count
  // of 64 or more is set apart because shifting a 64-bit value by 64 is undefined.
  bloc.masque = f->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? f->ch_layout.u.mask
                                                             : (canaux >= 64 ? ~0ull : (1ull << canaux) - 1);
  const std::int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
  // A frame without a timestamp continues from the end of the previous one, or from the seek
  // target right after a seek.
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

Resultat<PisteAudio::Lu> PisteAudio::decoder(BlocAudio& bloc) {
  AVFormatContext* ctx = ouvert_.contexte();
  // Local to the call, which ends at the first usable block, so refusals do not add up across
  // blocks.
  int refus = 0;
  for (;;) {
    // The decoder is emptied before it is fed, since one packet may yield several frames. EAGAIN
    // is its request for another packet.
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
      // A null packet starts the drain: frames still held in the decoder come out in later rounds,
      // until it answers AVERROR_EOF.
      avcodec_send_packet(codec_, nullptr);
      if (lu != AVERROR_EOF && !avio_feof(ctx->pb)) {
        return erreur("Lecture interrompue dans « " + nom_fichier(chemin_) + " » : " + texte_ffmpeg(lu));
      }
      continue;
    }
    if (paquet_->stream_index != indice_) {
      av_packet_unref(paquet_);
      continue;
    }
    const int e = avcodec_send_packet(codec_, paquet_);
    av_packet_unref(paquet_);
    // Damaged packets (AVERROR_INVALIDDATA) and EIO are skipped without counting towards
    // kRefusMax.
    if (e < 0 && e != AVERROR(EAGAIN) && e != AVERROR_INVALIDDATA && e != AVERROR(EIO)) {
      if (++refus > kRefusMax) return erreur("Décodage impossible : " + texte_ffmpeg(e));
    }
  }
}

Resultat<void> PisteAudio::chercher(double secondes, bool& hors_limites) {
  hors_limites = false;
  AVFormatContext* ctx = ouvert_.contexte();
  // Answers success with the flag set, and leaves the reader and the decoder where they were.
  if (duree_ > 0 && secondes >= duree_) {
    hors_limites = true;
    return {};
  }
  const double ticks = std::floor(std::max(secondes, 0.0) / tic_);
  // The cap keeps the conversion within a 64-bit integer for huge targets. At 1/44100 s per tick,
  // 2.5 s becomes 110250 ticks after the origin.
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
  // Drops frames from before the jump and ends any drain, so the decoder accepts packets again.
  // fin_lecture_ must be cleared with it, or decoder would report the end at its first EAGAIN.
  avcodec_flush_buffers(codec_);
  fin_lecture_ = false;
  prochain_temps_ = secondes;
  return {};
}

Resultat<PisteAudio::Arrivee> PisteAudio::aller_exact(double cible, BlocAudio& bloc, int paquets_max) {
  Arrivee a;
  // NaN, infinite and negative targets all become the start of the track.
  cible = std::isfinite(cible) && cible > 0 ? cible : 0.0;
  const AVCodecID id = codec_->codec_id;
  const bool sans_reprise = (id == AV_CODEC_ID_ADPCM_MS || id == AV_CODEC_ID_ADPCM_IMA_WAV) &&
                            (codec_->frame_size <= 0 || codec_->frame_size > 1);
  bool hors = false;
  // Starts 0.2 s early so the decoder has settled by the time it reaches the target. The ADPCM
  // tracks picked out above are decoded from time 0 instead.
  if (auto r = chercher(sans_reprise ? 0.0 : std::max(cible - 0.2, 0.0), hors); !r.ok()) return r.erreur();
  if (hors || (duree_ > 0 && cible >= duree_)) {
    a.hors_limites = true;
    a.position = duree_ > 0 ? duree_ : cible;
    bloc.plans.clear();
    return a;
  }
  double fin = cible;
  // The bound counts decoder calls that return a block; one call may read several packets.
  for (int i = 0; i < paquets_max; ++i) {
    auto r = decoder(bloc);
    if (!r.ok()) return r.erreur();
    if (*r == Lu::Fin) break;
    const std::size_t n = bloc.images();
    const double f = bloc.freq;
    // For a target of 1 s and a block of 1024 frames starting at 0.99 s at 48000 Hz, 480 frames
    // are dropped and 544 stay. A block wholly before the target is skipped; one that starts after
    // it gives a negative count and is kept whole.
    const long long a_jeter = std::llround((cible - bloc.temps) * f);
    fin = bloc.temps + n / f;
    if (a_jeter >= static_cast<long long>(n)) continue;
    const std::size_t jetes = a_jeter > 0 ? static_cast<std::size_t>(a_jeter) : 0;
    for (auto& p : bloc.plans) p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(jetes));
    bloc.temps += jetes / f;
    a.position = bloc.temps;
    a.atteinte = true;
    return a;
  }
  // The track ended or the bound was hit first: atteinte stays false, the block is emptied and
  // position tells where decoding stopped.
  bloc.plans.clear();
  a.position = fin;
  return a;
}

}  // namespace ulma
