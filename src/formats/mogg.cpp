// Multitrack Ogg (MOGG): a small header, then an Ogg Vorbis stream of many channels (the
// stems of a song), played mixed down to stereo with fixed gains. The Ogg stream is read
// by the decoding library over a byte source that starts at the header's Ogg offset.
// Encrypted files (versions 11 to 16) are recognised and refused; their data is never read.
#include "formats/mogg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "formats/octets.h"

namespace ulma {

namespace {

constexpr std::uint32_t kEntreesMax = 0x100000;

struct EnteteMogg {
  std::uint32_t version = 0;
  std::uint32_t ogg = 0;  // offset of the first "OggS" page
  std::uint32_t entrees = 0;
};

bool saine(const EnteteMogg& e, std::uint64_t longueur) {
  return e.version >= 10 && e.version <= 16 && e.entrees < kEntreesMax && e.ogg < longueur &&
         e.ogg >= 20 + 8ull * e.entrees;
}

std::string texte_chiffre(std::uint32_t version) {
  char v[16];
  std::snprintf(v, sizeof v, "0x%02x", version);
  return std::string("MOGG chiffré (version ") + v + ") : Ulma ne lit que les MOGG non chiffrés";
}

// The file seen from `decalage` on: position 0 is the file's `decalage`.
class SourceDecalee final : public SourceOctets {
 public:
  SourceDecalee(std::unique_ptr<SourceOctets> s, std::uint64_t decalage) : s_(std::move(s)), decalage_(decalage) {}
  Resultat<std::size_t> lire(std::uint8_t* tampon, std::size_t n) override { return s_->lire(tampon, n); }
  Resultat<std::uint64_t> aller(std::int64_t d, Origine o) override {
    auto r = o == Origine::Debut ? s_->aller(d + static_cast<std::int64_t>(decalage_), Origine::Debut) : s_->aller(d, o);
    if (!r.ok()) return r;
    if (*r < decalage_) {
      // Before the Ogg stream: not part of this source.
      (void)s_->aller(static_cast<std::int64_t>(decalage_), Origine::Debut);
      return erreur("position invalide");
    }
    return *r - decalage_;
  }
  Resultat<std::uint64_t> longueur() override {
    auto l = s_->longueur();
    if (!l.ok()) return l;
    return *l > decalage_ ? *l - decalage_ : 0;
  }

 private:
  std::unique_ptr<SourceOctets> s_;
  std::uint64_t decalage_;
};

// The stereo mix of the Vorbis track's channels, frame by frame.
class SourceMogg final : public SourcePcm {
 public:
  SourceMogg(std::unique_ptr<PisteAudio> vorbis, std::uint32_t canaux)
      : vorbis_(std::move(vorbis)), gains_(canaux), plans_(canaux) {
    for (std::uint32_t k = 0; k < canaux; ++k) {
      gains_[k] = mogg_gains(k, canaux);
      plans_[k] = mogg_plan_decode(k, canaux);
    }
  }

  Resultat<std::size_t> lire(std::vector<std::vector<float>>& plans, std::size_t n) override {
    while (en_attente() < n && !fini_) {
      BlocAudio b;
      auto r = vorbis_->decoder(b);
      // The end, or a read error that ends the stream: what was decoded is played.
      if (!r.ok() || *r == PisteAudio::Lu::Fin) {
        fini_ = true;
        break;
      }
      melanger(b);
    }
    const std::size_t k = std::min(n, en_attente());
    for (int c = 0; c < 2; ++c) {
      plans[static_cast<std::size_t>(c)].insert(plans[static_cast<std::size_t>(c)].end(),
                                                attente_[c].begin() + static_cast<std::ptrdiff_t>(lu_),
                                                attente_[c].begin() + static_cast<std::ptrdiff_t>(lu_ + k));
    }
    lu_ += k;
    if (lu_ == attente_[0].size()) {
      attente_[0].clear();
      attente_[1].clear();
      lu_ = 0;
    }
    return k;
  }

  Resultat<std::uint64_t> aller(std::uint64_t image) override {
    attente_[0].clear();
    attente_[1].clear();
    lu_ = 0;
    fini_ = false;
    BlocAudio b;
    auto a = vorbis_->aller_exact(static_cast<double>(image) / vorbis_->freq(), b);
    if (!a.ok()) return a.erreur();
    if (a->hors_limites) {
      fini_ = true;
      return image;
    }
    if (a->atteinte) melanger(b);
    else fini_ = true;
    return image;
  }

 private:
  std::size_t en_attente() const { return attente_[0].size() - lu_; }

  // No scaling or limiting: the sum may exceed full scale.
  void melanger(const BlocAudio& b) {
    const std::size_t n = b.images();
    const std::size_t base = attente_[0].size();
    attente_[0].resize(base + n, 0.0f);
    attente_[1].resize(base + n, 0.0f);
    float* g = attente_[0].data() + base;
    float* d = attente_[1].data() + base;
    for (std::size_t k = 0; k < gains_.size(); ++k) {
      if (plans_[k] >= b.plans.size()) continue;
      const auto [gg, gd] = gains_[k];
      const float* s = b.plans[plans_[k]].data();
      for (std::size_t i = 0; i < n; ++i) {
        g[i] += s[i] * gg;
        d[i] += s[i] * gd;
      }
    }
  }

  std::unique_ptr<PisteAudio> vorbis_;
  std::vector<std::pair<float, float>> gains_;  // by stem, in the file's channel order
  std::vector<std::uint32_t> plans_;             // by stem: its plane in the decoded blocks
  std::vector<float> attente_[2];  // mixed frames not handed out yet, from `lu_` on
  std::size_t lu_ = 0;
  bool fini_ = false;
};

Resultat<EnteteMogg> lire_entete(LecteurOctets& l) {
  std::uint8_t t[20];
  auto r = l.lire_exact(0, t, 20);
  if (!r.ok()) return r.erreur();
  if (!*r) return erreur("fin du fichier");
  return EnteteMogg{le32(t), le32(t + 4), le32(t + 16)};
}

// Steps 4 to 8 of the opening: the header again, the Vorbis track over the offset source.
OuvertureLecteur ouvrir_mogg(ContexteOuverture& c, const EnteteMogg& e, std::uint64_t longueur) {
  if (!saine(e, longueur)) return refus("MOGG abîmé : en-tête incohérent");
  if (e.version != 10) return refus(texte_chiffre(e.version));
  std::unique_ptr<SourceOctets> ogg = std::make_unique<SourceDecalee>(std::move(c.source), e.ogg);
  if (!ogg->aller(0, Origine::Debut).ok()) return refus("MOGG abîmé : en-tête incohérent");
  ContexteOuverture interne{c.chemin, "ogg", ogg, false};
  auto o = ouvrir_librairie(interne);
  if (!o.ok()) {
    if (o.echec.genre == GenreEchec::SansCodec) return refus("MOGG abîmé : " + o.echec.texte);
    return refus("MOGG sans piste Vorbis");
  }
  if (o.piste->codec() != "vorbis") return refus("MOGG sans piste Vorbis");
  const InfoFormat vorbis = o.piste->infos();
  const std::uint32_t canaux = vorbis.canaux;
  if (canaux == 0) return refus("MOGG abîmé : en-têtes Vorbis absents");
  DescriptionRendu d;
  d.freq = o.piste->freq();
  d.canaux = 2;
  d.masque = 3;
  d.total = o.piste->images_declarees();
  d.codec = "vorbis";
  d.infos.images = d.total > 0 ? std::optional<std::uint64_t>(d.total) : std::nullopt;
  d.infos.octets_audio = longueur - e.ogg;
  d.infos.conteneur = "MOGG";
  d.infos.codec = "Vorbis";
  d.infos.codec_code = "mogg";
  d.infos.duree = static_cast<double>(d.total) / std::max<std::uint32_t>(d.freq, 1);
  d.infos.frequence = d.infos.frequence_rendu = d.freq;
  d.infos.canaux = static_cast<std::uint16_t>(canaux);
  d.infos.debit = vorbis.debit;
  d.infos.etiquettes = vorbis.etiquettes;
  auto source = std::make_unique<SourceMogg>(std::move(o.piste), canaux);
  return piste_rendu(std::string(c.chemin), std::move(d), std::move(source));
}

}  // namespace

std::pair<float, float> mogg_gains(std::uint32_t k, std::uint32_t n) {
  if (n == 1) return {1.0f, 1.0f};
  if (n % 2 == 1 && k == n - 1) return {0.70710677f, 0.70710677f};
  return k % 2 == 0 ? std::pair{1.0f, 0.0f} : std::pair{0.0f, 1.0f};
}

std::uint32_t mogg_plan_decode(std::uint32_t k, std::uint32_t n) {
  // The decoding library gives 3 to 8 Vorbis channels in its own order for the layout
  // they stand for (L R C LFE, then the back and side pairs), not the stream's: row n,
  // column c names the stream channel in plane c. A stem is a stream channel.
  static constexpr std::uint8_t kStreamDuPlan[6][8] = {
      {0, 2, 1},                 // 3: L C R
      {0, 1, 2, 3},              // 4: FL FR RL RR
      {0, 2, 1, 3, 4},           // 5: FL C FR RL RR
      {0, 2, 1, 5, 3, 4},        // 6: FL C FR RL RR LFE
      {0, 2, 1, 6, 5, 3, 4},     // 7: FL C FR SL SR RC LFE
      {0, 2, 1, 7, 5, 6, 3, 4},  // 8: FL C FR SL SR RL RR LFE
  };
  if (n < 3 || n > 8 || k >= n) return k;
  for (std::uint32_t c = 0; c < n; ++c) {
    if (kStreamDuPlan[n - 3][c] == k) return c;
  }
  return k;
}

bool tete_mogg(std::span<const std::uint8_t> t) {
  if (t.size() < 4) return false;
  const std::uint32_t v = le32(t.data());
  return v >= 10 && v <= 16;
}

OuvertureLecteur mogg_ouvrir(ContexteOuverture& c) {
  LecteurOctets l(*c.source);
  auto longueur = l.longueur();
  auto e = lire_entete(l);
  // A marker that does not start a MOGG: the file goes on to the library's readers.
  if (!longueur.ok() || !e.ok()) return EchecOuverture{GenreEchec::PasPourMoi, "pas un MOGG"};
  if (saine(*e, *longueur) && e->version == 10) {
    std::uint8_t o[4];
    auto r = l.lire_exact(e->ogg, o, 4);
    if (r.ok() && *r && std::memcmp(o, "OggS", 4) == 0) return ouvrir_mogg(c, *e, *longueur);
  } else if (saine(*e, *longueur)) {
    return refus(texte_chiffre(e->version));
  }
  return EchecOuverture{GenreEchec::PasPourMoi, "pas un MOGG"};
}

}  // namespace ulma
