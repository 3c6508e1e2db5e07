#include "metadonnees/lecture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/modfile.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tiostream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/apefile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <cstring>

#include "commun/texte.h"
#include "formats/est_audio.h"
#include "formats/source.h"
#include "metadonnees/etiquettes.h"
#include "metadonnees/flux_etiquettes.h"
#include "metadonnees/octets.h"
#include "metadonnees/technique.h"

namespace ulma {

namespace {

std::string texte_utf8(const TagLib::String& s) { return s.to8Bit(true); }

bool numerique(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// One tag through TagLib's generic property names. Comments keep their description
// ("COMMENT:DESC" keys).
Etiquette depuis_proprietes(const TagLib::PropertyMap& p) {
  Etiquette e;
  for (const auto& [cle, valeurs] : p) {
    std::string k = texte_utf8(cle);
    std::string description;
    if (k.rfind("COMMENT:", 0) == 0) {
      description = k.substr(8);
      k = "COMMENT";
    }
    for (const auto& v : valeurs) e.push_back({k, description, texte_utf8(v)});
  }
  return e;
}

// ID3v2: the genre from the frame's own fields, so that numbers are resolved by our
// table; a refinement text wins over the number it follows.
Etiquette depuis_id3v2(TagLib::ID3v2::Tag* t) {
  Etiquette e = depuis_proprietes(t->properties());
  const auto& cadres = t->frameListMap();
  auto it = cadres.find("TCON");
  if (it != cadres.end() && !it->second.isEmpty()) {
    std::erase_if(e, [](const ElementEtiquette& i) { return i.cle == "GENRE"; });
    std::vector<std::string> champs;
    for (const auto* cadre : it->second) {
      if (const auto* texte = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(cadre)) {
        for (const auto& c : texte->fieldList()) champs.push_back(texte_utf8(c));
      }
    }
    const bool refinement = std::any_of(champs.begin(), champs.end(), [](const std::string& c) {
      return !numerique(c) && !c.empty();
    });
    for (auto& c : champs) {
      if (refinement && numerique(c)) continue;
      e.push_back({"GENRE", {}, std::move(c)});
    }
  }
  return e;
}

Etiquette depuis_info(TagLib::RIFF::Info::Tag* t) {
  static constexpr std::pair<const char*, const char*> kCles[] = {
      {"INAM", "TITLE"}, {"IART", "ARTIST"}, {"IPRD", "ALBUM"},   {"ICRD", "DATE"},
      {"IGNR", "GENRE"}, {"ICMT", "COMMENT"}, {"ISBJ", "DESCRIPTION"}, {"IKEY", "KEYWORDS"},
  };
  Etiquette e;
  const auto champs = t->fieldListMap();
  for (const auto& [id, cle] : kCles) {
    auto it = champs.find(id);
    if (it != champs.end()) e.push_back({cle, {}, texte_utf8(it->second)});
  }
  return e;
}

std::optional<std::string> commentaire_txxx(TagLib::ID3v2::Tag* t) {
  if (t == nullptr) return std::nullopt;
  for (const auto* cadre : t->frameList("TXXX")) {
    const auto* u = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(cadre);
    if (u == nullptr) continue;
    const std::string d = texte_utf8(u->description());
    if (d.size() != 7) continue;
    std::string bas = d;
    for (char& c : bas) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (bas != "comment") continue;
    const auto champs = u->fieldList();
    for (unsigned i = 1; i < champs.size(); ++i) {
      if (auto v = texte_non_vide(texte_utf8(champs[i]))) return v;
    }
  }
  return std::nullopt;
}

// What the tag library reads from one file.
struct LectureEtiquettes {
  std::vector<Etiquette> etiquettes;
  TagLib::ID3v2::Tag* id3v2 = nullptr;  // MPEG, WAV, AIFF (frame-level comment fallback)
};

void ajouter(std::vector<Etiquette>& v, Etiquette e) {
  if (!e.empty()) v.push_back(std::move(e));
}

LectureEtiquettes etiquettes_de(TagLib::File* f, const std::string& chemin) {
  LectureEtiquettes r;
  auto& v = r.etiquettes;
  if (auto* m = dynamic_cast<TagLib::MPEG::File*>(f)) {
    if (m->hasID3v2Tag()) {
      r.id3v2 = m->ID3v2Tag();
      ajouter(v, depuis_id3v2(r.id3v2));
    }
    if (m->hasAPETag()) ajouter(v, depuis_proprietes(m->APETag()->properties()));
    if (m->hasID3v1Tag()) ajouter(v, depuis_proprietes(m->ID3v1Tag()->properties()));
  } else if (auto* fl = dynamic_cast<TagLib::FLAC::File*>(f)) {
    if (fl->hasXiphComment()) ajouter(v, depuis_proprietes(fl->xiphComment()->properties()));
    if (fl->hasID3v2Tag()) ajouter(v, depuis_id3v2(fl->ID3v2Tag()));
    if (fl->hasID3v1Tag()) ajouter(v, depuis_proprietes(fl->ID3v1Tag()->properties()));
  } else if (auto* w = dynamic_cast<TagLib::RIFF::WAV::File*>(f)) {
    if (w->hasID3v2Tag()) {
      r.id3v2 = w->ID3v2Tag();
      ajouter(v, depuis_id3v2(r.id3v2));
    }
    if (w->hasInfoTag()) ajouter(v, depuis_info(w->InfoTag()));
  } else if (auto* a = dynamic_cast<TagLib::RIFF::AIFF::File*>(f)) {
    if (a->hasID3v2Tag()) {
      r.id3v2 = a->tag();
      ajouter(v, depuis_id3v2(r.id3v2));
    }
    ajouter(v, etiquette_textes_aiff(chemin));
  } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(f)) {
    if (mp4->hasMP4Tag()) {
      Etiquette e = depuis_proprietes(mp4->tag()->properties());
      TagLib::MP4::Tag* t = mp4->tag();
      if (t->contains("desc")) {
        for (const auto& s : t->item("desc").toStringList()) e.push_back({"DESCRIPTION", {}, texte_utf8(s)});
      }
      ajouter(v, std::move(e));
    }
  } else if (f->tag() != nullptr) {
    ajouter(v, depuis_proprietes(f->properties()));
  }
  return r;
}

int bits_par_echantillon(TagLib::AudioProperties* p) {
  if (auto* x = dynamic_cast<TagLib::FLAC::Properties*>(p)) return x->bitsPerSample();
  if (auto* x = dynamic_cast<TagLib::RIFF::WAV::Properties*>(p)) return x->bitsPerSample();
  if (auto* x = dynamic_cast<TagLib::RIFF::AIFF::Properties*>(p)) return x->bitsPerSample();
  // The sample size of an MP4 sound description is a resolution only for a lossless codec.
  if (auto* x = dynamic_cast<TagLib::MP4::Properties*>(p)) return x->codec() == TagLib::MP4::Properties::ALAC ? x->bitsPerSample() : 0;
  if (auto* x = dynamic_cast<TagLib::ASF::Properties*>(p)) return x->bitsPerSample();
  if (auto* x = dynamic_cast<TagLib::APE::Properties*>(p)) return x->bitsPerSample();
  if (auto* x = dynamic_cast<TagLib::WavPack::Properties*>(p)) return x->bitsPerSample();
  return 0;
}

template <class T>
std::optional<T> positif_borne(long long v) {
  if (v <= 0 || v > static_cast<long long>(std::numeric_limits<T>::max())) return std::nullopt;
  return static_cast<T>(v);
}

// Tags of the decoding library, each field set only while still null.
void etiquettes_decodeur(const TechniqueLue& t, Fiche& f) {
  for (const auto& [cle_brute, valeur] : t.etiquettes) {
    std::string cle = cle_brute;
    for (char& c : cle) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (cle == "album" && !f.album) f.album = texte_non_vide(valeur);
    else if ((cle == "artist") && !f.artiste) f.artiste = texte_non_vide(valeur);
    else if (cle == "title" && !f.titre) f.titre = texte_non_vide(valeur);
    else if (cle == "comment" && !f.commentaire) f.commentaire = texte_non_vide(valeur);
    else if ((cle == "bpm" || cle == "tbpm") && !f.bpm) f.bpm = bpm_dans_texte(valeur);
    else if ((cle == "date" || cle == "release date" || cle == "year") && !f.annee) f.annee = annee_dans_texte(valeur);
    else if (cle == "genre" && !f.genre) f.genre = genre_id3_option(texte_non_vide(valeur));
    else if ((cle == "key" || cle == "tkey" || cle == "initialkey") && !f.tonalite) f.tonalite = texte_non_vide(valeur);
  }
}

// The length the decoding library gives an ISO media file, read from the movie header
// without it: the header's duration over its time scale, rounded to the nearest
// microsecond. Nothing at any doubt (the library is then asked): no movie box or one cut
// short, a movie fragmented (mvex), a movie header missing, repeated, of an unknown version
// or with a null time scale or length.
std::optional<double> duree_entete_mp4(const std::string& chemin) {
  const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  const std::uint64_t taille = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  const auto lire = [&](std::uint64_t p, std::uint8_t* t, std::size_t n) {
    return p <= taille && n <= taille - p && ::pread(fd, t, n, static_cast<off_t>(p)) == static_cast<ssize_t>(n);
  };
  // The box at `p` within [p, fin): its type, its content's start and its end.
  const auto boite = [&](std::uint64_t p, std::uint64_t fin, char (&type)[4], std::uint64_t& contenu, std::uint64_t& bout) {
    std::uint8_t h[16];
    if (fin - p < 8 || !lire(p, h, 8)) return false;
    std::memcpy(type, h + 4, 4);
    std::uint64_t n = be32(h);
    contenu = p + 8;
    if (n == 1) {
      if (fin - p < 16 || !lire(p + 8, h + 8, 8)) return false;
      n = be64(h + 8);
      contenu = p + 16;
    } else if (n == 0) {
      n = fin - p;
    }
    if (n < contenu - p || n > fin - p) return false;
    bout = p + n;
    return true;
  };
  std::optional<double> duree;
  [&] {
    std::uint64_t p = 0, contenu = 0, bout = 0;
    char type[4];
    for (int k = 0; k < 64; ++k, p = bout) {
      if (!boite(p, taille, type, contenu, bout)) return;
      if (std::memcmp(type, "moov", 4) != 0) continue;
      int entetes = 0;
      std::uint64_t duree_brute = 0, echelle = 0;
      std::uint64_t q = contenu, c = 0, b = 0;
      for (int j = 0; j < 256 && q < bout; ++j, q = b) {
        if (!boite(q, bout, type, c, b)) return;
        if (std::memcmp(type, "mvex", 4) == 0) return;
        if (std::memcmp(type, "mvhd", 4) != 0) continue;
        std::uint8_t m[32];
        if (b - c < 1 || !lire(c, m, 1) || m[0] > 1) return;
        const std::size_t n = m[0] == 1 ? 32 : 20;
        if (b - c < n || !lire(c, m, n)) return;
        echelle = be32(m + (m[0] == 1 ? 20 : 12));
        duree_brute = m[0] == 1 ? be64(m + 24) : be32(m + 16);
        ++entetes;
      }
      if (q < bout) return;  // more children than walked
      if (entetes != 1 || echelle == 0 || echelle > 0x7FFFFFFF || duree_brute == 0 || duree_brute > 0x7FFFFFFFFFFFFFFF) return;
      const unsigned __int128 us = (static_cast<unsigned __int128>(duree_brute) * 1'000'000 + echelle / 2) / echelle;
      if (us == 0 || us > 0x7FFFFFFFFFFFFFFF) return;
      duree = static_cast<double>(static_cast<std::int64_t>(us)) / 1'000'000;
      return;
    }
  }();
  ::close(fd);
  return duree;
}

// True for the names of the ISO media files the metadata reads the length of itself.
bool nom_iso(const std::string& chemin) {
  const std::string_view ext = extension(chemin);
  for (std::string_view e : {"m4a", "m4b", "mp4", "m4p", "m4r", "mov", "3gp", "3g2"}) {
    if (egal_sans_casse_ascii(ext, e)) return true;
  }
  return false;
}

}  // namespace

void completer_fiche(const InfoFormat& faits, Fiche& f) {
  f.duree = faits.duree > 0 ? std::optional<double>(faits.duree) : std::nullopt;
  f.frequence = positif_borne<std::uint32_t>(faits.frequence);
  f.canaux = positif_borne<std::uint8_t>(std::min<std::uint16_t>(faits.canaux, 255));
  f.resolution = faits.bits;
  if (!f.titre && faits.titre) f.titre = texte_non_vide(*faits.titre);
  f.erreur.reset();
}

Fiche lire_fiche(const std::string& chemin) {
  Fiche f;
  f.chemin = utf8_remplace(chemin);

  // 1. The file must open.
  auto source = ouvrir_fichier(chemin);
  if (!source.ok()) return fiche_vide(f.chemin, "ouverture : " + source.erreur().message);
  // The first bytes as every reader sees them, for step 7: only a WAV or a CAF file is
  // opened again for the chunk walk.
  std::uint8_t tete[12] = {};
  std::size_t lus = 0;
  if ((*source)->aller(0, Origine::Debut).ok()) {
    while (lus < sizeof tete) {
      auto r = (*source)->lire(tete + lus, sizeof tete - lus);
      if (!r.ok() || *r == 0) break;
      lus += *r;
    }
  }
  const bool a_blocs = (lus == sizeof tete && std::memcmp(tete, "RIFF", 4) == 0 && std::memcmp(tete + 8, "WAVE", 4) == 0) ||
                       (lus >= 4 && std::memcmp(tete, "caff", 4) == 0);

  // 2-4. The tag reader: stream properties and tags.
  std::optional<std::string> echec_etiquettes;
  bool mp4 = false;
  bool mp4_aac = false;
  {
    FluxEtiquettes flux(chemin, std::move(*source));
    TagLib::FileRef ref(&flux, true, TagLib::AudioProperties::Accurate);
    // The tag reader picks its reader by the name: an XM or IT module named ".mod" would
    // be read as a MOD whose title is the first 20 bytes ("Extended Module: …"). Our own
    // module reader, which goes by the bytes, describes those.
    const bool module_mal_nomme = dynamic_cast<TagLib::Mod::File*>(ref.file()) != nullptr &&
                                  ((lus >= 12 && std::memcmp(tete, "Extended Mod", 12) == 0) ||
                                   (lus >= 4 && std::memcmp(tete, "IMPM", 4) == 0));
    if (ref.isNull() || ref.file() == nullptr || !ref.file()->isValid() || module_mal_nomme) {
      echec_etiquettes = "format non reconnu par le lecteur d'étiquettes";
    } else {
      mp4 = dynamic_cast<TagLib::MP4::File*>(ref.file()) != nullptr;
      if (TagLib::AudioProperties* p = ref.audioProperties()) {
        if (p->lengthInMilliseconds() > 0) f.duree = p->lengthInMilliseconds() / 1000.0;
        f.frequence = positif_borne<std::uint32_t>(p->sampleRate());
        f.canaux = positif_borne<std::uint8_t>(p->channels());
        f.resolution = positif_borne<std::uint8_t>(bits_par_echantillon(p));
        f.debit = positif_borne<std::uint32_t>(p->bitrate());
        if (auto* x = dynamic_cast<TagLib::MP4::Properties*>(p)) mp4_aac = x->codec() == TagLib::MP4::Properties::AAC;
      }
      LectureEtiquettes l = etiquettes_de(ref.file(), chemin);
      remplir_depuis_etiquettes(l.etiquettes, f);
      if (!f.commentaire) f.commentaire = commentaire_txxx(l.id3v2);
      if (!f.commentaire) f.commentaire = f.description;
    }
  }

  // 5. The decoding library, for a file in which the tag reader found neither a duration
  // nor a rate: it fills what is still null, its tags included. Opening the library's
  // reader costs more than the whole tag read, so the files the tag reader describes are
  // not opened again, MP4 files excepted: the tag reader gives their media length, which
  // counts the encoder's priming that the edit list drops (23 ms of AAC at 44.1 kHz), and
  // the library's length, the one the player plays, replaces it.
  // The library's length of an MP4 file is its movie header's: read here when the tag
  // reader gave everything else the library would fill (the sample size too, which it
  // gives for no AAC stream either).
  std::optional<InfoFormat> propres;
  const bool sans_flux = !f.duree && !f.frequence;
  std::optional<double> duree_mp4;
  if (mp4 && f.duree && f.frequence && f.canaux && (f.resolution || mp4_aac) && nom_iso(chemin)) {
    duree_mp4 = duree_entete_mp4(chemin);
  }
  if (duree_mp4) {
    f.duree = duree_mp4;
  } else if (sans_flux || mp4) {
    if (auto t = lire_technique(chemin)) {
      propres = std::move(t->propres);
      if (t->duree) f.duree = t->duree;
      if (!f.frequence) f.frequence = t->frequence;
      if (!f.canaux) f.canaux = t->canaux;
      if (!f.resolution) f.resolution = t->resolution;
      if (sans_flux) etiquettes_decodeur(*t, f);
    } else if (sans_flux) {
      // The tag library may accept a file in which it finds no stream at all (a zeroed
      // file with an audio name): unreadable as well.
      f.erreur = "illisible : " + echec_etiquettes.value_or("aucun flux audio");
    }
  } else {
    propres = reconnaitre_format(chemin);
  }

  // 6. The formats the program reads itself.
  if (propres) completer_fiche(*propres, f);

  // 7. Our own chunk walk (WAV, CAF).
  if (a_blocs) parcourir_blocs(chemin, f);

  // 8. Bit rate from the size when nothing gave one.
  if (!f.debit && f.duree && *f.duree > 0.5) {
    struct stat st;
    if (::stat(chemin.c_str(), &st) == 0) {
      const double kbits = std::round(static_cast<double>(st.st_size) * 8.0 / *f.duree / 1000.0);
      f.debit = static_cast<std::uint32_t>(std::clamp(kbits, 0.0, 4294967295.0));
    }
  }
  return f;
}

}  // namespace ulma
