// `metadonnees_detail`: identity, sniff, chunk walk, tag pass, RIFF INFO, decoder pass,
// the derived values; the report's JSON; the system decoder's codec notes.
#include "metadonnees/ordre_etiquettes.h"
#include "metadonnees/fiche_detaillee.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

#include "commun/chemins.h"
#include "commandes/aiguillage.h"
#include "commun/utf8.h"
#include "formats/decodage.h"
#include "formats/decodeur_systeme.h"
#include "metadonnees/chunks.h"
#include "metadonnees/octets.h"

namespace ulma {

namespace {

// The file through its descriptor, read with positioned reads.
class FichierDescripteur final : public FichierInspecte {
 public:
  FichierDescripteur(int fd, std::uint64_t taille) : fd_(fd), taille_(taille) {}
  ~FichierDescripteur() override { ::close(fd_); }
  FichierDescripteur(const FichierDescripteur&) = delete;
  FichierDescripteur& operator=(const FichierDescripteur&) = delete;
  std::uint64_t taille() const override { return taille_; }
  std::size_t lire_a(std::uint64_t position, std::uint8_t* tampon, std::size_t n) override {
    std::size_t lu = 0;
    while (lu < n && position + lu <= static_cast<std::uint64_t>(INT64_MAX)) {
      const ssize_t r = ::pread(fd_, tampon + lu, n - lu, static_cast<off_t>(position + lu));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      lu += static_cast<std::size_t>(r);
    }
    return lu;
  }

 private:
  int fd_;
  std::uint64_t taille_;
};

bool a(const Octets& b, std::size_t o, const char (&id)[5]) { return b.size() >= o + 4 && meme_id(b.data() + o, id); }

std::optional<std::string> flairer_conteneur(const Octets& b) {
  const std::size_t n = b.size();
  if (n >= 12 && a(b, 8, "WAVE")) {
    if (a(b, 0, "BW64")) return "BW64";
    if (a(b, 0, "RF64")) return "RF64";
    return "WAV";
  }
  if (n >= 12 && a(b, 0, "FORM") && std::memcmp(b.data() + 8, "AIF", 3) == 0) {
    if (b[11] == 'F') return "AIFF";
    if (b[11] == 'C') return "AIFC";
    return std::nullopt;
  }
  if (n >= 8 && a(b, 4, "ftyp")) return "MP4";
  if (n >= 4) {
    const std::uint32_t v = be32(b.data());
    if (v == 0x1A45DFA3u) return "Matroska";
    if (v == 0x3026B275u) return "ASF";
    if (a(b, 0, "MAC ")) return "APE";
    if (a(b, 0, "MPCK")) return "Musepack";
    if (a(b, 0, "OggS")) return "Ogg";
    if (a(b, 0, "caff")) return "CAF";
    if (a(b, 0, "fLaC")) return "FLAC";
    if (a(b, 0, "wvpk")) return "WavPack";
    if (a(b, 0, ".snd")) return "AU";
  }
  if (n >= 16 && std::memcmp(b.data(), "Creative Voice F", 16) == 0) return "VOC";
  if (n >= 16 && std::memcmp(b.data(), "riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\x00\x00", 16) == 0) {
    return "Wave64";
  }
  if (n >= 3 && std::memcmp(b.data(), "MP+", 3) == 0) return "Musepack";
  if (n >= 3 && std::memcmp(b.data(), "ID3", 3) == 0) return "MP3";
  if (n >= 2 && b[0] == 0xFF && (b[1] & 0xF6) == 0xF0) return "AAC";
  if (n >= 2 && b[0] == 0xFF && b[1] >= 0xE0) return "MP3";
  return std::nullopt;
}

// Steps 6.1 to 6.4: the decoder's facts of the file, which opens it as playing would,
// without decoding sound.
void passe_decodeur(const std::string& chemin, bool etiquettes_lues, FicheDetaillee& r) {
  Technique& t = r.technique;
  const std::optional<InfoFormat> i = lire_infos(chemin);
  if (!i) {
    if (r.etiquettes.empty() && !t.frequence && t.conteneur != "ASF") r.erreur = "illisible : format inconnu";
    return;
  }
  const auto non_nul = [](auto v) -> std::optional<decltype(v)> {
    if (v == 0) return std::nullopt;
    return v;
  };
  if (!i->codec_code.empty()) {
    // A format the program reads itself: its facts replace what the passes found.
    t.conteneur = i->conteneur.empty() ? std::nullopt : std::optional<std::string>(i->conteneur);
    t.codec = i->codec.empty() ? std::nullopt : std::optional<std::string>(i->codec);
    t.codec_code = i->codec_code;
    t.frequence = non_nul(i->frequence);
    t.bits = i->bits ? std::optional<std::uint16_t>(*i->bits) : std::nullopt;
    t.canaux = non_nul(i->canaux);
    t.disposition = i->disposition;
    t.duree = i->duree > 0 ? std::optional<double>(i->duree) : std::nullopt;
    t.images = i->images;
    t.octets_audio = i->octets_audio;
  } else {
    // An MP4 "mp4a" entry the tag reader took for AAC may hold another codec (MP3).
    if (t.conteneur == "MP4" && t.codec == "AAC" && !i->codec.empty() && i->codec != "aac") t.codec.reset();
    if (!t.codec) t.codec = note_decodeur_systeme(chemin);
    if (!t.codec && !i->codec.empty()) t.codec = i->codec;
    if (!t.frequence) t.frequence = non_nul(i->frequence);
    if (!t.canaux) t.canaux = non_nul(i->canaux);
    if (!t.bits && i->bits && *i->bits != 0) t.bits = *i->bits;
    if (i->images && *i->images != 0) {
      t.images = i->images;
      if (i->frequence != 0) t.duree = static_cast<double>(*i->images) / i->frequence;
    } else if (i->duree > 0 && ((!t.duree && !t.images) || t.conteneur == "MP4")) {
      // A container that states its length only in time. MP4: the tag reader's length is
      // the media's, the encoder's priming included; the library's follows the edit list,
      // the length played.
      t.duree = i->duree;
    }
  }
  if (!etiquettes_lues) {
    FamilleEtiquettes f{t.conteneur.value_or("FFmpeg"), {}};
    for (const auto& [cle, valeur] : i->etiquettes) {
      f.champs.push_back({utf8_remplace(cle), nom_standard(cle), utf8_remplace(valeur)});
    }
    if (!f.champs.empty()) r.etiquettes.push_back(std::move(f));
  }
}

// True when the decoder pass could add nothing: it only fills what the tag pass left
// null, and here nothing it fills is: a stream whose head (ID3v2 or an MPEG frame,
// "fLaC", "OggS") no reader of the program's own claims, read by the tag reader with its
// codec, rate, channels and length, and its sample size too unless the codec is one for
// which the library gives none (MPEG audio, Vorbis, Opus, Speex). Opening the library's
// reader costs more than the rest of the report: its stream probe opens the decoder and
// decodes a frame.
bool decodeur_inutile(const FicheDetaillee& r, bool etiquettes_lues) {
  const Technique& t = r.technique;
  if (!etiquettes_lues || !t.conteneur || !t.codec || !t.frequence || !t.canaux || !(t.duree || t.images)) return false;
  const std::string& c = *t.conteneur;
  if (c == "MP3") return t.codec->rfind("MPEG-", 0) == 0;
  if (c != "FLAC" && c != "Ogg") return false;
  return t.bits || *t.codec == "Vorbis" || *t.codec == "Opus" || *t.codec == "Speex";
}

std::string texte_erreur(int e) { return std::strerror(e); }

}  // namespace

FicheDetaillee metadonnees_detail(const std::string& chemin) {
  FicheDetaillee r;
  r.chemin = utf8_remplace(chemin);
  {
    const auto barre = chemin.rfind('/');
    r.nom = utf8_remplace(barre == std::string::npos ? chemin : chemin.substr(barre + 1));
  }

  // 1. Identity. The page shows a name that is not UTF-8 with U+FFFD for each bad byte:
  // the file read is the one that name stands for.
  const std::string disque = chemin_sur_disque(chemin);
  struct stat st {};
  if (::stat(disque.c_str(), &st) != 0) {
    r.erreur = "introuvable : " + texte_erreur(errno);
    return r;
  }
  r.taille = static_cast<std::uint64_t>(st.st_size);
  if (st.st_mtim.tv_sec >= 0) {
    r.modifie = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
  }
  if (S_ISDIR(st.st_mode)) {
    r.erreur = "illisible : " + texte_erreur(EISDIR);
    return r;
  }
  // Opened without waiting (a FIFO would wait for a writer), then taken only when it is
  // a regular file.
  const int fd = ::open(disque.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    r.erreur = "illisible : " + texte_erreur(errno);
    return r;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    r.erreur = "illisible : pas un fichier ordinaire";
    return r;
  }
  FichierDescripteur f(fd, static_cast<std::uint64_t>(st.st_size));

  // 2. Sniff.
  const Octets tete = lire_bloc(f, 0, 16);
  r.technique.conteneur = flairer_conteneur(tete);

  // 3. Chunk walk.
  bool couvert = false;
  ChampsInfo champs_info;
  if (tete.size() >= 12 && a(tete, 8, "WAVE") && (a(tete, 0, "RIFF") || a(tete, 0, "RF64") || a(tete, 0, "BW64"))) {
    champs_info = parcourir_riff(f, tete.data(), r);
    couvert = true;
  } else if (tete.size() >= 12 && a(tete, 0, "FORM") && std::memcmp(tete.data() + 8, "AIF", 3) == 0 &&
             (tete[11] == 'F' || tete[11] == 'C')) {
    parcourir_aiff(f, r);
    couvert = true;
  } else if (tete.size() >= 8 && a(tete, 0, "caff")) {
    parcourir_caf(f, r);
  }

  // 4. Tag pass.
  const bool etiquettes_lues = passe_etiquettes(disque, f, r);

  // The tag library's RIFF INFO fields come sorted by id: laid out as the walk met them.
  if (!champs_info.empty()) {
    std::vector<std::string> ordre;
    for (const auto& [cle, valeur] : champs_info) ordre.push_back(cle);
    for (auto& e : r.etiquettes) {
      if (e.genre == "RIFF INFO") ordonner_champs(e, ordre);
    }
  }

  // 5. The walk's RIFF INFO when the tag pass gave none.
  if (!champs_info.empty() &&
      std::none_of(r.etiquettes.begin(), r.etiquettes.end(), [](const FamilleEtiquettes& e) { return e.genre == "RIFF INFO"; })) {
    FamilleEtiquettes info{"RIFF INFO", {}};
    for (auto& [cle, valeur] : champs_info) info.champs.push_back({std::move(cle), std::nullopt, std::move(valeur)});
    r.etiquettes.insert(r.etiquettes.begin(), std::move(info));
  }

  // 6. Decoder pass.
  if (!couvert && !decodeur_inutile(r, etiquettes_lues)) passe_decodeur(disque, etiquettes_lues, r);

  Technique& t = r.technique;
  // 7 to 9.
  if (t.conteneur == "ASF" && !t.frequence) r.avertissements.push_back({"wma_non_lu", {}, {}, {}, {}});
  if (!t.duree && t.images && t.frequence && *t.frequence != 0) t.duree = static_cast<double>(*t.images) / *t.frequence;
  if (!t.debit && t.duree && *t.duree > 0.5) {
    const double kbits = std::round(static_cast<double>(*r.taille) * 8.0 / *t.duree / 1000.0);
    t.debit = static_cast<std::uint32_t>(std::clamp(kbits, 0.0, 4294967295.0));
  }
  // 10. Times in seconds.
  if (t.frequence && *t.frequence != 0) {
    const double fr = *t.frequence;
    for (Marqueur& m : r.marqueurs) {
      m.secondes = static_cast<double>(m.debut) / fr;
      if (m.fin) m.fin_secondes = static_cast<double>(*m.fin) / fr;
    }
    if (r.bext) r.bext->reference_secondes = static_cast<double>(r.bext->reference_temporelle) / fr;
  }
  // 11.
  std::stable_sort(r.marqueurs.begin(), r.marqueurs.end(), [](const Marqueur& x, const Marqueur& y) {
    return x.debut != y.debut ? x.debut < y.debut : x.id < y.id;
  });
  return r;
}

// --- JSON ---

namespace {

void ecrire(SortieJson& s, const Technique& t) {
  s.debut_objet();
  champ(s, "conteneur", t.conteneur);
  champ(s, "codec", t.codec);
  champ(s, "codec_code", t.codec_code);
  champ(s, "frequence", t.frequence);
  champ(s, "bits", t.bits);
  champ(s, "bits_valides", t.bits_valides);
  champ(s, "canaux", t.canaux);
  champ(s, "disposition", t.disposition);
  champ(s, "mode", t.mode);
  champ(s, "debit", t.debit);
  champ(s, "duree", t.duree);
  champ(s, "images", t.images);
  champ(s, "octets_audio", t.octets_audio);
  champ(s, "bloc_octets", t.bloc_octets);
  s.fin_objet();
}

}  // namespace

void ecrire_json(SortieJson& s, const Champ& c) {
  s.debut_objet();
  champ(s, "cle", c.cle);
  champ(s, "nom", c.nom);
  champ(s, "valeur", c.valeur);
  s.fin_objet();
}

void ecrire_json(SortieJson& s, const FamilleEtiquettes& f) {
  s.debut_objet();
  champ(s, "genre", f.genre);
  champ(s, "champs", f.champs);
  s.fin_objet();
}

void ecrire_json(SortieJson& s, const Bext& b) {
  s.debut_objet();
  champ(s, "description", b.description);
  champ(s, "auteur", b.auteur);
  champ(s, "reference", b.reference);
  champ(s, "date", b.date);
  champ(s, "heure", b.heure);
  champ(s, "reference_temporelle", b.reference_temporelle);
  champ(s, "reference_secondes", b.reference_secondes);
  champ(s, "version", b.version);
  champ(s, "umid", b.umid);
  champ(s, "sonie", b.sonie);
  champ(s, "plage_sonie", b.plage_sonie);
  champ(s, "crete_vraie", b.crete_vraie);
  champ(s, "sonie_max_momentanee", b.sonie_max_momentanee);
  champ(s, "sonie_max_court_terme", b.sonie_max_court_terme);
  champ(s, "historique", b.historique);
  s.fin_objet();
}

void ecrire_json(SortieJson& s, const BlocXml& b) {
  s.debut_objet();
  champ(s, "bloc", b.bloc);
  champ(s, "texte", b.texte);
  champ(s, "tronque", b.tronque);
  s.fin_objet();
}

void ecrire_json(SortieJson& s, const Acid& x) {
  s.debut_objet();
  champ(s, "boucle", x.boucle);
  champ(s, "note_midi", x.note_midi);
  champ(s, "temps", x.temps);
  champ(s, "mesure", x.mesure);
  champ(s, "tempo", x.tempo);
  champ(s, "etirement", x.etirement);
  s.fin_objet();
}

void ecrire_json(SortieJson& s, const Echantillonneur& e) {
  s.debut_objet();
  champ(s, "note_midi", e.note_midi);
  champ(s, "cents", e.cents);
  champ(s, "periode_ns", e.periode_ns);
  champ(s, "fabricant", e.fabricant);
  champ(s, "produit", e.produit);
  champ(s, "smpte_format", e.smpte_format);
  champ(s, "smpte_decalage", e.smpte_decalage);
  s.fin_objet();
}

void ecrire_json(SortieJson& s, const Instrument& i) {
  s.debut_objet();
  champ(s, "note_midi", static_cast<std::int32_t>(i.note_midi));
  champ(s, "desaccord", static_cast<std::int32_t>(i.desaccord));
  champ(s, "gain", static_cast<std::int32_t>(i.gain));
  champ(s, "note_basse", static_cast<std::int32_t>(i.note_basse));
  champ(s, "note_haute", static_cast<std::int32_t>(i.note_haute));
  champ(s, "velocite_basse", static_cast<std::int32_t>(i.velocite_basse));
  champ(s, "velocite_haute", static_cast<std::int32_t>(i.velocite_haute));
  s.fin_objet();
}

void ecrire_json(SortieJson& s, const Marqueur& m) {
  s.debut_objet();
  champ(s, "id", m.id);
  champ(s, "genre", m.genre);
  champ(s, "debut", m.debut);
  champ(s, "fin", m.fin);
  champ(s, "secondes", m.secondes);
  champ(s, "fin_secondes", m.fin_secondes);
  champ(s, "nom", m.nom);
  champ(s, "note", m.note);
  champ(s, "origine", m.origine);
  champ(s, "sens", m.sens);
  champ(s, "repetitions", m.repetitions);
  s.fin_objet();
}

void ecrire_json(SortieJson& s, const Bloc& b) {
  s.debut_objet();
  champ(s, "id", b.id);
  champ(s, "taille", b.taille);
  champ(s, "lu", b.lu);
  champ(s, "tronque", b.tronque);
  s.fin_objet();
}

void ecrire_json(SortieJson& s, const Avertissement& a) {
  s.debut_objet();
  champ(s, "code", a.code);
  champ(s, "bloc", a.bloc);
  champ(s, "attendu", a.attendu);
  champ(s, "present", a.present);
  champ(s, "texte", a.texte);
  s.fin_objet();
}

void ecrire_json(SortieJson& s, const FicheDetaillee& f) {
  s.debut_objet();
  champ(s, "chemin", f.chemin);
  champ(s, "nom", f.nom);
  champ(s, "taille", f.taille);
  champ(s, "modifie", f.modifie);
  champ(s, "erreur", f.erreur);
  s.cle("technique");
  ecrire(s, f.technique);
  champ(s, "etiquettes", f.etiquettes);
  champ(s, "bext", f.bext);
  champ(s, "xml", f.xml);
  champ(s, "acid", f.acid);
  champ(s, "marqueurs", f.marqueurs);
  champ(s, "echantillonneur", f.echantillonneur);
  champ(s, "instrument", f.instrument);
  champ(s, "blocs", f.blocs);
  champ(s, "avertissements", f.avertissements);
  s.fin_objet();
}

std::string serialiser_fiche_detaillee(const FicheDetaillee& f) { return en_json(f); }

namespace {

Reponse commande_metadonnees_detail(Appel& appel) {
  return avec(appel.args().texte("chemin"),
              [&](const std::string& chemin) { return Reponse::json(serialiser_fiche_detaillee(metadonnees_detail(chemin))); });
}

constexpr LigneCommande kLignesInspection[] = {
    {"metadonnees_detail", Mode::Bloquant, commande_metadonnees_detail},
};
static_assert(lignes_conformes(kLignesInspection), "the inspection row names a command of the table with its mode");

}  // namespace

std::span<const LigneCommande> commandes_inspection() { return kLignesInspection; }

}  // namespace ulma
