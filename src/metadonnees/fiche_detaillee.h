// The inspection report of one file: everything readable in it (container and codec,
// every tag family with its raw keys, broadcast-wave, XML, loop, sampler and instrument
// data, markers, the container's chunks, warnings about damage), built in passes by
// `metadonnees_detail`, and its compact JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commun/json_sortie.h"

namespace ulma {

struct Technique {
  std::optional<std::string> conteneur;
  std::optional<std::string> codec;
  std::optional<std::string> codec_code;  // "pcm", "float", or a format the program reads itself
  std::optional<std::uint32_t> frequence;     // Hz
  std::optional<std::uint16_t> bits;          // as the header declares them
  std::optional<std::uint16_t> bits_valides;  // only when non-zero and different from `bits`
  std::optional<std::uint16_t> canaux;
  std::optional<std::string> disposition;  // speaker names joined by single blanks
  std::optional<std::string> mode;         // MPEG channel mode
  std::optional<std::uint32_t> debit;      // kbit/s
  std::optional<double> duree;             // seconds
  std::optional<std::uint64_t> images;     // frames
  std::optional<std::uint64_t> octets_audio;
  std::optional<std::uint16_t> bloc_octets;  // bytes per frame
};

struct Champ {
  std::string cle;
  std::optional<std::string> nom;  // generic field name of the key
  std::string valeur;
};

struct FamilleEtiquettes {
  std::string genre;
  std::vector<Champ> champs;
};

struct Bext {
  std::optional<std::string> description, auteur, reference, date, heure;
  std::uint64_t reference_temporelle = 0;  // samples
  std::optional<double> reference_secondes;
  std::uint16_t version = 0;
  std::optional<std::string> umid;  // upper-case hexadecimal
  // LUFS, LU, dBTP, LUFS, LUFS.
  std::optional<double> sonie, plage_sonie, crete_vraie, sonie_max_momentanee, sonie_max_court_terme;
  std::optional<std::string> historique;
};

struct BlocXml {
  std::string bloc;
  std::string texte;
  bool tronque = false;  // fewer bytes were read than the chunk declares
};

struct Acid {
  bool boucle = false;
  std::optional<std::uint16_t> note_midi;
  std::uint32_t temps = 0;  // beats
  std::optional<std::string> mesure;
  std::optional<double> tempo;  // beats per minute
  bool etirement = false;
};

struct Echantillonneur {
  std::uint32_t note_midi = 0;
  double cents = 0;
  std::uint32_t periode_ns = 0, fabricant = 0, produit = 0, smpte_format = 0, smpte_decalage = 0;
};

struct Instrument {
  std::int16_t note_midi = 0, desaccord = 0, gain = 0, note_basse = 0, note_haute = 0, velocite_basse = 0,
               velocite_haute = 0;
};

struct Marqueur {
  std::uint32_t id = 0;
  std::string genre;  // "marqueur", "region", "boucle"
  std::uint64_t debut = 0;  // frames
  std::optional<std::uint64_t> fin;
  std::optional<double> secondes, fin_secondes;
  std::optional<std::string> nom, note;
  std::string origine;  // "cue", "smpl", "MARK", "INST"
  std::optional<std::string> sens;
  std::optional<std::uint32_t> repetitions;  // 0: endless
};

struct Bloc {
  std::string id;
  std::uint64_t taille = 0;  // as declared
  bool lu = false;
  bool tronque = false;
};

struct Avertissement {
  std::string code;
  std::optional<std::string> bloc;
  std::optional<std::uint64_t> attendu, present;
  std::optional<std::string> texte;
};

struct FicheDetaillee {
  std::string chemin;
  std::string nom;
  std::optional<std::uint64_t> taille;
  std::optional<std::uint64_t> modifie;  // milliseconds since 1970
  std::optional<std::string> erreur;
  Technique technique;
  std::vector<FamilleEtiquettes> etiquettes;
  std::optional<Bext> bext;
  std::vector<BlocXml> xml;
  std::optional<Acid> acid;
  std::vector<Marqueur> marqueurs;
  std::optional<Echantillonneur> echantillonneur;
  std::optional<Instrument> instrument;
  std::vector<Bloc> blocs;
  std::vector<Avertissement> avertissements;
};

// Never fails: a file that cannot be found or opened gives its identity and `erreur`,
// every other problem a warning or null values. Reads no sound data; every read is
// bounded, so a hostile file costs bounded time and memory.
FicheDetaillee metadonnees_detail(const std::string& chemin);

void ecrire_json(SortieJson& s, const FicheDetaillee& f);
std::string serialiser_fiche_detaillee(const FicheDetaillee& f);

struct LigneCommande;
// metadonnees_detail.
std::span<const LigneCommande> commandes_inspection();

}  // namespace ulma
