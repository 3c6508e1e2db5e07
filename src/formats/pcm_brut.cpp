// Our own readers of uncompressed sound: Sun/NeXT AU, Creative Voice File (VOC), Sony
// Wave64, RF64 and BW64. Each header is parsed into one description (data segments in
// playing order, sample coding, rate, channels) and read by one source that converts
// the bytes to float. A refusal is the "not supported" kind: the fall-back decoders are
// tried, and the text travels with it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "formats/lecteur.h"
#include "formats/octets.h"
#include "formats/parcours_blocs.h"
#include "formats/pcm_brut.h"

namespace ulma {

namespace {

// Limits: the highest sample rate accepted, the most frames one read returns, and the largest fmt
// chunk loaded, which bounds an allocation sized by the file.
constexpr std::uint32_t kFreqMax = 1536000;
constexpr std::size_t kImagesPaquet = 4096;
constexpr std::size_t kFmtMax = 4096;

// Bytes one sample takes in the file. Multiplied by the channel count it gives the frame size that
// the segment arithmetic divides by, so it must not be 0.
std::size_t octets_codage(Codage c) {
  switch (c) {
    case Codage::U8:
    case Codage::S8:
    case Codage::Alaw:
    case Codage::Ulaw:
      return 1;
    case Codage::S16le:
    case Codage::S16be:
      return 2;
    case Codage::S24le:
    case Codage::S24be:
      return 3;
    case Codage::S32le:
    case Codage::S32be:
    case Codage::F32le:
    case Codage::F32be:
      return 4;
    case Codage::F64le:
    case Codage::F64be:
      return 8;
  }
  return 1;
}

const char* nom_codage(Codage c) {
  switch (c) {
    case Codage::U8: return "pcm_u8";
    case Codage::S8: return "pcm_s8";
    case Codage::S16le: return "pcm_s16le";
    case Codage::S16be: return "pcm_s16be";
    case Codage::S24le: return "pcm_s24le";
    case Codage::S24be: return "pcm_s24be";
    case Codage::S32le: return "pcm_s32le";
    case Codage::S32be: return "pcm_s32be";
    case Codage::F32le: return "pcm_f32le";
    case Codage::F32be: return "pcm_f32be";
    case Codage::F64le: return "pcm_f64le";
    case Codage::F64be: return "pcm_f64be";
    case Codage::Alaw: return "pcm_alaw";
    case Codage::Ulaw: return "pcm_mulaw";
  }
  return "";
}

// G.711 expansions to 16-bit linear values.
std::int16_t alaw_lineaire(std::uint8_t a) {
  // The XOR undoes the inversion of alternate bits. What remains is a sign bit (set for positive),
  // 3 segment bits and 4 step bits: 0xD5 becomes 0x80 and gives 8, 0x55 becomes 0 and gives -8,
  // and 0xAA gives the maximum, 504 << 6 = 32256.
  a ^= 0x55;
  int t = (a & 0x0F) << 4;
  const int seg = (a & 0x70) >> 4;
  if (seg == 0) t += 8;
  else t = (t + 0x108) << (seg - 1);
  return static_cast<std::int16_t>((a & 0x80) ? t : -t);
}

std::int16_t ulaw_lineaire(std::uint8_t u) {
  // The byte is stored inverted. The bias 0x84 (132) is added before the segment shift and taken
  // off after it: 0xFF inverts to 0 and gives 132 - 132 = 0, while 0x00 inverts to 0xFF and gives
  // 132 - (252 << 7) = -32124.
  u = static_cast<std::uint8_t>(~u);
  int t = ((u & 0x0F) << 3) + 0x84;
  t <<= (u & 0x70) >> 4;
  return static_cast<std::int16_t>((u & 0x80) ? 0x84 - t : t - 0x84);
}

// Integers are divided by half their range, so they span -1.0 to 1.0 or just below it. Float
// samples pass through as stored, without clamping, and may exceed that range.
float echantillon(Codage c, const std::uint8_t* p) {
  switch (c) {
    case Codage::U8: return (static_cast<int>(p[0]) - 128) / 128.0f;
    case Codage::S8: return static_cast<std::int8_t>(p[0]) / 128.0f;
    case Codage::S16le: return static_cast<std::int16_t>(le16(p)) / 32768.0f;
    case Codage::S16be: return static_cast<std::int16_t>(be16(p)) / 32768.0f;
    // The 24 bits are moved to the top of a 32-bit word so that their sign bit becomes the word's:
    // 0x800000 turns into -2147483648, that is -1.0.
    case Codage::S24le: return static_cast<float>(static_cast<std::int32_t>(le24(p) << 8) / 2147483648.0);
    case Codage::S24be: {
      const std::uint32_t v = static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8;
      return static_cast<float>(static_cast<std::int32_t>(v) / 2147483648.0);
    }
    case Codage::S32le: return static_cast<float>(static_cast<std::int32_t>(le32(p)) / 2147483648.0);
    case Codage::S32be: return static_cast<float>(static_cast<std::int32_t>(be32(p)) / 2147483648.0);
    case Codage::F32le: return std::bit_cast<float>(le32(p));
    case Codage::F32be: return std::bit_cast<float>(be32(p));
    case Codage::F64le: return static_cast<float>(std::bit_cast<double>(le64(p)));
    case Codage::F64be: return static_cast<float>(std::bit_cast<double>(be64(p)));
    case Codage::Alaw: return alaw_lineaire(p[0]) / 32768.0f;
    case Codage::Ulaw: return ulaw_lineaire(p[0]) / 32768.0f;
  }
  return 0;
}

// The frames of the segments, read packet by packet; a packet never spans two segments.
class SourcePcmBrut final : public SourcePcm {
 public:
  SourcePcmBrut(std::unique_ptr<SourceOctets> octets, std::vector<Segment> segments, Codage codage, std::size_t canaux,
                std::uint64_t total)
      : octets_(std::move(octets)), segments_(std::move(segments)), codage_(codage), canaux_(canaux),
        taille_image_(octets_codage(codage) * canaux), total_(total) {}

  // Appends up to `n` frames to the first `canaux_` planes, which the caller must supply. A short
  // count is normal at the packet limit or at the end of a segment; only 0 means the end.
  Resultat<std::size_t> lire(std::vector<std::vector<float>>& plans, std::size_t n) override {
    // The segment holding the position.
    std::uint64_t avant = 0;
    std::size_t s = 0;
    // With segments of 100 and 50 frames and position 120, the loop stops at the second segment
    // with `avant` at 100, so `dans` is 20 and 30 frames remain. A position on a boundary belongs
    // to the later segment.
    while (s < segments_.size() && avant + segments_[s].longueur / taille_image_ <= position_) {
      avant += segments_[s].longueur / taille_image_;
      ++s;
    }
    if (s == segments_.size() || position_ >= total_) return std::size_t{0};
    const std::uint64_t dans = position_ - avant;
    const std::uint64_t reste = segments_[s].longueur / taille_image_ - dans;
    const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>({n, kImagesPaquet, reste}));
    tampon_.resize(k * taille_image_);
    auto r = lire_directement(*octets_, segments_[s].debut + dans * taille_image_, tampon_.data(), tampon_.size());
    if (!r.ok()) return r.erreur();
    // A file shorter than its header says ends here, with the whole frames it still holds.
    const std::size_t images = *r / taille_image_;
    // The lowered total stays, so the next read returns 0 and later seeks stop at the real end.
    if (images < k) total_ = position_ + images;
    const std::size_t o = octets_codage(codage_);
    for (std::size_t c = 0; c < canaux_; ++c) {
      auto& p = plans[c];
      const std::size_t base = p.size();
      p.resize(base + images);
      // De-interleaving: channel `c` starts `c` samples into the first frame and steps by a whole
      // frame. In 16-bit stereo, channel 1 starts at byte 2 and steps by 4.
      const std::uint8_t* q = tampon_.data() + c * o;
      for (std::size_t i = 0; i < images; ++i, q += taille_image_) p[base + i] = echantillon(codage_, q);
    }
    position_ += images;
    return images;
  }

  // Only records the clamped frame position; the file is not touched, since `lire` works out the
  // byte offset and seeks at each packet.
  Resultat<std::uint64_t> aller(std::uint64_t image) override {
    position_ = std::min(image, total_);
    return position_;
  }

 private:
  std::unique_ptr<SourceOctets> octets_;
  // In playing order, each a whole number of frames, as `pcm_brut_format` trims them.
  std::vector<Segment> segments_;
  Codage codage_;
  std::size_t canaux_;
  std::size_t taille_image_;
  std::uint64_t total_;
  std::uint64_t position_ = 0;
  std::vector<std::uint8_t> tampon_;
};

EchecOuverture refus_brut(std::string texte) { return {GenreEchec::NonPrisEnCharge, std::move(texte)}; }

}  // namespace

// The common last step of the openers here: checks the description, trims the segments to the
// file, fills in the track's properties and builds the source. The byte source leaves the context
// only at the end, after the refusals made here, so these leave the context still holding it.
// Segments that all turn out empty give a track of 0 frames, not a refusal.
OuvertureLecteur pcm_brut_format(ContexteOuverture& c, DescriptionPcm d) {
  // The channel count is the number of bits in the mask, so a description must carry one bit per
  // channel.
  const std::uint32_t canaux = static_cast<std::uint32_t>(std::popcount(d.masque));
  if (d.freq == 0 || d.freq > kFreqMax || d.masque == 0) return refus_brut("pcm brut : en-tête incohérent");
  const std::size_t taille_image = octets_codage(d.codage) * canaux;
  // A declared length is bounded by the bytes the file holds from the segment's start.
  LecteurOctets l(*c.source);
  auto longueur = l.longueur();
  if (!longueur.ok()) return refus_brut(longueur.erreur().message);
  std::vector<Segment> gardes;
  std::uint64_t total = 0;
  for (const Segment& s : d.segments) {
    // In a 1000-byte file, a segment at 44 that declares 2000 bytes keeps 956, or 239 frames of 4
    // bytes. A start at or past the end gives 0 instead of wrapping.
    const std::uint64_t present = s.debut < *longueur ? std::min(s.longueur, *longueur - s.debut) : 0;
    const std::uint64_t images = present / taille_image;
    if (images == 0) continue;
    // Trimmed to whole frames: the source maps positions to bytes by dividing segment lengths by
    // the frame size, and a partial frame must not shift that count.
    gardes.push_back({s.debut, images * taille_image});
    total += images;
  }
  DescriptionRendu r;
  r.freq = d.freq;
  r.canaux = canaux;
  r.masque = d.masque;
  r.total = total;
  r.codec = nom_codage(d.codage);
  r.images_bloc = kImagesPaquet;
  r.infos.images = total;
  r.infos.octets_audio = total * taille_image;
  r.infos.conteneur = std::move(d.conteneur);
  r.infos.codec = r.codec;
  r.infos.duree = static_cast<double>(total) / d.freq;
  // A-law and µ-law store 8 bits a sample, as the decoding library reports them.
  if (d.bits == 0 && (d.codage == Codage::Alaw || d.codage == Codage::Ulaw)) d.bits = 8;
  // The field holds 8 bits, hence the cap; a depth of 0 means unstated and leaves it untouched.
  if (d.bits > 0) r.infos.bits = static_cast<std::uint8_t>(std::min<std::uint32_t>(d.bits, 255));
  r.infos.frequence = r.infos.frequence_rendu = d.freq;
  r.infos.canaux = static_cast<std::uint16_t>(canaux);
  if (r.infos.duree > 0) {
    // In kbit/s, from the format and not from the file size: 44100 Hz at 4 bytes a frame gives
    // 1411.2, rounded to 1411.
    r.infos.debit = static_cast<std::uint32_t>(std::llround(static_cast<double>(d.freq) * taille_image * 8 / 1000.0));
  }
  auto source = std::make_unique<SourcePcmBrut>(std::move(c.source), std::move(gardes), d.codage, canaux, total);
  return piste_rendu(std::string(c.chemin), std::move(r), std::move(source));
}

// Parses the body of a WAVE fmt chunk, shared by Wave64 and RF64/BW64. The coding is chosen from
// the format tag and the bytes each sample occupies; the bits field only sets the reported depth.
Resultat<FormatFmt> fmt_lire(std::span<const std::uint8_t> f) {
  if (f.size() < 16) return erreur("fmt trop court");
  std::uint16_t etiquette = le16(f.data());
  const std::uint16_t canaux = le16(f.data() + 2);
  const std::uint32_t freq = le32(f.data() + 4);
  const std::uint16_t alignement = le16(f.data() + 12);
  const std::uint16_t bits = le16(f.data() + 14);
  FormatFmt r;
  r.masque = masque_par_nombre(canaux);
  if (r.masque == 0) return erreur("pcm brut : nombre de canaux");
  // In the extensible form the real tag is the first two bytes of the sub-format at 24. Below 40
  // bytes the tag stays 0xFFFE and is refused further down. The file's speaker mask replaces the
  // default only when it has one bit per channel and none from bit 26 up; a stereo mask of 0 keeps
  // the default.
  if (f.size() >= 40 && etiquette == 0xFFFE) {
    const std::uint32_t m = le32(f.data() + 20);
    if (m < 0x04000000 && std::popcount(m) == canaux) r.masque = m;
    etiquette = le16(f.data() + 24);
  }
  if (alignement == 0 || alignement % canaux != 0) return erreur("fmt incohérent");
  // Bytes per sample as stored: an alignment of 6 over 2 channels gives 3, read as S24le even if
  // the bits field says 20, which is then reported as the depth.
  const std::uint32_t o = alignement / canaux;
  r.freq = freq;
  // Keeps the reported depth between 1 and what the stored sample can hold.
  auto borne = [&](std::uint32_t max) { return std::clamp<std::uint32_t>(bits, 1, max); };
  if (etiquette == 1 && o == 1) r.codage = Codage::U8, r.bits = borne(8);
  else if (etiquette == 1 && o == 2) r.codage = Codage::S16le, r.bits = borne(16);
  else if (etiquette == 1 && o == 3) r.codage = Codage::S24le, r.bits = borne(24);
  else if (etiquette == 1 && o == 4) r.codage = Codage::S32le, r.bits = borne(32);
  else if (etiquette == 3 && o == 4) r.codage = Codage::F32le;
  else if (etiquette == 3 && o == 8) r.codage = Codage::F64le;
  else if (etiquette == 6 && o == 1) r.codage = Codage::Alaw;
  else if (etiquette == 7 && o == 1) r.codage = Codage::Ulaw;
  else return erreur("codage non pris en charge dans ce conteneur");
  return r;
}

// The AU header is 24 big-endian bytes: magic, data offset, data size, coding, rate and channels.
// The sound is one segment from the data offset on.
OuvertureLecteur au_ouvrir(ContexteOuverture& c) {
  LecteurOctets l(*c.source);
  std::uint8_t t[24];
  auto lu = l.lire_exact(0, t, 24);
  if (!lu.ok()) return refus_brut(lu.erreur().message);
  if (!*lu || std::memcmp(t, ".snd", 4) != 0) return refus_brut("AU abîmé");
  const std::uint32_t decalage = be32(t + 4), taille = be32(t + 8), codage = be32(t + 12);
  DescriptionPcm d;
  d.conteneur = "AU";
  d.freq = be32(t + 16);
  switch (codage) {
    case 1: d.codage = Codage::Ulaw; break;
    case 2: d.codage = Codage::S8, d.bits = 8; break;
    case 3: d.codage = Codage::S16be, d.bits = 16; break;
    case 4: d.codage = Codage::S24be, d.bits = 24; break;
    case 5: d.codage = Codage::S32be, d.bits = 32; break;
    case 6: d.codage = Codage::F32be; break;
    case 7: d.codage = Codage::F64be; break;
    case 27: d.codage = Codage::Alaw; break;
    default: return refus_brut("AU : codage non pris en charge");
  }
  // Data starting before byte 24 would overlap the header fields just read.
  if (decalage < 24) return refus_brut("AU abîmé");
  auto longueur = l.longueur();
  if (!longueur.ok()) return refus_brut(longueur.erreur().message);
  // The test stops the subtraction from wrapping when the offset lies past the end of the file;
  // the segment is then empty.
  std::uint64_t n = *longueur > decalage ? *longueur - decalage : 0;
  // 0xFFFFFFFF: the size was not known when the file was written; the data runs to the end.
  if (taille != 0xFFFFFFFFu) n = std::min<std::uint64_t>(n, taille);
  d.masque = masque_par_nombre(be32(t + 20));
  if (d.masque == 0) return refus_brut("pcm brut : nombre de canaux");
  d.segments.push_back({decalage, n});
  return pcm_brut_format(c, std::move(d));
}

// Walks the blocks from the offset stored at byte 20 and adds one segment for each sound block. A
// terminator, a cut block or a change of format ends the walk and keeps the segments gathered so
// far; read errors and codings that cannot be read refuse the file.
OuvertureLecteur voc_ouvrir(ContexteOuverture& c) {
  LecteurOctets l(*c.source);
  std::uint8_t t[26];
  auto lu = l.lire_exact(0, t, 26);
  if (!lu.ok()) return refus_brut(lu.erreur().message);
  if (!*lu || std::memcmp(t, "Creative Voice File", 19) != 0) return refus_brut("pas un VOC");
  DescriptionPcm d;
  d.conteneur = "VOC";
  bool regle = false;        // the file's format is set by its first sound block
  std::uint32_t canaux = 0;
  // A type 8 block's rate and channels, for the next type 1 block only.
  bool etendu = false;
  std::uint32_t freq_etendue = 0, canaux_etendus = 0;
  std::uint64_t p = le16(t + 20);
  for (;;) {
    std::uint8_t e[4];
    auto r = l.lire_a(p, e, 4);
    if (!r.ok()) return refus_brut(r.erreur().message);
    // The terminator is a single byte with no length after it, so its type is tested before the
    // block header is required to be complete. The count of 0 comes first because `e` is then
    // unset.
    if (*r == 0 || e[0] == 0 || *r < 4) break;
    const std::uint8_t type = e[0];
    const std::uint32_t longueur = le24(e + 1);
    const std::uint64_t charge = p + 4;
    p = charge + longueur;
    // The format a sound block declares; a change ends the walk before that block.
    auto prendre = [&](Codage codage, std::uint32_t freq, std::uint32_t n, std::uint32_t bits) {
      if (regle && (codage != d.codage || freq != d.freq || n != canaux || bits != d.bits)) return false;
      d.codage = codage;
      d.freq = freq;
      canaux = n;
      d.bits = bits;
      regle = true;
      return true;
    };
    if (type == 1 && longueur >= 2) {
      std::uint8_t b[2];
      auto k = l.lire_exact(charge, b, 2);
      if (!k.ok()) return refus_brut(k.erreur().message);
      if (!*k) break;
      if (b[1] != 0) return refus_brut("VOC compressé (ADPCM de Creative)");
      // The rate is stored as a time constant: 131 gives 1000000 / 125 = 8000 Hz. The byte is at
      // most 255, so the divisor is at least 1.
      std::uint32_t freq = 1000000 / (256 - b[0]);
      std::uint32_t n = 1;
      // The pending type 8 values replace this block's own rate and mono layout, and are used up
      // here.
      if (etendu) {
        freq = freq_etendue;
        n = canaux_etendus;
        etendu = false;
      }
      if (!prendre(Codage::U8, freq, n, 8)) break;
      // The rate and coding bytes come before the samples; the `longueur >= 2` test above keeps
      // the subtraction from wrapping.
      d.segments.push_back({charge + 2, longueur - 2u});
    } else if (type == 2) {
      // A continuation block has no format of its own and takes the one in force. Before any
      // format is set it is skipped.
      if (regle) d.segments.push_back({charge, longueur});
    } else if (type == 8 && longueur >= 4) {
      std::uint8_t b[4];
      auto k = l.lire_exact(charge, b, 4);
      if (!k.ok()) return refus_brut(k.erreur().message);
      if (!*k) break;
      canaux_etendus = b[3] + 1u;
      // A 16-bit time constant that covers all channels together: 57536 with 2 channels gives
      // 256000000 / 8000 / 2 = 16000 Hz. The divisor is at least 1.
      freq_etendue = 256000000u / (65536u - le16(b)) / canaux_etendus;
      etendu = true;
    } else if (type == 9 && longueur >= 12) {
      std::uint8_t b[12];
      auto k = l.lire_exact(charge, b, 12);
      if (!k.ok()) return refus_brut(k.erreur().message);
      if (!*k) break;
      const std::uint32_t freq = le32(b);
      const std::uint8_t bits = b[4], n = b[5];
      const std::uint16_t codec = le16(b + 6);
      Codage codage;
      // Stays 0 for A-law and µ-law; `pcm_brut_format` then reports 8.
      std::uint32_t profondeur = 0;
      if (codec == 0 && bits == 8) codage = Codage::U8, profondeur = 8;
      else if (codec == 4 && bits == 16) codage = Codage::S16le, profondeur = 16;
      else if (codec == 6) codage = Codage::Alaw;
      else if (codec == 7) codage = Codage::Ulaw;
      else return refus_brut("VOC : codage non pris en charge");
      if (!prendre(codage, freq, n, profondeur)) break;
      d.segments.push_back({charge + 12, longueur - 12u});
    }
  }
  if (!regle) return refus_brut("VOC sans son");
  d.masque = masque_par_nombre(canaux);
  if (d.masque == 0) return refus_brut("pcm brut : nombre de canaux");
  return pcm_brut_format(c, std::move(d));
}

namespace {

// Wave64 GUIDs as they lie in the file (first three fields little-endian).
constexpr std::uint8_t kGuidRiff[16] = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11,
                                        0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
constexpr std::uint8_t kGuidWave[16] = {0x77, 0x61, 0x76, 0x65, 0xF3, 0xAC, 0xD3, 0x11,
                                        0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr std::uint8_t kGuidFmt[16] = {0x66, 0x6D, 0x74, 0x20, 0xF3, 0xAC, 0xD3, 0x11,
                                       0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr std::uint8_t kGuidData[16] = {0x64, 0x61, 0x74, 0x61, 0xF3, 0xAC, 0xD3, 0x11,
                                        0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

// Joins a raw fmt body and the one data segment into a description. The segment may declare more
// than the file holds, since `pcm_brut_format` cuts it down.
OuvertureLecteur depuis_fmt(ContexteOuverture& c, std::string conteneur, std::span<const std::uint8_t> fmt, Segment s) {
  auto f = fmt_lire(fmt);
  if (!f.ok()) return refus_brut(f.erreur().message);
  DescriptionPcm d;
  d.conteneur = std::move(conteneur);
  d.codage = f->codage;
  d.freq = f->freq;
  d.masque = f->masque;
  d.bits = f->bits;
  d.segments.push_back(s);
  return pcm_brut_format(c, std::move(d));
}

}  // namespace

// Walks the Wave64 chunks up to the data chunk, where it stops, so the fmt chunk must come first.
// Chunk sizes count their own 24-byte header (16 of GUID, 8 of size), hence the - 24 for each
// body. Running out of file before the data chunk is a refusal.
OuvertureLecteur w64_ouvrir(ContexteOuverture& c) {
  LecteurOctets l(*c.source);
  std::uint8_t t[40];
  auto lu = l.lire_exact(0, t, 40);
  if (!lu.ok()) return refus_brut(lu.erreur().message);
  if (!*lu || std::memcmp(t, kGuidRiff, 16) != 0 || std::memcmp(t + 24, kGuidWave, 16) != 0) {
    return refus_brut("pas un Wave64");
  }
  std::vector<std::uint8_t> fmt;
  bool fmt_vu = false;
  std::uint64_t p = 40;
  for (;;) {
    std::uint8_t e[24];
    auto r = l.lire_exact(p, e, 24);
    if (!r.ok()) return refus_brut(r.erreur().message);
    if (!*r) return refus_brut("Wave64 abîmé");
    const std::uint64_t taille = le64(e + 16);
    // A size below the header's own would wrap `taille - 24` to a huge value.
    if (taille < 24) return refus_brut("Wave64 abîmé");
    if (std::memcmp(e, kGuidData, 16) == 0) {
      if (!fmt_vu) return refus_brut("Wave64 sans fmt");
      return depuis_fmt(c, "Wave64", fmt, {p + 24, taille - 24});
    }
    // A larger fmt chunk is stepped over like an unknown one, so the data chunk is then refused
    // for want of a format.
    if (std::memcmp(e, kGuidFmt, 16) == 0 && taille - 24 <= kFmtMax) {
      fmt.resize(static_cast<std::size_t>(taille - 24));
      auto k = l.lire_exact(p + 24, fmt.data(), fmt.size());
      if (!k.ok()) return refus_brut(k.erreur().message);
      if (!*k) return refus_brut("Wave64 abîmé");
      fmt_vu = true;
    }
    // Chunks start on multiples of 8: a size of 42 (24 + 18) advances by 48.
    const std::uint64_t suivant = p + ((taille + 7) & ~std::uint64_t{7});
    // A size near the 64-bit limit wraps and would send the walk backwards or leave it in place;
    // refusing it means each pass moves forward, so the loop ends.
    if (suivant <= p) return refus_brut("Wave64 abîmé");
    p = suivant;
  }
}

// Walks the RIFF chunks after the 12-byte file header. ds64 and fmt are collected on the way and
// the data chunk ends the walk, so both count only if they come before it.
OuvertureLecteur rf64_ouvrir(ContexteOuverture& c) {
  LecteurOctets l(*c.source);
  std::uint8_t t[12];
  auto lu = l.lire_exact(0, t, 12);
  if (!lu.ok()) return refus_brut(lu.erreur().message);
  if (!*lu || std::memcmp(t + 8, "WAVE", 4) != 0) return refus_brut("RF64 sans WAVE");
  const std::string conteneur = std::memcmp(t, "BW64", 4) == 0 ? "BW64" : "RF64";
  auto longueur = l.longueur();
  if (!longueur.ok()) return refus_brut(longueur.erreur().message);
  std::optional<Erreur> echec;  // a read error of the walk, passed on as it came
  // The walk sees a failed read as 0 bytes and simply stops. The error is kept aside so that the
  // end of the function can tell it from a file that ran out of chunks.
  ParcoursBlocs w(FamilleBlocs::Riff, 12, *longueur, [&](std::uint64_t position, std::uint8_t* tampon, std::size_t n) {
    auto r = l.lire_a(position, tampon, n);
    if (!r.ok()) echec = r.erreur();
    return r.ok() ? *r : std::size_t{0};
  });
  std::vector<std::uint8_t> fmt;
  bool fmt_vu = false;
  bool ds64 = false;
  std::uint64_t taille_ds64 = 0;
  while (auto b = w.suivant()) {
    const std::uint64_t taille = b->declare;
    if (b->est("data")) {
      // 0xFFFFFFFF marks a size that does not fit 32 bits and is held in ds64. Any other size is
      // used as it stands, with or without ds64.
      if (taille == 0xFFFFFFFFu && !ds64) return refus_brut("RF64 sans ds64");
      if (!fmt_vu) return refus_brut("RF64 sans fmt");
      return depuis_fmt(c, conteneur, fmt, {b->corps, taille == 0xFFFFFFFFu ? taille_ds64 : taille});
    }
    if (b->est("fmt ") && taille <= kFmtMax) {
      fmt.resize(static_cast<std::size_t>(taille));
      auto k = l.lire_exact(b->corps, fmt.data(), fmt.size());
      if (!k.ok()) return refus_brut(k.erreur().message);
      if (!*k) return refus_brut("RF64 abîmé");
      fmt_vu = true;
    } else if (b->est("ds64")) {
      std::uint8_t d[24];
      auto k = l.lire_exact(b->corps, d, 24);
      if (!k.ok()) return refus_brut(k.erreur().message);
      if (!*k) return refus_brut("RF64 abîmé");
      // ds64 opens with three 64-bit values: RIFF size, data size, sample count. Only the second,
      // at byte 8, is needed.
      taille_ds64 = le64(d + 8);
      ds64 = true;
    }
  }
  // Reached when the walk ends without a data chunk: through a failed read, the end of the file or
  // the chunk limit.
  if (echec) return refus_brut(echec->message);
  return refus_brut("RF64 abîmé");
}

}  // namespace ulma
