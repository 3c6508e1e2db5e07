// The inspection report on files written here byte by byte (broadcast wave with every
// descriptive chunk, AIFF/AIFC, CAF, damaged and hostile files) and on files ffmpeg
// writes (MP3, FLAC, Ogg, M4A, CAF), checked against the bytes and against ffprobe and
// mediainfo.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include <nlohmann/json.hpp>

#include "metadonnees/chunks.h"
#include "metadonnees/fiche_detaillee.h"
#include "outils_commande.h"
#include "outils_inspection.h"

namespace ulma {
namespace {
namespace metadonnees_inspection_test {

namespace fs = std::filesystem;
using namespace essai;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::Field;

const fs::path& dossier() {
  static const fs::path d = dossier_fixtures("metadonnees_inspection");
  return d;
}

fs::path ecrire(const std::string& nom, const essai::Octets& o) {
  const fs::path p = dossier() / nom;
  ecrire_fichier(p, o);
  return p;
}

// The files ffmpeg writes, each with its output options over two inputs: a 1.5 s sine
// (input 0, mapped unless `son` is false) and a red 8x8 picture (input 1). All are made
// in one run on first use (a run costs about a second of start-up alone).
struct SortieFfmpeg {
  const char* nom;
  const char* options;
  bool son = true;
};
constexpr SortieFfmpeg kSortiesFfmpeg[] = {
    {"pcm.caf", "-c:a pcm_s16be"},
    {"alac.caf", "-c:a alac"},
    {"v23.mp3", "-id3v2_version 3 -metadata title=Trois"},
    {"v24.mp3", "-id3v2_version 4 -metadata title=Quatre"},
    {"tags.flac", "-metadata title=Flac"},
    {"tags.ogg", "-c:a libvorbis -metadata title=Ogg"},
    {"atomes.m4a", "-metadata title=Mp4 -metadata track=3/12"},
    {"plain.wav", ""},
    {"plain.aiff", "-c:a pcm_s16be"},
    {"sowt.aiff", "-c:a pcm_s16le"},
    {"pilote.aiff", "-c:a pcm_s16be -metadata title=Aiff"},
    {"brut.mp3", "-id3v2_version 0 -write_xing 0 -map_metadata -1"},
    {"v24_familles.mp3", "-id3v2_version 4 -metadata artist=Quatre"},
    {"trkn.m4a", "-metadata track=3/12"},
    {"trkn_seul.m4a", "-metadata track=3"},
    {"image.flac", "-map 1:v -frames:v 1 -c:v png -disposition:v attached_pic -metadata artist=Image"},
    {"commentaires.ogg", "-c:a libvorbis -metadata artist=Ogg"},
    {"pochette.png", "-map 1:v -frames:v 1 -c:v png", false},
    {"etiquettes.mka", "-metadata artist=Mka -metadata album_artist=Aa -metadata MUSICBRAINZ_ALBUMID=b0e1 "
                       "-metadata DATE_RELEASED=2001 -metadata ULMA_ESSAI=x"},
    {"etiquettes.caf", "-c:a alac -metadata artist=Caf -metadata tempo=120 -metadata ulma_essai=x"},
    {"tags.wma", "-c:a wmav2 -metadata title=Wma -metadata artist=Ulma"},
    {"mp3.mp4", "-c:a libmp3lame -f mp4"},
    {"flac.mp4", "-c:a flac -strict -2 -f mp4"},
    {"joint.mp3", "-ac 2 -c:a libmp3lame -joint_stereo 1"},
    {"stereo.mp3", "-ac 2 -c:a libmp3lame -joint_stereo 0"},
    // Tags written in an order that is not their keys' (title, artist, album).
    {"ordre.flac", "-metadata title=Un -metadata artist=Deux -metadata album=Trois"},
    {"ordre.ogg", "-c:a libvorbis -metadata title=Un -metadata artist=Deux -metadata album=Trois"},
    {"ordre.opus", "-c:a libopus -metadata title=Un -metadata artist=Deux -metadata album=Trois"},
    {"ordre.m4a", "-metadata title=Un -metadata artist=Deux -metadata album=Trois"},
    {"ordre.wv", "-c:a wavpack -metadata title=Un -metadata artist=Deux -metadata album=Trois"},
};

fs::path ffmpeg(const std::string& nom) {
  static const bool faits = [] {
    std::string c = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=f=440:d=1.5:r=44100 "
                    "-f lavfi -i color=c=red:s=8x8:d=1";
    for (const SortieFfmpeg& s : kSortiesFfmpeg) {
      c += std::string(s.son ? " -map 0:a " : " ") + s.options + " '" + (dossier() / s.nom).string() + "'";
    }
    EXPECT_EQ(std::system(c.c_str()), 0) << c;
    return true;
  }();
  (void)faits;
  return dossier() / nom;
}

const Champ* champ_de(const FicheDetaillee& r, const std::string& genre, const std::string& cle) {
  for (const auto& f : r.etiquettes) {
    if (f.genre != genre) continue;
    for (const auto& c : f.champs) {
      if (c.cle == cle) return &c;
    }
  }
  return nullptr;
}

const Avertissement* avertissement(const FicheDetaillee& r, const std::string& code) {
  for (const auto& a : r.avertissements) {
    if (a.code == code) return &a;
  }
  return nullptr;
}

// --- The broadcast wave with every descriptive chunk ---

essai::Octets corps_bext() {
  essai::Octets b;
  champ(b, "Prise 3, micro d'ambiance", 256);
  champ(b, "Ulma Studio", 32);
  champ(b, "REF-0042", 32);
  champ(b, "2024-05-17", 10);
  champ(b, "13:45:10", 8);
  le64(b, 96000);  // two seconds at 48 kHz
  le16(b, 2);
  essai::Octets umid(64, '\0');
  for (int i = 0; i < 32; ++i) umid[i] = static_cast<char>(i + 1);
  b += umid;
  le16(b, static_cast<std::uint16_t>(-2300));
  le16(b, 540);
  le16(b, static_cast<std::uint16_t>(-150));
  le16(b, 32767);
  le16(b, static_cast<std::uint16_t>(-1800));
  b += std::string(180, '\0');
  b += "A=PCM,F=48000,W=24,M=stereo\r\nT=Ulma\r\n";
  b += std::string(3, '\0');
  return b;
}

essai::Octets bwf() {
  essai::Octets blocs = bloc_le("fmt ", fmt_pcm(2, 48000, 16));
  blocs += bloc_le("bext", corps_bext());
  blocs += bloc_le("iXML", "<BWFXML><PROJECT>Essai</PROJECT><SCENE>12<!--x--></SCENE><NOTE>a &lt; b</NOTE></BWFXML>");
  // Three cue points: 2 and 1 at the same frame, 3 a region.
  essai::Octets cue;
  le32(cue, 3);
  for (auto [id, pos] : {std::pair{2u, 24000u}, std::pair{1u, 24000u}, std::pair{3u, 4800u}}) {
    le32(cue, id);
    le32(cue, pos);
    cue += "data";
    le32(cue, 0);
    le32(cue, 0);
    le32(cue, pos);
  }
  blocs += bloc_le("cue ", cue);
  essai::Octets adtl = "adtl";
  auto texte_id = [](std::uint32_t id, const std::string& t) {
    essai::Octets o;
    le32(o, id);
    return o + t + '\0';
  };
  adtl += bloc_le("labl", texte_id(1, "Début"));
  adtl += bloc_le("labl", texte_id(2, "Deux"));
  adtl += bloc_le("note", texte_id(2, "une note"));
  essai::Octets ltxt;
  le32(ltxt, 3);
  le32(ltxt, 9600);
  ltxt += "rgn ";
  le16(ltxt, 0);
  le16(ltxt, 0);
  le16(ltxt, 0);
  le16(ltxt, 0);
  ltxt += "Refrain";
  ltxt += '\0';
  adtl += bloc_le("ltxt", ltxt);
  adtl += bloc_le("labl", texte_id(7, "Boucle A"));
  blocs += bloc_le("LIST", adtl);
  essai::Octets smpl;
  le32(smpl, 0x01000041);  // manufacturer
  le32(smpl, 5);           // product
  le32(smpl, 20833);       // period
  le32(smpl, 60);          // unity note
  le32(smpl, 0x80000000);  // half a semitone
  le32(smpl, 25);
  le32(smpl, 0x01020304);
  le32(smpl, 2);
  le32(smpl, 0);
  for (auto [id, type, debut, fin, fois] : {std::tuple{7u, 0u, 1000u, 1999u, 0u}, std::tuple{8u, 1u, 3000u, 2500u, 4u}}) {
    le32(smpl, id);
    le32(smpl, type);
    le32(smpl, debut);
    le32(smpl, fin);
    le32(smpl, 0);
    le32(smpl, fois);
  }
  blocs += bloc_le("smpl", smpl);
  blocs += bloc_le("inst", std::string("\x3C\xFF\x02\x30\x48\x01\x7F", 7));
  essai::Octets acid;
  le32(acid, 2 | 4);  // root note set, stretch
  le16(acid, 57);
  le16(acid, 0x8000);
  le32(acid, 0);
  le32(acid, 16);
  le16(acid, 4);
  le16(acid, 3);
  float tempo = 120.00049f;
  acid.append(reinterpret_cast<const char*>(&tempo), 4);
  blocs += bloc_le("acid", acid);
  essai::Octets info = "INFO";
  info += bloc_le("INAM", std::string("Titre\0", 6));
  info += bloc_le("IART", std::string("Artiste\0", 8));
  blocs += bloc_le("LIST", info);
  blocs += bloc_le("data", std::string(48000 * 4, '\0'));
  return riff(blocs);
}

TEST(Inspection, UnBroadcastWaveDonneChaqueSection) {
  const fs::path p = ecrire("bwf.wav", bwf());
  const FicheDetaillee r = metadonnees_detail(p.string());
  ASSERT_FALSE(r.erreur) << *r.erreur;
  const Technique& t = r.technique;
  EXPECT_EQ(t.conteneur, "WAV");
  EXPECT_EQ(t.codec, "PCM");
  EXPECT_EQ(t.codec_code, "pcm");
  EXPECT_EQ(t.frequence, 48000u);
  EXPECT_EQ(t.canaux, 2u);
  EXPECT_EQ(t.bits, 16u);
  EXPECT_EQ(t.bloc_octets, 4u);
  EXPECT_EQ(t.images, 48000u);
  EXPECT_EQ(t.duree, 1.0);
  EXPECT_EQ(t.debit, 1536u);

  ASSERT_TRUE(r.bext);
  const Bext& b = *r.bext;
  EXPECT_EQ(b.description, "Prise 3, micro d'ambiance");
  EXPECT_EQ(b.auteur, "Ulma Studio");
  EXPECT_EQ(b.reference, "REF-0042");
  EXPECT_EQ(b.date, "2024-05-17");
  EXPECT_EQ(b.heure, "13:45:10");
  EXPECT_EQ(b.reference_temporelle, 96000u);
  EXPECT_EQ(b.reference_secondes, 2.0);
  EXPECT_EQ(b.version, 2u);
  EXPECT_EQ(b.umid, "0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20");
  EXPECT_EQ(b.sonie, -23.0);
  EXPECT_EQ(b.plage_sonie, 5.4);
  EXPECT_EQ(b.crete_vraie, -1.5);
  EXPECT_EQ(b.sonie_max_momentanee, std::nullopt);
  EXPECT_EQ(b.sonie_max_court_terme, -18.0);
  EXPECT_EQ(b.historique, "A=PCM,F=48000,W=24,M=stereo\nT=Ulma");

  ASSERT_EQ(r.xml.size(), 1u);
  EXPECT_EQ(r.xml[0].bloc, "iXML");
  EXPECT_EQ(r.xml[0].texte,
            "<BWFXML>\n  <PROJECT>Essai</PROJECT>\n  <SCENE>\n    12\n    <!--x-->\n  </SCENE>\n"
            "  <NOTE>a &lt; b</NOTE>\n</BWFXML>");
  EXPECT_FALSE(r.xml[0].tronque);

  ASSERT_TRUE(r.acid);
  EXPECT_TRUE(r.acid->boucle);
  EXPECT_EQ(r.acid->note_midi, 57u);
  EXPECT_EQ(r.acid->temps, 16u);
  EXPECT_EQ(r.acid->mesure, "3/4");
  EXPECT_EQ(r.acid->tempo, 120.0);
  EXPECT_TRUE(r.acid->etirement);

  ASSERT_TRUE(r.echantillonneur);
  EXPECT_EQ(r.echantillonneur->note_midi, 60u);
  EXPECT_EQ(r.echantillonneur->cents, 50.0);
  EXPECT_EQ(r.echantillonneur->periode_ns, 20833u);
  EXPECT_EQ(r.echantillonneur->fabricant, 0x01000041u);
  EXPECT_EQ(r.echantillonneur->produit, 5u);
  EXPECT_EQ(r.echantillonneur->smpte_format, 25u);
  EXPECT_EQ(r.echantillonneur->smpte_decalage, 0x01020304u);

  ASSERT_TRUE(r.instrument);
  EXPECT_EQ(r.instrument->note_midi, 60);
  EXPECT_EQ(r.instrument->desaccord, -1);
  EXPECT_EQ(r.instrument->gain, 2);
  EXPECT_EQ(r.instrument->note_basse, 48);
  EXPECT_EQ(r.instrument->note_haute, 72);
  EXPECT_EQ(r.instrument->velocite_basse, 1);
  EXPECT_EQ(r.instrument->velocite_haute, 127);

  // Sorted by start, then id: the loop at 1000, the region at 4800, cue 1 before cue 2.
  ASSERT_EQ(r.marqueurs.size(), 5u);
  const auto& m = r.marqueurs;
  EXPECT_EQ(m[0].genre, "boucle");
  EXPECT_EQ(m[0].debut, 1000u);
  EXPECT_EQ(m[0].fin, 2000u);
  EXPECT_EQ(m[0].nom, "Boucle A");
  EXPECT_EQ(m[0].sens, "avant");
  EXPECT_EQ(m[0].repetitions, 0u);
  EXPECT_EQ(m[0].origine, "smpl");
  EXPECT_EQ(m[1].genre, "boucle");
  EXPECT_EQ(m[1].debut, 3000u);
  EXPECT_EQ(m[1].fin, 3001u);  // end below start
  EXPECT_EQ(m[1].sens, "aller-retour");
  EXPECT_EQ(m[1].repetitions, 4u);
  EXPECT_EQ(m[1].nom, std::nullopt);
  EXPECT_EQ(m[2].genre, "region");
  EXPECT_EQ(m[2].id, 3u);
  EXPECT_EQ(m[2].debut, 4800u);
  EXPECT_EQ(m[2].fin, 14400u);
  EXPECT_EQ(m[2].nom, "Refrain");
  EXPECT_EQ(m[2].secondes, 0.1);
  EXPECT_EQ(m[2].fin_secondes, 0.3);
  EXPECT_EQ(m[3].id, 1u);
  EXPECT_EQ(m[3].nom, "Début");
  EXPECT_EQ(m[3].secondes, 0.5);
  EXPECT_EQ(m[4].id, 2u);
  EXPECT_EQ(m[4].nom, "Deux");
  EXPECT_EQ(m[4].note, "une note");
  EXPECT_EQ(m[4].origine, "cue");

  // The chunk list agrees with the bytes.
  std::vector<std::string> ids;
  for (const auto& bl : r.blocs) {
    ids.push_back(bl.id);
    EXPECT_TRUE(bl.lu) << bl.id;
    EXPECT_FALSE(bl.tronque) << bl.id;
  }
  EXPECT_THAT(ids, ElementsAre("fmt", "bext", "iXML", "cue", "LIST/adtl", "smpl", "inst", "acid", "LIST/INFO", "data"));
  EXPECT_EQ(r.blocs[1].taille, corps_bext().size());
  EXPECT_EQ(r.blocs.back().taille, 192000u);
  EXPECT_TRUE(r.avertissements.empty());

  ASSERT_FALSE(r.etiquettes.empty());
  EXPECT_EQ(r.etiquettes[0].genre, "RIFF INFO");
  const Champ* titre = champ_de(r, "RIFF INFO", "INAM");
  ASSERT_NE(titre, nullptr);
  EXPECT_EQ(titre->valeur, "Titre");
  EXPECT_EQ(titre->nom, "TrackTitle");
}

TEST(Inspection, LeJsonEstCompactDansLOrdreDesChamps) {
  const fs::path p = ecrire("bwf_json.wav", bwf());
  const std::string texte = serialiser_fiche_detaillee(metadonnees_detail(p.string()));
  EXPECT_EQ(texte.find(": "), std::string::npos);
  EXPECT_EQ(texte.find("\n"), std::string::npos);
  const json j = json::parse(texte);
  std::vector<std::string> cles;
  for (auto it = j.begin(); it != j.end(); ++it) cles.push_back(it.key());
  // nlohmann sorts keys: compare the order in the text instead.
  std::vector<std::size_t> positions;
  for (const char* k : {"\"chemin\"", "\"nom\"", "\"taille\"", "\"modifie\"", "\"erreur\"", "\"technique\"",
                        "\"etiquettes\"", "\"bext\"", "\"xml\"", "\"acid\"", "\"marqueurs\"", "\"echantillonneur\"",
                        "\"instrument\"", "\"blocs\"", "\"avertissements\""}) {
    positions.push_back(texte.find(k));
  }
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_TRUE(j["erreur"].is_null());
  EXPECT_EQ(j["technique"]["bits_valides"], nullptr);
  EXPECT_EQ(j["bext"]["sonie"], -23);
  EXPECT_EQ(j["marqueurs"][0]["sens"], "avant");
  EXPECT_EQ(j["instrument"]["desaccord"], -1);
}

// --- Acceptance cases ---

essai::Octets riff_petit(const essai::Octets& apres_fmt, const essai::Octets& fmt = fmt_pcm(1, 8000, 16)) {
  return riff(bloc_le("fmt ", fmt) + apres_fmt);
}

essai::Octets un_cue(std::uint32_t id, std::uint32_t pos) {
  essai::Octets c;
  le32(c, 1);
  le32(c, id);
  le32(c, pos);
  c += "data";
  le32(c, 0);
  le32(c, 0);
  le32(c, pos);
  return bloc_le("cue ", c);
}

struct CasRecette {
  const char* nom;
  essai::Octets octets;
  std::optional<std::string> erreur;
  std::optional<std::string> code;  // the warning expected, if any
  std::optional<std::uint64_t> attendu, present;
  std::optional<double> secondes_premier;  // of the first marker, when there is one
};

TEST(Inspection, CasDeRecette) {
  essai::Octets trop;
  for (int i = 0; i < 5000; ++i) trop += bloc_le("JUNK", "");
  essai::Octets milliard;  // a billion cue points claimed in 28 bytes
  le32(milliard, 1000000000);
  milliard += std::string(24, '\0');
  essai::Octets liste_geante = "LIST";
  le32(liste_geante, 0xFFFFFFF0u);
  liste_geante += "INFO";
  const CasRecette cas[] = {
      {"vide", "", "illisible : format inconnu", std::nullopt, {}, {}, {}},
      {"tronque", riff_petit(bloc_le("data", std::string(100, '\0')).substr(0, 60)), {}, "tronque", 100, 52, {}},
      {"trop_de_blocs", riff_petit(trop), {}, "trop_de_blocs", std::nullopt, 4096, {}},
      {"fin_annoncee", [] {
         essai::Octets o = riff_petit(bloc_le("data", std::string(16, '\0')));
         o[4] = static_cast<char>(o[4] + 40);
         return o;
       }(), {}, "fin_annoncee", 8 + 4 + 24 + 24 + 40, 60, {}},
      {"frequence_nulle", riff_petit(un_cue(1, 800), fmt_pcm(1, 0, 16)), {}, {}, {}, {}, std::nullopt},
      {"frequence_connue", riff_petit(un_cue(1, 800)), {}, {}, {}, {}, 0.1},
      {"milliard_de_cues", riff_petit(bloc_le("cue ", milliard)), {}, {}, {}, {}, 0.0},
      {"liste_de_4_go", riff_petit(liste_geante), {}, "tronque", 0xFFFFFFF0u, 4, {}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const fs::path p = ecrire(std::string("recette_") + c.nom + ".wav", c.octets);
    const FicheDetaillee r = metadonnees_detail(p.string());
    EXPECT_EQ(r.erreur, c.erreur);
    if (c.code) {
      const Avertissement* a = avertissement(r, *c.code);
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->attendu, c.attendu);
      EXPECT_EQ(a->present, c.present);
    } else {
      EXPECT_TRUE(r.avertissements.empty()) << r.avertissements[0].code;
    }
    if (!r.marqueurs.empty()) EXPECT_EQ(r.marqueurs[0].secondes, c.secondes_premier);
  }
}

// Ten minutes of 8-bit mono at 80 kHz in a file of 48,000,000 bytes (sparse past its
// header): the bit rate is size × 8 ÷ duration.
TEST(Inspection, LeDebitDUnFichierDeDixMinutes) {
  const std::uint32_t octets = 48'000'000 - 44;
  essai::Octets tete = "RIFF";
  le32(tete, 4 + 24 + 8 + octets);
  tete += "WAVE";
  tete += bloc_le("fmt ", fmt_pcm(1, 80000, 8));
  tete += "data";
  le32(tete, octets);
  const fs::path p = ecrire("dix_minutes.wav", tete);
  fs::resize_file(p, 48'000'000);
  const FicheDetaillee r = metadonnees_detail(p.string());
  ASSERT_FALSE(r.erreur) << *r.erreur;
  EXPECT_EQ(r.taille, 48'000'000u);
  ASSERT_TRUE(r.technique.duree);
  EXPECT_DOUBLE_EQ(*r.technique.duree, 599.99945);
  EXPECT_EQ(r.technique.debit, 640u);
  EXPECT_TRUE(r.avertissements.empty());
}

// A cue point whose labelled text covers no frame is a marker named by that text.
TEST(Inspection, UnTexteDeCueSansDureeNommeLeRepere) {
  essai::Octets ltxt;
  le32(ltxt, 1);
  le32(ltxt, 0);
  ltxt += "mark";
  ltxt += std::string(8, '\0');
  ltxt += "Couplet";
  ltxt += '\0';
  const FicheDetaillee r =
      metadonnees_detail(ecrire("ltxt_nul.wav", riff_petit(un_cue(1, 800) + bloc_le("LIST", "adtl" + bloc_le("ltxt", ltxt)))).string());
  ASSERT_EQ(r.marqueurs.size(), 1u);
  EXPECT_EQ(r.marqueurs[0].genre, "marqueur");
  EXPECT_EQ(r.marqueurs[0].nom, "Couplet");
  EXPECT_EQ(r.marqueurs[0].fin, std::nullopt);
}

TEST(Inspection, UnFichierAbsentNeDonneQueSonIdentite) {
  const FicheDetaillee r = metadonnees_detail((dossier() / "absent.wav").string());
  ASSERT_TRUE(r.erreur);
  EXPECT_EQ(r.erreur->rfind("introuvable : ", 0), 0u);
  EXPECT_EQ(r.nom, "absent.wav");
  EXPECT_FALSE(r.taille);
  EXPECT_FALSE(r.modifie);
  EXPECT_FALSE(r.technique.conteneur);
  EXPECT_FALSE(r.technique.frequence);
  EXPECT_TRUE(r.blocs.empty());
  EXPECT_TRUE(r.etiquettes.empty());
}

// A FIFO with an audio name is no file to inspect: refused at once, never waited on. A
// name that is not UTF-8 comes as the page shows it (U+FFFD for the bad byte) and is
// inspected as the file it stands for.
TEST(Inspection, UnTubeEstRefuseEtUnNomNonUtf8EstLu) {
  const fs::path tube = dossier() / "tube.wav";
  fs::remove(tube);
  ASSERT_EQ(::mkfifo(tube.c_str(), 0600), 0);
  auto fiche = std::async(std::launch::async, [&] { return metadonnees_detail(tube.string()); });
  if (fiche.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Let every waiting open through, so that the test ends.
    do {
      const int fd = ::open(tube.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    } while (fiche.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
    FAIL() << "the inspection waited on a FIFO";
  }
  const FicheDetaillee r = fiche.get();
  EXPECT_EQ(r.erreur, "illisible : pas un fichier ordinaire");
  EXPECT_FALSE(r.technique.conteneur);

  ecrire("x\xE9.wav", riff(bloc_le("fmt ", fmt_pcm(1, 8000, 16)) + bloc_le("data", essai::Octets(800, '\0'))));
  const FicheDetaillee n = metadonnees_detail((dossier() / "x\xEF\xBF\xBD.wav").string());
  EXPECT_EQ(n.erreur, std::nullopt);
  EXPECT_EQ(n.nom, "x\xEF\xBF\xBD.wav");
  EXPECT_EQ(n.technique.frequence, 8000u);
}

// The raw PCM containers our own readers take are named by their first bytes, and their
// companded codings count 8 bits.
TEST(Inspection, LesConteneursPcmBrutsSontNommes) {
  std::string au = ".snd";
  for (std::uint32_t v : {24u, 4000u, 1u, 8000u, 1u}) {
    for (int k = 3; k >= 0; --k) au.push_back(static_cast<char>(v >> (8 * k)));
  }
  au += std::string(4000, '\x7F');
  std::string voc = std::string("Creative Voice File\x1A\x1A\x00\x0A\x01\x29\x11", 26);
  voc += std::string("\x01\xD2\x0F\x00\x9C\x00", 6) + std::string(4048, '\x80') + std::string(1, '\0');
  // Wave64: GUIDs, 64-bit sizes counting their 24-byte headers, a 16-bit mono fmt.
  const std::string guid_wave("\x77\x61\x76\x65\xF3\xAC\xD3\x11\x8C\xD1\x00\xC0\x4F\x8E\xDB\x8A", 16);
  const auto guid = [](const char* id) { return std::string(id, 4) + std::string("\xF3\xAC\xD3\x11\x8C\xD1\x00\xC0\x4F\x8E\xDB\x8A", 12); };
  const auto taille = [](std::uint64_t v) {
    std::string o;
    for (int k = 0; k < 8; ++k) o.push_back(static_cast<char>(v >> (8 * k)));
    return o;
  };
  const std::string w64 = std::string("riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\x00\x00", 16) +
                          taille(40 + 40 + 24 + 1600) + guid_wave + guid("fmt ") + taille(40) + fmt_pcm(1, 8000, 16) +
                          guid("data") + taille(24 + 1600) + std::string(1600, '\0');
  const struct {
    const char* nom;
    std::string octets;
    const char* conteneur;
    std::uint16_t bits;
  } cas[] = {
      {"mulaw.au", au, "AU", 8},
      {"u8.voc", voc, "VOC", 8},
      {"mono.w64", w64, "Wave64", 16},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const FicheDetaillee r = metadonnees_detail(ecrire(c.nom, c.octets).string());
    EXPECT_EQ(r.erreur, std::nullopt);
    EXPECT_EQ(r.technique.conteneur, c.conteneur);
    EXPECT_EQ(r.technique.bits, c.bits);
    EXPECT_EQ(r.technique.frequence, c.nom[0] == 'u' ? 10000u : 8000u);
  }
}

TEST(Inspection, UnMilliardDeCuesEnDeuxPointsNeDonneQueCeuxPresents) {
  essai::Octets c;
  le32(c, 1000000000);
  for (std::uint32_t i = 0; i < 2; ++i) {
    le32(c, i);
    le32(c, 10 * i);
    c += "data";
    le32(c, 0);
    le32(c, 0);
    le32(c, 0);
  }
  const FicheDetaillee r = metadonnees_detail(ecrire("milliard.wav", riff_petit(bloc_le("cue ", c))).string());
  ASSERT_EQ(r.marqueurs.size(), 2u);
  EXPECT_EQ(r.marqueurs[1].debut, 10u);
}

// --- The RIFF-family walk ---

TEST(Inspection, UnListeImpaireSansOctetDeBourrageNePerdPasLeBlocSuivant) {
  essai::Octets info = "INFO" + bloc_le("INAM", "abc");  // body of 11 bytes, odd
  const essai::Octets sans_bourrage = riff_petit(bloc_le("LIST", info, false) + bloc_le("data", std::string(8, '\0')));
  const FicheDetaillee r = metadonnees_detail(ecrire("liste_impaire.wav", sans_bourrage).string());
  ASSERT_EQ(r.blocs.size(), 3u);
  EXPECT_EQ(r.blocs[2].id, "data");
  EXPECT_EQ(r.technique.octets_audio, 8u);

  // With the pad byte, the walk skips it.
  const FicheDetaillee r2 = metadonnees_detail(
      ecrire("liste_paire.wav", riff_petit(bloc_le("LIST", info) + bloc_le("data", std::string(8, '\0')))).string());
  ASSERT_EQ(r2.blocs.size(), 3u);
  EXPECT_EQ(r2.blocs[2].id, "data");
}

TEST(Inspection, UnRf64PrendLesTaillesDuDs64) {
  essai::Octets ds64;
  le64(ds64, 0xFFFFFFFFull);  // riff size: larger than the file on purpose? no: unknown-size marker
  le64(ds64, 400);
  le64(ds64, 100);
  le32(ds64, 0);
  essai::Octets data = "data";
  le32(data, 0xFFFFFFFFu);
  data += std::string(400, '\0');
  essai::Octets o = "RF64";
  le32(o, 0xFFFFFFFFu);
  o += "WAVE" + bloc_le("ds64", ds64) + bloc_le("fmt ", fmt_pcm(2, 8000, 16)) + data;
  // riff64 = declared size: the file is 12 + 36 + 24 + 408 bytes.
  o.replace(20, 8, [&] {
    essai::Octets v;
    le64(v, o.size() - 8);
    return v;
  }());
  const FicheDetaillee r = metadonnees_detail(ecrire("rf64.wav", o).string());
  EXPECT_EQ(r.technique.conteneur, "RF64");
  ASSERT_EQ(r.blocs.size(), 3u);
  EXPECT_EQ(r.blocs[2].id, "data");
  EXPECT_EQ(r.blocs[2].taille, 400u);
  EXPECT_EQ(r.technique.images, 100u);
  EXPECT_TRUE(r.avertissements.empty());
  // An RF64 file is never given to the tag reader.
  EXPECT_TRUE(r.etiquettes.empty());

  // Without ds64 the data runs to the end of the file, and the RIFF size FFFFFFFF
  // announces nothing.
  essai::Octets sans = "RF64";
  le32(sans, 0xFFFFFFFFu);
  sans += "WAVE" + bloc_le("fmt ", fmt_pcm(2, 8000, 16)) + data.substr(0, 8 + 40);
  const FicheDetaillee r2 = metadonnees_detail(ecrire("rf64_sans_ds64.wav", sans).string());
  ASSERT_EQ(r2.blocs.size(), 2u);
  EXPECT_EQ(r2.blocs[1].taille, 40u);
  EXPECT_TRUE(r2.avertissements.empty());
}

TEST(Inspection, LEnteteExtensible) {
  essai::Octets fmt = fmt_pcm(2, 48000, 32, 0xFFFE);
  le16(fmt, 22);
  le16(fmt, 24);  // valid bits
  le32(fmt, 3);   // FL FR
  le16(fmt, 1);   // PCM sub-format
  fmt += std::string(14, '\0');
  FicheDetaillee r = metadonnees_detail(ecrire("extensible.wav", riff(bloc_le("fmt ", fmt) + bloc_le("data", std::string(16, '\0')))).string());
  EXPECT_EQ(r.technique.codec, "PCM (extensible)");
  EXPECT_EQ(r.technique.codec_code, "pcm");
  EXPECT_EQ(r.technique.bits, 32u);
  EXPECT_EQ(r.technique.bits_valides, 24u);
  EXPECT_EQ(r.technique.disposition, "FL FR");
  EXPECT_EQ(r.technique.images, 2u);

  // A "fmt " of two bytes: read, codec only.
  r = metadonnees_detail(ecrire("fmt2.wav", riff(bloc_le("fmt ", std::string("\x22\x00", 2)) + bloc_le("JUNK", std::string(8, 0)))).string());
  ASSERT_FALSE(r.blocs.empty());
  EXPECT_TRUE(r.blocs[0].lu);
  EXPECT_EQ(r.technique.codec, "0x0022");
  EXPECT_FALSE(r.technique.frequence);
}

TEST(Inspection, UnFichierWaveSansEnteteRiffEstDecritParLesAutresPasses) {
  essai::Octets o = riff_petit(bloc_le("data", std::string(16, '\0')));
  o.replace(0, 4, "XXXX");
  const FicheDetaillee r = metadonnees_detail(ecrire("faux_riff.wav", o).string());
  EXPECT_EQ(r.technique.conteneur, "WAV");
  EXPECT_TRUE(r.blocs.empty());
}

// --- The chunk decoders on their own bytes ---

TEST(Inspection, BextEnVersionUnOuSansSonie) {
  struct Cas {
    std::uint16_t version;
    std::int16_t valeurs[5];
    std::optional<double> sonie, plage;
  };
  const Cas cas[] = {
      {1, {-2300, 500, 0, 0, 0}, std::nullopt, std::nullopt},
      {2, {0, 0, 0, 0, 0}, std::nullopt, std::nullopt},
      {2, {-2300, 0, 0, 0, 0}, -23.0, 0.0},
  };
  for (const auto& c : cas) {
    essai::Octets b = corps_bext().substr(0, 346);
    le16(b, c.version);
    b += std::string(64, '\0');
    for (auto v : c.valeurs) le16(b, static_cast<std::uint16_t>(v));
    b += std::string(180, '\0');
    FicheDetaillee r;
    lire_bext(ulma::Octets(b.begin(), b.end()), r);
    ASSERT_TRUE(r.bext);
    EXPECT_EQ(r.bext->sonie, c.sonie);
    EXPECT_EQ(r.bext->plage_sonie, c.plage);
    EXPECT_FALSE(r.bext->umid);
    EXPECT_FALSE(r.bext->historique);  // exactly 602 bytes
  }
  // Too short: cleared.
  FicheDetaillee r;
  r.bext = Bext{};
  lire_bext(ulma::Octets(100, 0), r);
  EXPECT_FALSE(r.bext);
}

TEST(Inspection, AcidSmplInst) {
  struct CasAcid {
    std::uint32_t drapeaux;
    float tempo;
    bool boucle;
    std::optional<std::uint16_t> note;
    std::optional<double> tempo_attendu;
  };
  for (const auto& c : {CasAcid{0, 0.0f, true, std::nullopt, std::nullopt}, CasAcid{1, 2000.0f, false, std::nullopt, std::nullopt},
                        CasAcid{2, 95.5f, true, 200, 95.5}}) {
    essai::Octets a;
    le32(a, c.drapeaux);
    le16(a, 60);
    le16(a, 0);
    le32(a, 0);
    le32(a, 8);
    le16(a, 0);
    le16(a, 4);
    a.append(reinterpret_cast<const char*>(&c.tempo), 4);
    FicheDetaillee r;
    lire_acid(ulma::Octets(a.begin(), a.end()), r);
    ASSERT_TRUE(r.acid);
    EXPECT_EQ(r.acid->boucle, c.boucle);
    EXPECT_EQ(r.acid->note_midi, c.note == 200 ? std::optional<std::uint16_t>(60) : c.note);
    EXPECT_EQ(r.acid->tempo, c.tempo_attendu);
    EXPECT_FALSE(r.acid->mesure);  // denominator 0
  }
  FicheDetaillee r;
  lire_inst(ulma::Octets{0xC8, 0xFF, 0, 0, 127, 0, 127}, r);
  ASSERT_TRUE(r.instrument);
  EXPECT_EQ(r.instrument->note_midi, 200);
  EXPECT_EQ(r.instrument->desaccord, -1);
  // A short smpl or inst leaves what an earlier chunk set.
  lire_inst(ulma::Octets{1, 2}, r);
  EXPECT_EQ(r.instrument->note_midi, 200);
  r.echantillonneur = Echantillonneur{};
  r.echantillonneur->note_midi = 9;
  lire_smpl(ulma::Octets(12, 0), r);
  EXPECT_EQ(r.echantillonneur->note_midi, 9u);
}

TEST(Inspection, TextesDesBlocs) {
  const std::pair<std::string, std::string> noms[] = {
      {"fmt ", "fmt"}, {"ID3 ", "ID3"}, {"(c) ", "(c)"}, {std::string("a\x01\xFF ", 4), "a\\x01\\xFF"}};
  for (const auto& [id, nom] : noms) EXPECT_EQ(nom_de_bloc(reinterpret_cast<const std::uint8_t*>(id.data())), nom);
  EXPECT_EQ(texte_trame_id3(std::string("\x01\x02\xFF", 3)), "0102FF");
  EXPECT_EQ(texte_trame_id3(std::string(65, '\x01')), "<65 o>");
  EXPECT_EQ(texte_trame_id3("abc"), "abc");
  EXPECT_EQ(texte_trame_id3(""), "");
  EXPECT_EQ(normaliser_fins_de_ligne(std::string("  a\r\nb\rc\0\0", 11)), "a\nb\nc");
  EXPECT_EQ(normaliser_fins_de_ligne(std::string(" \0", 2)), std::nullopt);

  // An XML chunk declared as 5 MiB: shown cut, with the warning.
  FicheDetaillee r;
  nettoyer_xml(r, "iXML", ulma::Octets{'<', 'a', '/', '>'}, 5u << 20);
  ASSERT_EQ(r.xml.size(), 1u);
  EXPECT_TRUE(r.xml[0].tronque);
  EXPECT_EQ(r.xml[0].texte, "<a/>");
  ASSERT_EQ(r.avertissements.size(), 1u);
  EXPECT_EQ(r.avertissements[0].code, "texte_coupe");
  EXPECT_EQ(r.avertissements[0].attendu, 5u << 20);
  EXPECT_EQ(r.avertissements[0].present, 4u);
  // Unterminated tags and comments run to the end; the depth never goes below zero.
  FicheDetaillee r2;
  const std::string x = "</z><a><b>t</b><!-- sans fin";
  nettoyer_xml(r2, "XMP", ulma::Octets(x.begin(), x.end()), x.size());
  EXPECT_EQ(r2.xml[0].texte, "</z>\n<a>\n  <b>t</b>\n  <!-- sans fin");
}

// --- AIFF, AIFC, CAF ---

essai::Octets marques() {
  essai::Octets m;
  be16(m, 2);
  be16(m, 1);
  be32(m, 100);
  m += '\x05';
  m += "Intro";  // count + 5 = 6 bytes: no pad
  be16(m, 2);
  be32(m, 900);
  m += '\x04';
  m += "Fin!";
  m += '\0';  // count + 4 = 5 bytes: pad
  return m;
}

// COMM (mono, 24 bits, 44,100 frames declared), MARK, INST with two loops, COMT, NAME,
// AUTH, (c), ANNO, an unknown APPL and a short SSND.
essai::Octets aiff_complet() {
  essai::Octets inst = std::string("\x3C\x00\x30\x48\x01\x7F", 6);
  be16(inst, static_cast<std::uint16_t>(-3));
  be16(inst, 2);  // sustain: alternating, markers 1 to 2
  be16(inst, 1);
  be16(inst, 2);
  be16(inst, 1);  // release: forward, marker 1 to 9 (absent)
  be16(inst, 1);
  be16(inst, 9);
  essai::Octets comt;
  be16(comt, 2);
  be32(comt, 0);
  be16(comt, 0);
  be16(comt, 3);
  comt += "Un!";
  comt += '\0';
  be32(comt, 0);
  be16(comt, 2);
  be16(comt, 4);
  comt += "Deux";
  essai::Octets ssnd;
  be32(ssnd, 0);
  be32(ssnd, 0);
  ssnd += std::string(2000 * 3, '\0');
  return aiff(bloc_be("COMM", comm(1, 44100, 24, 44100)) + bloc_be("MARK", marques()) + bloc_be("INST", inst) +
              bloc_be("COMT", comt) + bloc_be("NAME", "Nom") + bloc_be("AUTH", "Auteur") + bloc_be("(c) ", "2024 Ulma") +
              bloc_be("ANNO", "Note A") + bloc_be("APPL", "stoc1234") + bloc_be("SSND", ssnd));
}

TEST(Inspection, UnAiffAvecMarqueursInstrumentEtTextes) {
  const FicheDetaillee r = metadonnees_detail(ecrire("complet.aiff", aiff_complet()).string());
  const Technique& t = r.technique;
  EXPECT_EQ(t.conteneur, "AIFF");
  EXPECT_EQ(t.codec, "PCM");
  EXPECT_EQ(t.frequence, 44100u);
  EXPECT_EQ(t.bits, 24u);
  EXPECT_EQ(t.bloc_octets, 3u);
  EXPECT_EQ(t.images, 44100u);  // from COMM, though SSND is shorter
  EXPECT_EQ(t.octets_audio, 6000u);
  EXPECT_EQ(t.duree, 1.0);
  ASSERT_TRUE(r.instrument);
  EXPECT_EQ(r.instrument->note_midi, 60);
  EXPECT_EQ(r.instrument->note_basse, 48);
  EXPECT_EQ(r.instrument->gain, -3);
  ASSERT_EQ(r.marqueurs.size(), 3u);
  EXPECT_EQ(r.marqueurs[0].nom, "Intro");
  EXPECT_EQ(r.marqueurs[0].origine, "MARK");
  EXPECT_EQ(r.marqueurs[1].genre, "boucle");
  EXPECT_EQ(r.marqueurs[1].nom, "sustain");
  EXPECT_EQ(r.marqueurs[1].sens, "aller-retour");
  EXPECT_EQ(r.marqueurs[1].fin, 900u);
  EXPECT_EQ(r.marqueurs[2].nom, "Fin!");
  std::vector<std::string> ids;
  for (const auto& b : r.blocs) ids.push_back(b.id);
  EXPECT_THAT(ids, ElementsAre("COMM", "MARK", "INST", "COMT", "NAME", "AUTH", "(c)", "ANNO", "APPL/stoc", "SSND"));
  EXPECT_FALSE(r.blocs[8].lu);
  const std::vector<std::pair<std::string, std::string>> attendus = {
      {"NAME", "Nom"}, {"AUTH", "Auteur"}, {"(c)", "2024 Ulma"}, {"ANNO", "Note A"}, {"COMT", "Un!"}, {"COMT [2]", "Deux"}};
  ASSERT_FALSE(r.etiquettes.empty());
  EXPECT_EQ(r.etiquettes[0].genre, "AIFF");
  ASSERT_EQ(r.etiquettes[0].champs.size(), attendus.size());
  for (std::size_t i = 0; i < attendus.size(); ++i) {
    EXPECT_EQ(r.etiquettes[0].champs[i].cle, attendus[i].first);
    EXPECT_EQ(r.etiquettes[0].champs[i].valeur, attendus[i].second);
  }
  EXPECT_TRUE(r.avertissements.empty());
}

TEST(Inspection, CompressionsAifc) {
  struct Cas {
    const char* type;
    const char* nom;
    std::uint32_t freq_bits;  // exponent replaced by 7FFF when 0
    const char* codec;
    std::optional<std::string> code;
    std::optional<std::uint16_t> bloc;
  };
  const Cas cas[] = {
      {"sowt", "", 44100, "PCM (sowt)", "pcm", 4},
      {"fl32", "", 44100, "IEEE float (fl32)", "float", 4},
      {"zzzz", "Maison", 44100, "Maison (zzzz)", std::nullopt, std::nullopt},
      {"NONE", "", 0, "PCM", "pcm", 4},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.type);
    essai::Octets co = comm(2, 10, 16, 44100);
    if (c.freq_bits == 0) {
      co[8] = '\x7F';
      co[9] = '\xFF';
    }
    co += c.type;
    co += static_cast<char>(std::strlen(c.nom));
    co += c.nom;
    const FicheDetaillee r = metadonnees_detail(
        ecrire(std::string("aifc_") + c.type + ".aifc", aiff(bloc_be("COMM", co) + bloc_be("SSND", std::string(48, '\0')), "AIFC")).string());
    EXPECT_EQ(r.technique.conteneur, "AIFC");
    EXPECT_EQ(r.technique.codec, c.codec);
    EXPECT_EQ(r.technique.codec_code, c.code);
    EXPECT_EQ(r.technique.bloc_octets, c.bloc);
    EXPECT_EQ(r.technique.frequence, c.freq_bits == 0 ? std::nullopt : std::optional<std::uint32_t>(44100));
  }
}

TEST(Inspection, CafCoupeEtInfo) {
  essai::Octets info;
  be32(info, 2);
  info += std::string("title\0Song\0artist\0\0", 19);
  essai::Octets o = "caff";
  be16(o, 1);
  be16(o, 0);
  o += bloc_caf("info", info) + bloc_caf("zzzz", "ab") + bloc_caf("data", std::string(104, '\0'), -1);
  const FicheDetaillee r = metadonnees_detail(ecrire("coupe.caf", o).string());
  EXPECT_EQ(r.technique.conteneur, "CAF");
  ASSERT_EQ(r.blocs.size(), 3u);
  EXPECT_FALSE(r.blocs[1].lu);
  EXPECT_EQ(r.blocs[2].taille, 104u);
  EXPECT_EQ(r.technique.octets_audio, 100u);
  const Champ* titre = champ_de(r, "CAF info", "title");
  const Champ* artiste = champ_de(r, "CAF info", "artist");
  ASSERT_TRUE(titre && artiste);
  EXPECT_EQ(titre->valeur, "Song");
  EXPECT_EQ(artiste->valeur, "");
}

// --- Files ffmpeg writes, against ffprobe and mediainfo ---

fs::path mp3_familles();

// The files of the comparisons: those written here byte by byte, else those of ffmpeg.
fs::path fixture(const std::string& nom) {
  if (nom == "bwf.wav") return ecrire(nom, bwf());
  if (nom == "complet.aiff") return ecrire(nom, aiff_complet());
  if (nom == "familles.mp3") return mp3_familles();
  return ffmpeg(nom);
}

struct Sonde {
  std::uint32_t frequence = 0, canaux = 0;
  double duree = 0;
};

Sonde ffprobe(const fs::path& p) {
  const json j = json::parse(sortie_de("ffprobe -v error -select_streams a:0 -show_entries "
                                       "format=duration:stream=sample_rate,channels -of json '" + p.string() + "'"));
  Sonde s;
  s.duree = std::stod(j["format"]["duration"].get<std::string>());
  s.frequence = static_cast<std::uint32_t>(std::stoul(j["streams"][0]["sample_rate"].get<std::string>()));
  s.canaux = j["streams"][0]["channels"];
  return s;
}

Sonde mediainfo(const fs::path& p) {
  const json j = json::parse(sortie_de("mediainfo --Output=JSON '" + p.string() + "'"));
  Sonde s;
  // Values are texts, or numbers in some versions' output.
  const auto nombre = [](const json& v) { return v.is_string() ? std::stod(v.get<std::string>()) : v.get<double>(); };
  for (const auto& piste : j["media"]["track"]) {
    if (piste["@type"] != "Audio") continue;
    s.frequence = static_cast<std::uint32_t>(nombre(piste["SamplingRate"]));
    s.canaux = static_cast<std::uint32_t>(nombre(piste["Channels"]));
    s.duree = nombre(piste["Duration"]);
    break;
  }
  return s;
}

TEST(Inspection, LesValeursTechniquesRejoignentFfprobeEtMediainfo) {
  struct Cas {
    const char* nom;
    const char* conteneur;
    const char* codec;
    bool duree_mediainfo = true;  // mediainfo halves the duration of big-endian PCM in CAF
    bool duree = true;            // false: the header's length is not the sound's (see below)
  };
  const Cas cas[] = {
      {"pcm.caf", "CAF", "pcm_s16be", false},
      {"alac.caf", "CAF", "alac"},
      {"v23.mp3", "MP3", "MPEG-1 Layer III"},
      {"v24.mp3", "MP3", "MPEG-1 Layer III"},
      {"familles.mp3", "MP3", "MPEG-1 Layer III"},  // ID3v2.3 and APE written here
      {"tags.flac", "FLAC", "FLAC"},
      {"tags.ogg", "Ogg", "Vorbis"},
      {"atomes.m4a", "MP4", "AAC"},
      // The tag reader calls every "mp4a" entry AAC and knows no other codec: MP3 and FLAC
      // are named by the decoder pass.
      {"mp3.mp4", "MP4", "mp3"},
      {"flac.mp4", "MP4", "flac"},
      {"plain.wav", "WAV", "PCM"},
      {"plain.aiff", "AIFF", "PCM"},
      {"sowt.aiff", "AIFC", "PCM (sowt)"},
      {"tags.wma", "ASF", "WMA"},  // through the system decoder
      {"bwf.wav", "WAV", "PCM"},  // written byte by byte, every descriptive chunk
      // COMM declares 44,100 frames and SSND holds 2,000: the report gives the header's
      // second, the other tools the data's length.
      {"complet.aiff", "AIFF", "PCM", false, false},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const fs::path p = fixture(c.nom);
    const FicheDetaillee r = metadonnees_detail(p.string());
    ASSERT_FALSE(r.erreur);
    EXPECT_EQ(r.technique.conteneur, c.conteneur);
    EXPECT_EQ(r.technique.codec, c.codec);
    const Sonde sondes[] = {ffprobe(p), mediainfo(p)};
    for (const Sonde& s : sondes) {
      EXPECT_EQ(r.technique.frequence, s.frequence);
      EXPECT_EQ(r.technique.canaux, s.canaux);
      ASSERT_TRUE(r.technique.duree);
      if (c.duree && (&s == &sondes[0] || c.duree_mediainfo)) EXPECT_NEAR(*r.technique.duree, s.duree, 0.06);
    }
    // MP4: the length played, by the edit list, not the media's with the encoder's priming
    // (23 ms of AAC at 44.1 kHz).
    if (std::string(c.conteneur) == "MP4") {
      EXPECT_NEAR(*r.technique.duree, sondes[0].duree, 0.002);
    }
  }
}

// The MPEG channel mode is that of the sound frames, not of the encoder's Info frame that
// precedes them (which says "stereo" over joint stereo).
TEST(Inspection, LeModeMpegEstCeluiDesTrames) {
  const struct {
    const char* nom;
    const char* mode;
  } cas[] = {
      {"joint.mp3", "joint stereo"},
      {"stereo.mp3", "stereo"},
      {"brut.mp3", "mono"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    EXPECT_EQ(metadonnees_detail(ffmpeg(c.nom).string()).technique.mode, c.mode);
  }
}

// ASF goes to the system decoder alone: a WMA it decodes gives its sound's values and no
// family (neither the tag reader nor that decoder reads ASF tags); an ASF header it
// cannot open gives the warning "wma_non_lu" and no error.
TEST(Inspection, UnAsf) {
  const FicheDetaillee r = metadonnees_detail(ffmpeg("tags.wma").string());
  ASSERT_FALSE(r.erreur) << *r.erreur;
  EXPECT_EQ(r.technique.conteneur, "ASF");
  EXPECT_EQ(r.technique.codec, "WMA");
  EXPECT_EQ(r.technique.frequence, 44100u);
  EXPECT_TRUE(r.etiquettes.empty());
  EXPECT_TRUE(r.avertissements.empty());
  EXPECT_TRUE(r.blocs.empty());

  essai::Octets faux = std::string("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
  faux += std::string(200, '\0');
  const FicheDetaillee f = metadonnees_detail(ecrire("faux.wma", faux).string());
  EXPECT_EQ(f.erreur, std::nullopt);
  EXPECT_EQ(f.technique.conteneur, "ASF");
  EXPECT_EQ(f.technique.frequence, std::nullopt);
  ASSERT_EQ(f.avertissements.size(), 1u);
  EXPECT_EQ(f.avertissements[0].code, "wma_non_lu");
}

// Every file of the inspection's list through the test driver, each answer the report
// of the command in this process, byte for byte.
TEST(Inspection, LeRapportParLePiloteEstCeluiDeLaCommande) {
  const fs::path bwf_ = ecrire("pilote_bwf.wav", bwf());
  const fs::path aiff_ = ffmpeg("pilote.aiff");
  const fs::path absent = dossier() / "pilote_absent.wav";
  std::vector<fs::path> chemins = {bwf_, aiff_, absent};
  for (const char* nom : {"complet.aiff", "sowt.aiff", "pcm.caf", "alac.caf", "v23.mp3", "v24.mp3", "familles.mp3",
                          "image.flac", "commentaires.ogg", "atomes.m4a", "trkn.m4a"}) {
    chemins.push_back(fixture(nom));
  }
  const fs::path entree = dossier() / "pilote_req.jsonl", sortie = dossier() / "pilote_rep.jsonl";
  {
    std::ofstream e(entree);
    for (const fs::path& p : chemins) {
      e << json{{"commande", "metadonnees_detail"}, {"arguments", {{"chemin", p.string()}}}}.dump() << "\n";
    }
    e << R"({"commande":"metadonnees_detail","arguments":{"chemin":7}})" << "\n";
  }
  const std::string c = "env HOME='" + dossier().string() + "' XDG_DATA_HOME='" + (dossier() / "donnees").string() + "' " +
                        ULMA_PILOTE + " < '" + entree.string() + "' > '" + sortie.string() + "'";
  ASSERT_EQ(std::system(c.c_str()), 0);
  std::ifstream f(sortie);
  std::vector<std::string> r;
  for (std::string l; std::getline(f, l);) r.push_back(l);
  ASSERT_EQ(r.size(), chemins.size() + 1);
  for (std::size_t i = 0; i < chemins.size(); ++i) {
    EXPECT_EQ(r[i], "{\"ok\":" + serialiser_fiche_detaillee(metadonnees_detail(chemins[i].string())) + "}") << chemins[i];
  }
  const json rapport = json::parse(r[0])["ok"];
  EXPECT_EQ(rapport["bext"]["auteur"], "Ulma Studio");
  EXPECT_EQ(rapport["marqueurs"].size(), 5u);
  EXPECT_THAT(json::parse(r[2])["ok"]["erreur"].get<std::string>(), ::testing::StartsWith("introuvable : "));
  const json aiff_complet_ = json::parse(r[3])["ok"];
  EXPECT_EQ(aiff_complet_["etiquettes"][0]["genre"], "AIFF");
  EXPECT_EQ(aiff_complet_["instrument"]["gain"], -3);
  EXPECT_EQ(json::parse(r[9])["ok"]["etiquettes"][1]["genre"], "APE");
  const std::string& erreur_type = r.back();
  EXPECT_THAT(erreur_type, ::testing::HasSubstr("metadonnees_detail"));
  EXPECT_THAT(erreur_type, ::testing::Not(::testing::HasSubstr("\"ok\"")));
}

// An MP3 stream of ffmpeg's without tags, given an ID3v2.3 tag (two artists separated by
// a zero, a comment in English, one in French with a description) and an APE tag.
fs::path mp3_familles() {
  essai::Octets cadres = cadre_id3(3, "TPE1", std::string("\0Un\0Deux", 8));
  cadres += cadre_id3(3, "COMM", std::string("\0eng\0Bonjour", 12));
  cadres += cadre_id3(3, "COMM", std::string("\0fraDesc\0Salut", 14));
  std::ifstream in(ffmpeg("brut.mp3"), std::ios::binary);
  const std::string flux((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ecrire("familles.mp3", id3v2(3, cadres) + flux + ape({{"Artist", "Ape"}, {"Year", "2020"}}));
}

TEST(Inspection, FamillesDEtiquettes) {
  FicheDetaillee r = metadonnees_detail(mp3_familles().string());
  ASSERT_GE(r.etiquettes.size(), 2u);
  EXPECT_EQ(r.etiquettes[0].genre, "ID3v2.3");
  EXPECT_EQ(r.etiquettes[1].genre, "APE");
  const Champ* artistes = champ_de(r, "ID3v2.3", "TPE1");
  ASSERT_NE(artistes, nullptr);
  EXPECT_EQ(artistes->valeur, "Un / Deux");
  EXPECT_EQ(artistes->nom, "TrackArtist");
  ASSERT_NE(champ_de(r, "ID3v2.3", "COMM [eng]"), nullptr);
  EXPECT_EQ(champ_de(r, "ID3v2.3", "COMM [eng]")->valeur, "Bonjour");
  ASSERT_NE(champ_de(r, "ID3v2.3", "COMM:Desc [fra]"), nullptr);
  ASSERT_NE(champ_de(r, "APE", "Year"), nullptr);
  EXPECT_EQ(champ_de(r, "APE", "Year")->nom, "RecordingDate");
  EXPECT_TRUE(r.technique.mode);

  // ID3v2.4 through ffmpeg.
  r = metadonnees_detail(ffmpeg("v24_familles.mp3").string());
  ASSERT_NE(champ_de(r, "ID3v2.4", "TPE1"), nullptr);

  // MP4 track numbers, FLAC with a picture, Ogg Vorbis comments with their vendor.
  r = metadonnees_detail(ffmpeg("trkn.m4a").string());
  ASSERT_NE(champ_de(r, "MP4", "trkn"), nullptr);
  EXPECT_EQ(champ_de(r, "MP4", "trkn")->valeur, "3/12");
  EXPECT_EQ(r.technique.bits, std::nullopt);  // AAC: the sound description's 16 is no resolution
  r = metadonnees_detail(ffmpeg("trkn_seul.m4a").string());
  ASSERT_NE(champ_de(r, "MP4", "trkn"), nullptr);
  EXPECT_EQ(champ_de(r, "MP4", "trkn")->valeur, "3");

  r = metadonnees_detail(ffmpeg("image.flac").string());
  ASSERT_NE(champ_de(r, "Vorbis", "ARTIST"), nullptr);
  ASSERT_NE(champ_de(r, "Vorbis", "vendor"), nullptr);
  EXPECT_EQ(champ_de(r, "Vorbis", "vendor")->nom, "Vendor");
  r = metadonnees_detail(ffmpeg("commentaires.ogg").string());
  ASSERT_NE(champ_de(r, "Vorbis", "ARTIST"), nullptr);
}

// A family lists its fields in the file's order, not sorted by key (the tag library's
// maps sort them): ffmpeg writes title, artist, album in the order given (ffprobe reads
// them back so), and a RIFF INFO list is written here by hand.
TEST(Inspection, LesEtiquettesGardentLOrdreDuFichier) {
  const essai::Octets pcm = bloc_le("fmt ", fmt_pcm(2, 44100, 16)) + bloc_le("data", std::string(4000, '\0'));
  const fs::path wav = ecrire("ordre.wav", riff(pcm + bloc_le("LIST", "INFO" + bloc_le("INAM", std::string("Un\0", 3)) +
                                                                   bloc_le("IART", std::string("Deux", 4)) +
                                                                   bloc_le("IPRD", std::string("Trois\0", 6)))));
  const struct {
    fs::path chemin;
    const char* famille;
  } cas[] = {
      {ffmpeg("ordre.flac"), "Vorbis"}, {ffmpeg("ordre.ogg"), "Vorbis"}, {ffmpeg("ordre.opus"), "Vorbis"},
      {ffmpeg("ordre.m4a"), "MP4"},     {ffmpeg("ordre.wv"), "APE"},     {wav, "RIFF INFO"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.chemin.filename().string());
    const FicheDetaillee r = metadonnees_detail(c.chemin.string());
    const auto f = std::find_if(r.etiquettes.begin(), r.etiquettes.end(),
                                [&](const FamilleEtiquettes& e) { return e.genre == c.famille; });
    ASSERT_NE(f, r.etiquettes.end());
    std::vector<std::string> valeurs;
    for (const Champ& ch : f->champs) {
      if (ch.valeur == "Un" || ch.valeur == "Deux" || ch.valeur == "Trois") valeurs.push_back(ch.valeur);
    }
    EXPECT_EQ(valeurs, (std::vector<std::string>{"Un", "Deux", "Trois"}));
  }
}

// The tag reader refusing a file it detected (TagLib's WAV reader accepts every damaged
// WAV tried, hence the pass's own switch): its families are dropped, and the warning
// "etiquettes" is given when the file holds a tag chunk (ID3v2 or RIFF INFO) or has no
// chunk walk at all (an MP3); a WAV without tag chunks has nothing to warn about. Read,
// the same files give their families and no warning.
TEST(Inspection, UnRefusDuLecteurDEtiquettes) {
  const essai::Octets pcm = bloc_le("fmt ", fmt_pcm(2, 44100, 16)) + bloc_le("data", std::string(4000, '\0'));
  std::ifstream in(mp3_familles(), std::ios::binary);
  const essai::Octets mp3((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct Cas {
    const char* nom;
    essai::Octets octets;
    const char* famille;  // read when not refused
    bool avertissement;   // when refused
  };
  const Cas cas[] = {
      {"refus_id3.wav", riff(pcm + bloc_le("id3 ", id3v2(3, cadre_id3(3, "TIT2", std::string("\0Titre", 6))))), "ID3v2.3", true},
      {"refus_info.wav", riff(pcm + bloc_le("LIST", "INFO" + bloc_le("INAM", std::string("Titre\0", 6)))), "RIFF INFO", true},
      {"refus_nu.wav", riff(pcm), nullptr, false},
      {"refus.mp3", mp3, "ID3v2.3", true},
  };
  for (const Cas& c : cas) {
    const fs::path p = ecrire(c.nom, c.octets);
    const auto* o = reinterpret_cast<const std::uint8_t*>(c.octets.data());
    for (const bool refus : {false, true}) {
      SCOPED_TRACE(std::string(c.nom) + (refus ? " refusé" : " lu"));
      FichierMemoire f(o, c.octets.size());
      FicheDetaillee r;
      if (c.octets.compare(0, 4, "RIFF") == 0) (void)parcourir_riff(f, o, r);
      EXPECT_EQ(passe_etiquettes(p.string(), f, r, refus), !refus);
      const bool avertie = std::any_of(r.avertissements.begin(), r.avertissements.end(), [](const Avertissement& a) {
        return a.code == "etiquettes" && a.texte == "le lecteur de tags refuse ce fichier";
      });
      if (refus) {
        EXPECT_TRUE(r.etiquettes.empty());
        EXPECT_EQ(avertie, c.avertissement);
      } else {
        EXPECT_FALSE(avertie);
        if (c.famille != nullptr) {
          ASSERT_FALSE(r.etiquettes.empty());
          EXPECT_EQ(r.etiquettes[0].genre, c.famille);
        }
      }
    }
  }
}

// The decoder's tags under their standard names: keys as the library gives them from
// several containers, and keys it has no name for, which keep their raw key alone.
TEST(Inspection, LesClesDuDecodeurPrennentLeurNomStandard) {
  const std::pair<const char*, std::optional<std::string>> cas[] = {
      {"album_artist", "AlbumArtist"},                   // the library's own names
      {"creation_time", "EncodingDate"},
      {"sort_album_artist", "SortAlbumArtist"},          // MP4 atoms, as the library renames them
      {"episode_id", "TvEpisodeTitle"},
      {"season_number", "TvSeason"},
      {"MusicBrainz Album Id", "MusicBrainzAlbumId"},    // MP4 free-form names, ID3v2 TXXX descriptions
      {"replaygain_track_gain", "ReplayGainTrackGain"},
      {"TBPM", "Bpm"},                                   // ID3v2 frames the library keeps raw
      {"TSO2", "SortAlbumArtist"},
      {"TDOR", "OriginalDate"},
      {"MUSICBRAINZ_RELEASETRACKID", "MusicBrainzReleaseTrackId"},  // Vorbis and Matroska fields
      {"MUSICBRAINZ_TRACKID", "MusicBrainzTrackId"},
      {"DATE_RELEASED", "ReleaseDate"},
      {"TOTAL_PARTS", "TrackTotal"},
      {"Ensemble", "Ensemble"},
      {"WM/BeatsPerMinute", "Bpm"},                      // ASF attributes
      {"WM/AlbumSortOrder", "SortAlbum"},
      {"MusicBrainz/Release Group Id", "MusicBrainzReleaseGroupId"},
      {"IENG", "Engineer"},                              // RIFF INFO
      {"IWRI", "Writer"},
      {"track number", "TrackNumber"},                   // CAF information
      {"encoding application", "Encoder"},
      {"ULMA_ESSAI", std::nullopt},                      // unknown keys
      {"DURATION", std::nullopt},
      {"originator", std::nullopt},
      {"albu", std::nullopt},
      {"album ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [cle, nom] : cas) EXPECT_EQ(nom_standard(cle), nom) << cle;

  // Through the report: the tag reader reads neither Matroska nor CAF, the decoder does
  // (the CAF walk gives its own family, raw, before the decoder's).
  struct Attendu {
    const char* fichier;
    const char* genre;
    const char* cle;
    std::optional<std::string> nom;
    const char* valeur;
  };
  const Attendu attendus[] = {
      {"etiquettes.mka", "Matroska", "ARTIST", "Artist", "Mka"},
      {"etiquettes.mka", "Matroska", "ALBUM_ARTIST", "AlbumArtist", "Aa"},
      {"etiquettes.mka", "Matroska", "MUSICBRAINZ_ALBUMID", "MusicBrainzAlbumId", "b0e1"},
      {"etiquettes.mka", "Matroska", "DATE_RELEASED", "ReleaseDate", "2001"},
      {"etiquettes.mka", "Matroska", "ULMA_ESSAI", std::nullopt, "x"},
      {"etiquettes.caf", "CAF", "artist", "Artist", "Caf"},
      {"etiquettes.caf", "CAF", "tempo", "Bpm", "120"},
      {"etiquettes.caf", "CAF", "ulma_essai", std::nullopt, "x"},
      {"etiquettes.caf", "CAF info", "tempo", std::nullopt, "120"},
  };
  for (const Attendu& a : attendus) {
    SCOPED_TRACE(std::string(a.fichier) + " " + a.genre + " " + a.cle);
    const FicheDetaillee r = metadonnees_detail(ffmpeg(a.fichier).string());
    const Champ* c = champ_de(r, a.genre, a.cle);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->nom, a.nom);
    EXPECT_EQ(c->valeur, a.valeur);
  }
}

std::string base64(const essai::Octets& o) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string r;
  for (std::size_t i = 0; i < o.size(); i += 3) {
    std::uint32_t v = static_cast<std::uint8_t>(o[i]) << 16;
    if (i + 1 < o.size()) v |= static_cast<std::uint8_t>(o[i + 1]) << 8;
    if (i + 2 < o.size()) v |= static_cast<std::uint8_t>(o[i + 2]);
    for (std::size_t k = 0; k < 4; ++k) r += i + k <= o.size() ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return r;
}

// The reports `ulma-pilote` answers for these paths, in order.
std::vector<json> rapports_du_pilote(const std::vector<fs::path>& chemins, const std::string& nom) {
  const fs::path entree = dossier() / (nom + "_req.jsonl"), sortie = dossier() / (nom + "_rep.jsonl");
  {
    std::ofstream e(entree);
    for (const fs::path& p : chemins) {
      e << json{{"commande", "metadonnees_detail"}, {"arguments", {{"chemin", p.string()}}}}.dump() << "\n";
    }
  }
  const std::string c = "env HOME='" + dossier().string() + "' XDG_DATA_HOME='" + (dossier() / "donnees").string() + "' " +
                        ULMA_PILOTE + " < '" + entree.string() + "' > '" + sortie.string() + "'";
  EXPECT_EQ(std::system(c.c_str()), 0);
  std::ifstream f(sortie);
  std::vector<json> r;
  for (std::string l; std::getline(f, l);) r.push_back(json::parse(l)["ok"]);
  return r;
}

// FLAC with a picture block and Ogg Vorbis with a picture in a METADATA_BLOCK_PICTURE
// comment: ffprobe and mediainfo see the picture; the report gives the sound's values,
// the comments and the vendor, and no field for the picture (as for ID3v2 pictures).
TEST(Inspection, FlacEtOggAvecImage) {
  std::ifstream png(ffmpeg("pochette.png"), std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(image.empty());
  essai::Octets bloc;
  be32(bloc, 3);  // front cover
  be32(bloc, 9);
  bloc += "image/png";
  be32(bloc, 8);
  bloc += "Pochette";
  for (std::uint32_t v : {8u, 8u, 24u, 0u}) be32(bloc, v);  // width, height, depth, colours
  be32(bloc, static_cast<std::uint32_t>(image.size()));
  bloc += image;
  const std::string b64 = base64(bloc);
  const fs::path ogg = dossier() / "image.ogg";
  const std::string c = "ffmpeg -nostdin -loglevel error -y -i '" + ffmpeg("commentaires.ogg").string() +
                        "' -c copy -metadata METADATA_BLOCK_PICTURE=" + b64 + " '" + ogg.string() + "'";
  ASSERT_EQ(std::system(c.c_str()), 0) << c;

  const fs::path flac = ffmpeg("image.flac");
  const std::vector<json> rapports = rapports_du_pilote({flac, ogg}, "images");
  ASSERT_EQ(rapports.size(), 2u);
  struct Cas {
    const fs::path& chemin;
    const char* conteneur;
    const char* codec;
    const char* artiste;
  };
  const Cas cas[] = {{flac, "FLAC", "FLAC", "Image"}, {ogg, "Ogg", "Vorbis", "Ogg"}};
  for (std::size_t i = 0; i < 2; ++i) {
    const Cas& k = cas[i];
    const json& r = rapports[i];
    SCOPED_TRACE(k.chemin.string());
    const json flux = json::parse(sortie_de("ffprobe -v error -show_entries stream=codec_type,codec_name:"
                                            "stream_disposition=attached_pic -of json '" + k.chemin.string() + "'"));
    ASSERT_EQ(flux["streams"].size(), 2u);
    EXPECT_EQ(flux["streams"][1]["codec_name"], "png");
    EXPECT_EQ(flux["streams"][1]["disposition"]["attached_pic"], 1);
    const json mi = json::parse(sortie_de("mediainfo --Output=JSON '" + k.chemin.string() + "'"));
    EXPECT_EQ(mi["media"]["track"][0]["Cover"], "Yes");

    EXPECT_FALSE(r.contains("erreur") && !r["erreur"].is_null()) << r.dump();
    const json& t = r["technique"];
    EXPECT_EQ(t["conteneur"], k.conteneur);
    EXPECT_EQ(t["codec"], k.codec);
    const Sonde sondes[] = {ffprobe(k.chemin), mediainfo(k.chemin)};
    for (const Sonde& s : sondes) {
      EXPECT_EQ(t["frequence"], s.frequence);
      EXPECT_EQ(t["canaux"], s.canaux);
      EXPECT_NEAR(t["duree"].get<double>(), s.duree, 0.06);
    }
    ASSERT_EQ(r["etiquettes"].size(), 1u) << r["etiquettes"].dump();
    const json& f = r["etiquettes"][0];
    EXPECT_EQ(f["genre"], "Vorbis");
    std::vector<std::string> cles;
    for (const json& champ : f["champs"]) {
      cles.push_back(champ["cle"]);
      EXPECT_EQ(champ["valeur"].get<std::string>().find(b64.substr(0, 40)), std::string::npos) << champ.dump();
    }
    EXPECT_THAT(cles, ::testing::Contains("ARTIST"));
    EXPECT_THAT(cles, ::testing::Contains("vendor"));
    EXPECT_THAT(cles, ::testing::Not(::testing::Contains(::testing::StartsWith("METADATA_BLOCK_PICTURE"))));
    for (const json& champ : f["champs"]) {
      if (champ["cle"] == "ARTIST") {
        EXPECT_EQ(champ["valeur"], k.artiste);
      }
    }
  }
}

}  // namespace metadonnees_inspection_test
}  // namespace
}  // namespace ulma
