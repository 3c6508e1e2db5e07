extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cmath>
#include <limits>

#include "formats/decodage.h"
#include "metadonnees/technique.h"

namespace ulma {

namespace {

void copier_etiquettes(const AVDictionary* d, std::vector<std::pair<std::string, std::string>>& v) {
  // The entry found is passed back as `e`, so each call resumes after it; null starts the walk.
  // Repeated keys are kept as separate pairs.
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(d, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) v.emplace_back(e->key, e->value);
}

template <class T>
std::optional<T> si_positif(std::int64_t v) {
  // Out of range means no value rather than a wrapped one: 256 channels in 8 bits would otherwise
  // read as 0.
  if (v <= 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max()) return std::nullopt;
  return static_cast<T>(v);
}

}  // namespace

std::optional<TechniqueLue> lire_technique(const std::string& chemin) {
  auto ouvert = ouvrir_conteneur(chemin);
  if (!ouvert.ok()) return std::nullopt;
  AVFormatContext* ctx = ouvert->contexte();
  const int i = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (i < 0) return std::nullopt;
  const AVStream* st = ctx->streams[i];
  const AVCodecParameters* p = st->codecpar;
  if (p->codec_id == AV_CODEC_ID_NONE) return std::nullopt;

  TechniqueLue t;
  // The container's duration counts in `AV_TIME_BASE` units, the stream's in its own `time_base`,
  // hence the two conversions.
  if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) {
    t.duree = static_cast<double>(ctx->duration) / AV_TIME_BASE;
  } else if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    t.duree = static_cast<double>(st->duration) * av_q2d(st->time_base);
  }
  // A time base with a zero denominator gives an infinite duration, dropped here.
  if (t.duree && !(std::isfinite(*t.duree) && *t.duree > 0)) t.duree.reset();
  t.frequence = si_positif<std::uint32_t>(p->sample_rate);
  t.canaux = si_positif<std::uint8_t>(p->ch_layout.nb_channels);
  // The raw depth comes first because 24-bit sound may be stored in 32-bit samples. Otherwise the
  // codec's fixed sample size serves, and 0 becomes no value.
  if (p->bits_per_raw_sample > 0) {
    t.resolution = si_positif<std::uint8_t>(p->bits_per_raw_sample);
  } else {
    t.resolution = si_positif<std::uint8_t>(av_get_bits_per_sample(p->codec_id));
  }
  const std::int64_t debit = p->bit_rate > 0 ? p->bit_rate : ctx->bit_rate;
  // Rounds to the nearest kbit/s: 127,600 gives 128. Below 500 bit/s the result is 0, hence no
  // value.
  if (debit > 0) t.debit = si_positif<std::uint32_t>((debit + 500) / 1000);
  copier_etiquettes(ctx->metadata, t.etiquettes);
  copier_etiquettes(st->metadata, t.etiquettes);
  return t;
}

}  // namespace ulma
