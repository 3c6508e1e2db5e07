// The tag pass of the inspection report: the tag reader's blocks rendered one family per
// block with raw keys, plus our own readers of what it leaves out (ADTS streams, AIFF text
// chunks).
#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/privateframe.h>
#include <taglib/speexfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/uniquefileidentifierframe.h>
#include <taglib/unknownframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/urllinkframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>

#include "commun/utf8.h"
#include "metadonnees/ordre_etiquettes.h"
#include "metadonnees/chunks.h"
#include "metadonnees/fiche.h"
#include "metadonnees/flux_etiquettes.h"
#include "metadonnees/octets.h"

namespace ulma {

namespace {

// Every text that comes from the library as a String passes through here, so that the report holds
// valid UTF-8 whatever the tag contained.
std::string utf8(const TagLib::String& s) { return utf8_remplace(s.to8Bit(true)); }

// The size is given explicitly because the bytes may contain zeros, which would cut a C string
// short.
std::string octets_texte(const TagLib::ByteVector& v) { return std::string(v.data(), v.size()); }

std::string taille_octets(std::size_t n) { return "<" + std::to_string(n) + " o>"; }

// Joins the values from index `depuis` on with " / ". Nothing is left to join when the index is
// past the end, and the result is then empty.
std::string joindre(const TagLib::StringList& l, std::size_t depuis = 0) {
  std::string s;
  for (std::size_t i = depuis; i < l.size(); ++i) {
    if (i > depuis) s += " / ";
    s += utf8(l[static_cast<unsigned>(i)]);
  }
  return s;
}

// Each zero character of a value as " / ".
std::string zeros_separes(std::string s) {
  std::string r;
  for (char c : s) {
    if (c == '\0') r += " / ";
    else r += c;
  }
  return r;
}

// --- Key tables: the tag reader's property names to the generic names. ---

constexpr std::pair<std::string_view, std::string_view> kGeneriques[] = {
    {"TITLE", "TrackTitle"}, {"SUBTITLE", "TrackSubtitle"}, {"ALBUM", "AlbumTitle"}, {"ARTIST", "TrackArtist"},
    {"ARTISTS", "TrackArtists"}, {"ALBUMARTIST", "AlbumArtist"}, {"ALBUMARTISTS", "AlbumArtists"},
    {"DISCSUBTITLE", "SetSubtitle"}, {"GROUPING", "ContentGroup"}, {"CONTENTGROUP", "ContentGroup"},
    {"ORIGINALALBUM", "OriginalAlbumTitle"}, {"ORIGINALARTIST", "OriginalArtist"},
    {"ORIGINALLYRICIST", "OriginalLyricist"}, {"ALBUMSORT", "AlbumTitleSortOrder"},
    {"ALBUMARTISTSORT", "AlbumArtistSortOrder"}, {"TITLESORT", "TrackTitleSortOrder"},
    {"ARTISTSORT", "TrackArtistSortOrder"}, {"COMPOSERSORT", "ComposerSortOrder"}, {"ARRANGER", "Arranger"},
    {"WRITER", "Writer"}, {"COMPOSER", "Composer"}, {"CONDUCTOR", "Conductor"}, {"DIRECTOR", "Director"},
    {"ENGINEER", "Engineer"}, {"LYRICIST", "Lyricist"}, {"DJMIXER", "MixDj"}, {"MIXER", "MixEngineer"},
    {"PERFORMER", "Performer"}, {"PRODUCER", "Producer"}, {"PUBLISHER", "Publisher"}, {"LABEL", "Label"},
    {"RADIOSTATION", "InternetRadioStationName"}, {"RADIOSTATIONOWNER", "InternetRadioStationOwner"},
    {"REMIXER", "Remixer"}, {"DISCNUMBER", "DiscNumber"}, {"DISCTOTAL", "DiscTotal"}, {"TOTALDISCS", "DiscTotal"},
    {"TRACKNUMBER", "TrackNumber"}, {"TRACKTOTAL", "TrackTotal"}, {"TOTALTRACKS", "TrackTotal"},
    {"DATE", "RecordingDate"}, {"YEAR", "Year"}, {"RELEASEDATE", "ReleaseDate"},
    {"ORIGINALDATE", "OriginalReleaseDate"}, {"ISRC", "Isrc"}, {"BARCODE", "Barcode"},
    {"ACOUSTID_ID", "AcoustId"}, {"ACOUSTID_FINGERPRINT", "AcoustIdFingerprint"},
    {"CATALOGNUMBER", "CatalogNumber"}, {"WORK", "Work"}, {"MOVEMENTNAME", "Movement"},
    {"MOVEMENTNUMBER", "MovementNumber"}, {"MOVEMENTCOUNT", "MovementTotal"},
    {"RELEASECOUNTRY", "ReleaseCountry"}, {"MUSICBRAINZ_TRACKID", "MusicBrainzRecordingId"},
    {"MUSICBRAINZ_RELEASETRACKID", "MusicBrainzTrackId"}, {"MUSICBRAINZ_ALBUMID", "MusicBrainzReleaseId"},
    {"MUSICBRAINZ_RELEASEGROUPID", "MusicBrainzReleaseGroupId"}, {"MUSICBRAINZ_ARTISTID", "MusicBrainzArtistId"},
    {"MUSICBRAINZ_ALBUMARTISTID", "MusicBrainzReleaseArtistId"}, {"MUSICBRAINZ_WORKID", "MusicBrainzWorkId"},
    {"RELEASETYPE", "MusicBrainzReleaseType"}, {"MUSICBRAINZ_ALBUMTYPE", "MusicBrainzReleaseType"},
    {"COMPILATION", "FlagCompilation"}, {"PODCAST", "FlagPodcast"}, {"OWNER", "FileOwner"},
    {"TAGGINGDATE", "TaggingTime"}, {"LENGTH", "Length"}, {"ORIGINALFILENAME", "OriginalFileName"},
    {"MEDIA", "OriginalMediaType"}, {"ENCODEDBY", "EncodedBy"}, {"ENCODER", "EncoderSoftware"},
    {"ENCODING", "EncoderSoftware"}, {"ENCODERSETTINGS", "EncoderSettings"}, {"ENCODINGTIME", "EncodingTime"},
    {"REPLAYGAIN_ALBUM_GAIN", "ReplayGainAlbumGain"}, {"REPLAYGAIN_ALBUM_PEAK", "ReplayGainAlbumPeak"},
    {"REPLAYGAIN_TRACK_GAIN", "ReplayGainTrackGain"}, {"REPLAYGAIN_TRACK_PEAK", "ReplayGainTrackPeak"},
    {"R128_TRACK_GAIN", "R128TrackGain"}, {"R128_ALBUM_GAIN", "R128AlbumGain"}, {"FILEWEBPAGE", "AudioFileUrl"},
    {"AUDIOSOURCEWEBPAGE", "AudioSourceUrl"}, {"COMMERCIALINFORMATIONWEBPAGE", "CommercialInformationUrl"},
    {"COPYRIGHTURL", "CopyrightUrl"}, {"ARTISTWEBPAGE", "TrackArtistUrl"}, {"RADIOSTATIONWEBPAGE", "RadioStationUrl"},
    {"PAYMENTWEBPAGE", "PaymentUrl"}, {"PUBLISHERWEBPAGE", "PublisherUrl"}, {"GENRE", "Genre"},
    {"INITIALKEY", "InitialKey"}, {"KEY", "InitialKey"}, {"COLOR", "Color"}, {"MOOD", "Mood"}, {"BPM", "Bpm"},
    {"COPYRIGHT", "CopyrightMessage"}, {"LICENSE", "License"}, {"PODCASTDESC", "PodcastDescription"},
    {"PODCASTCATEGORY", "PodcastSeriesCategory"}, {"PODCASTURL", "PodcastUrl"}, {"PODCASTID", "PodcastGlobalUniqueId"},
    {"PODCASTKEYWORDS", "PodcastKeywords"}, {"COMMENT", "Comment"}, {"DESCRIPTION", "Description"},
    {"LANGUAGE", "Language"}, {"SCRIPT", "Script"}, {"LYRICS", "Lyrics"}, {"UNSYNCEDLYRICS", "UnsyncLyrics"},
};

// Raw keys of the formats whose property names differ from the raw key.
constexpr std::pair<std::string_view, std::string_view> kInfoRiff[] = {
    {"INAM", "TITLE"},   {"IART", "ARTIST"},    {"IPRD", "ALBUM"},     {"ICRD", "DATE"},    {"IGNR", "GENRE"},
    {"ICMT", "COMMENT"}, {"ISBJ", "DESCRIPTION"}, {"ICOP", "COPYRIGHT"}, {"ISFT", "ENCODER"}, {"ITRK", "TRACKNUMBER"},
    {"IPRT", "TRACKNUMBER"}, {"IENG", "ENGINEER"}, {"ITCH", "ENCODEDBY"}, {"ILNG", "LANGUAGE"}, {"IMUS", "COMPOSER"},
    {"IWRI", "WRITER"},  {"IPRO", "PRODUCER"}, {"ISRC", "ISRC"},      {"IBPM", "BPM"},     {"IKEY", "KEY"},
};
// Keys are in UTF-8, as utf8() renders them: the Latin-1 byte 0xA9 becomes C2 A9. Some literals
// are split after \xA9 because a hexadecimal escape takes in every hexadecimal digit after it,
// such as the A of "ART" or the d of "day".
constexpr std::pair<std::string_view, std::string_view> kAtomesMp4[] = {
    {"\xC2\xA9nam", "TITLE"}, {"\xC2\xA9" "ART", "ARTIST"}, {"aART", "ALBUMARTIST"}, {"\xC2\xA9" "alb", "ALBUM"},
    {"\xC2\xA9" "day", "DATE"}, {"\xC2\xA9gen", "GENRE"}, {"gnre", "GENRE"}, {"\xC2\xA9wrt", "COMPOSER"},
    {"\xC2\xA9" "cmt", "COMMENT"}, {"\xC2\xA9lyr", "LYRICS"}, {"\xC2\xA9too", "ENCODING"}, {"\xC2\xA9grp", "GROUPING"},
    {"trkn", "TRACKNUMBER"}, {"disk", "DISCNUMBER"}, {"tmpo", "BPM"}, {"cpil", "COMPILATION"}, {"cprt", "COPYRIGHT"},
    {"desc", "DESCRIPTION"}, {"\xC2\xA9wrk", "WORK"}, {"\xC2\xA9mvn", "MOVEMENTNAME"}, {"\xC2\xA9mvi", "MOVEMENTNUMBER"},
    {"\xC2\xA9mvc", "MOVEMENTCOUNT"}, {"soal", "ALBUMSORT"}, {"soaa", "ALBUMARTISTSORT"}, {"soar", "ARTISTSORT"},
    {"sonm", "TITLESORT"}, {"soco", "COMPOSERSORT"}, {"pcst", "PODCAST"}, {"purl", "PODCASTURL"},
    {"\xC2\xA9" "enc", "ENCODEDBY"}, {"----:com.apple.iTunes:ISRC", "ISRC"}, {"----:com.apple.iTunes:BARCODE", "BARCODE"},
    {"----:com.apple.iTunes:LABEL", "LABEL"}, {"----:com.apple.iTunes:initialkey", "INITIALKEY"},
    {"----:com.apple.iTunes:MOOD", "MOOD"}, {"----:com.apple.iTunes:replaygain_track_gain", "REPLAYGAIN_TRACK_GAIN"},
    {"----:com.apple.iTunes:replaygain_track_peak", "REPLAYGAIN_TRACK_PEAK"},
    {"----:com.apple.iTunes:replaygain_album_gain", "REPLAYGAIN_ALBUM_GAIN"},
    {"----:com.apple.iTunes:replaygain_album_peak", "REPLAYGAIN_ALBUM_PEAK"},
};
// Keys are in capitals, since etiquettes_ape looks them up that way. The table is searched before
// the property names and changes the result for some: YEAR gives "RecordingDate" through DATE,
// where nom_generique alone would give "Year".
constexpr std::pair<std::string_view, std::string_view> kApe[] = {
    {"YEAR", "DATE"}, {"TRACK", "TRACKNUMBER"}, {"DISC", "DISCNUMBER"}, {"ALBUM ARTIST", "ALBUMARTIST"},
    {"MIXARTIST", "REMIXER"}, {"DJ MIXER", "DJMIXER"},
};

std::string majuscules(std::string s) {
  for (char& c : s) {
    // ASCII letters only. The bytes of multi-byte UTF-8 characters are outside this range and stay
    // intact, and the locale plays no part.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::optional<std::string> depuis_table(std::span<const std::pair<std::string_view, std::string_view>> table,
                                        std::string_view cle) {
  for (const auto& [k, v] : table) {
    // Two steps: the raw key gives a property name, which gives the generic name. "INAM" leads to
    // "TITLE", then to "TrackTitle". The comparison is exact, so the caller brings the key into
    // the table's case.
    if (k == cle) return nom_generique(v);
  }
  return std::nullopt;
}

// The tag reader's key tables of ID3v2 frames, which it keeps for its frame classes.
struct ClesId3v2 : TagLib::ID3v2::Frame {
  using TagLib::ID3v2::Frame::frameIDToKey;
  using TagLib::ID3v2::Frame::txxxToKey;
};

// --- Family builders ---

void ajouter_famille(FicheDetaillee& r, FamilleEtiquettes f) {
  // A family without a field is not shown, so the builders can call this without checking whether
  // they found something.
  if (!f.champs.empty()) r.etiquettes.push_back(std::move(f));
}

// K with a text: "K:text", or K alone when the text is empty.
std::string avec_texte(const std::string& k, const std::string& texte) { return texte.empty() ? k : k + ":" + texte; }

void etiquettes_id3v2(TagLib::ID3v2::Tag* t, FicheDetaillee& r) {
  if (t == nullptr) return;
  FamilleEtiquettes f;
  // The version is part of the family's name, for instance "ID3v2.3" or "ID3v2.4".
  f.genre = "ID3v2." + std::to_string(t->header()->majorVersion());
  for (TagLib::ID3v2::Frame* cadre : t->frameList()) {
    const std::string k = utf8_remplace(octets_texte(cadre->frameID()));
    const std::optional<std::string> nom_k = nom_generique(utf8(ClesId3v2::frameIDToKey(cadre->frameID())));
    using namespace TagLib::ID3v2;
    // The order of these casts matters where one frame class derives from another: the user text
    // frame must be tried before the text frame, and the user link before the link. Otherwise the
    // general branch would take them and lose their description.
    if (auto* c = dynamic_cast<CommentsFrame*>(cadre)) {
      // Several comments may differ only by description or language, so both go into the key:
      // "COMM:note [eng]". Empty parts are left out.
      std::string cle = avec_texte(k, utf8(c->description()));
      const std::string langue = rogner_unicode(utf8_remplace(octets_texte(c->language())));
      if (!langue.empty()) cle += " [" + langue + "]";
      f.champs.push_back({std::move(cle), "Comment", utf8(c->text())});
    } else if (auto* u = dynamic_cast<UnsynchronizedLyricsFrame*>(cadre)) {
      f.champs.push_back({avec_texte(k, utf8(u->description())), "Lyrics", utf8(u->text())});
    } else if (auto* x = dynamic_cast<UserTextIdentificationFrame*>(cadre)) {
      const std::string d = utf8(x->description());
      // The first entry of this field list is the description, already in the key, so the values
      // start at index 1.
      f.champs.push_back({"TXXX:" + d, nom_generique(utf8(ClesId3v2::txxxToKey(x->description()))),
                          joindre(x->fieldList(), 1)});
    } else if (auto* tx = dynamic_cast<TextIdentificationFrame*>(cadre)) {
      const TagLib::StringList champs = tx->fieldList();
      if (k == "TIPL" || k == "TMCL" || k == "IPLS") {
        std::string v;
        // These frames hold alternating roles and names: "mix", "A", "producer", "B" become "mix :
        // A · producer : B". A last role without a name is left out.
        for (unsigned i = 0; i + 1 < champs.size(); i += 2) {
          if (!v.empty()) v += " · ";
          v += utf8(champs[i]) + " : " + utf8(champs[i + 1]);
        }
        f.champs.push_back({k, nom_k, std::move(v)});
      } else {
        f.champs.push_back({k, nom_k, joindre(champs)});
      }
    } else if (auto* wx = dynamic_cast<UserUrlLinkFrame*>(cadre)) {
      f.champs.push_back({avec_texte(k, utf8(wx->description())), std::nullopt, utf8(wx->url())});
    } else if (auto* w = dynamic_cast<UrlLinkFrame*>(cadre)) {
      f.champs.push_back({k, nom_k, utf8(w->url())});
    } else if (dynamic_cast<AttachedPictureFrame*>(cadre) != nullptr) {
      // Pictures have no text to show and are not listed among the fields.
      continue;
    } else if (auto* p = dynamic_cast<PopularimeterFrame*>(cadre)) {
      // The rating is a byte, shown against its maximum, followed by the play counter: "196/255 ·
      // 3".
      f.champs.push_back({avec_texte(k, utf8(p->email())), "Popularimeter",
                          std::to_string(p->rating()) + "/255 · " + std::to_string(p->counter())});
    } else if (auto* id = dynamic_cast<UniqueFileIdentifierFrame*>(cadre)) {
      // The identifier is raw bytes that often happen to be text, so it goes through the function
      // that chooses between text and hexadecimal.
      f.champs.push_back({avec_texte(k, utf8(id->owner())), std::nullopt, texte_trame_id3(octets_texte(id->identifier()))});
    } else if (auto* pr = dynamic_cast<PrivateFrame*>(cadre)) {
      // Private data have no known form: the owner and the size are shown, not the bytes.
      f.champs.push_back({avec_texte(k, utf8(pr->owner())), std::nullopt, taille_octets(pr->data().size())});
    } else if (auto* inconnu = dynamic_cast<UnknownFrame*>(cadre)) {
      f.champs.push_back({k, nom_k, taille_octets(inconnu->data().size())});
    } else {
      // A frame class not handled above still appears by its key, with an empty value, so the
      // reader of the report sees that it exists.
      f.champs.push_back({k, nom_k, std::string()});
    }
  }
  ajouter_famille(r, std::move(f));
}

void etiquettes_id3v1(TagLib::ID3v1::Tag* t, FicheDetaillee& r) {
  if (t == nullptr) return;
  FamilleEtiquettes f{"ID3v1", {}};
  // The fields of this tag have a fixed place and are always there, so a blank one means that
  // nothing was entered.
  const auto texte = [&](const char* cle, const char* nom, const TagLib::String& v) {
    const std::string s = utf8(v);
    if (!blanc_unicode(s)) f.champs.push_back({cle, nom, s});
  };
  texte("title", "TrackTitle", t->title());
  texte("artist", "TrackArtist", t->artist());
  texte("album", "AlbumTitle", t->album());
  // Zero is how the library reports a missing year, and a missing track number below.
  if (t->year() != 0) f.champs.push_back({"year", "Year", std::to_string(t->year())});
  texte("comment", "Comment", t->comment());
  if (t->track() != 0) f.champs.push_back({"track", "TrackNumber", std::to_string(t->track())});
  const unsigned g = t->genreNumber();
  // A genre is a number into the shared list. 255 means none and gives no field; another number
  // beyond the list is shown as it stands.
  if (g < GENRES_ID3.size()) {
    f.champs.push_back({"genre", "Genre", std::string(GENRES_ID3[g])});
  } else if (g != 255) {
    f.champs.push_back({"genre", "Genre", std::to_string(g)});
  }
  ajouter_famille(r, std::move(f));
}

void etiquettes_ape(TagLib::APE::Tag* t, FicheDetaillee& r, const std::vector<std::string>& ordre) {
  if (t == nullptr) return;
  FamilleEtiquettes f{"APE", {}};
  for (const auto& [cle_brute, item] : t->itemListMap()) {
    // The item keeps the key in the case written in the file, so it is shown instead of the map's
    // own key. Lookups use a copy in capitals.
    const std::string cle = utf8(item.key());
    std::optional<std::string> nom = depuis_table(kApe, majuscules(cle));
    if (!nom) nom = nom_generique(majuscules(cle));
    // A binary item is shown by its size only. In a text item, zeros that remain inside a value
    // are shown as separators too.
    std::string v = item.type() == TagLib::APE::Item::Binary ? taille_octets(item.binaryData().size())
                                                              : zeros_separes(joindre(item.values()));
    f.champs.push_back({cle, std::move(nom), std::move(v)});
  }
  // The library's map iterates by key and has lost the order of the file. `ordre` carries the keys
  // that our own reader found, for the fields to be arranged by.
  ordonner_champs(f, ordre);
  ajouter_famille(r, std::move(f));
}

void etiquettes_vorbis(TagLib::Ogg::XiphComment* t, FicheDetaillee& r, const std::vector<std::string>& ordre) {
  if (t == nullptr) return;
  FamilleEtiquettes f{"Vorbis", {}};
  for (const auto& [cle, valeurs] : t->fieldListMap()) {
    const std::string k = utf8(cle);
    // A key may hold several values. Each gets a field of its own under the same key, unlike the
    // other formats, where the values are joined.
    for (const auto& v : valeurs) f.champs.push_back({k, nom_generique(majuscules(k)), utf8(v)});
  }
  ordonner_champs(f, ordre);
  // The vendor is not a comment of the list and has no place in `ordre`, so it is added after the
  // ordering and stays last.
  const std::string vendeur = utf8(t->vendorID());
  if (!vendeur.empty()) f.champs.push_back({"vendor", "Vendor", vendeur});
  ajouter_famille(r, std::move(f));
}

void etiquettes_mp4(TagLib::MP4::Tag* t, FicheDetaillee& r, const std::vector<std::string>& ordre) {
  if (t == nullptr) return;
  FamilleEtiquettes f{"MP4", {}};
  for (const auto& [cle_brute, item] : t->itemMap()) {
    // The reader keeps the four id bytes as Latin-1 characters.
    const std::string cle = utf8(cle_brute);
    // Cover art is a picture, left out here as in the ID3v2 family.
    if (cle == "covr") continue;
    std::optional<std::string> nom = depuis_table(kAtomesMp4, cle);
    std::string v;
    // The atom's name decides how the item is read: a number does not appear in the string or byte
    // lists tried further down. A pair is shown as "3/12", or as "3" when the total is 0.
    if (cle == "trkn" || cle == "disk") {
      const auto paire = item.toIntPair();
      v = std::to_string(paire.first);
      if (paire.second != 0) v += "/" + std::to_string(paire.second);
    } else if (cle == "cpil" || cle == "pgap" || cle == "pcst" || cle == "hdvd") {
      v = item.toBool() ? "true" : "false";
    } else if (cle == "tmpo") {
      v = std::to_string(item.toInt());
    } else if (cle == "rtng" || cle == "stik" || cle == "akID" || cle == "shwm") {
      v = std::to_string(item.toByte());
    } else if (cle == "tvsn" || cle == "tves" || cle == "cnID" || cle == "sfID" || cle == "atID" || cle == "geID" ||
               cle == "cmID") {
      v = std::to_string(item.toUInt());
    } else if (cle == "plID") {
      v = std::to_string(item.toLongLong());
    } else if (!item.toStringList().isEmpty()) {
      // An atom not named above, free-form ones included, is tried as text first, then as raw
      // bytes. With neither, it is left out.
      v = joindre(item.toStringList());
    } else if (!item.toByteVectorList().isEmpty()) {
      bool premier = true;
      for (const auto& b : item.toByteVectorList()) {
        if (!premier) v += " / ";
        v += texte_trame_id3(octets_texte(b));
        premier = false;
      }
    } else {
      continue;  // an atom without any value
    }
    f.champs.push_back({cle, std::move(nom), std::move(v)});
  }
  ordonner_champs(f, ordre);
  ajouter_famille(r, std::move(f));
}

void etiquettes_info_riff(TagLib::RIFF::Info::Tag* t, FicheDetaillee& r) {
  if (t == nullptr) return;
  FamilleEtiquettes f{"RIFF INFO", {}};
  for (const auto& [id, valeur] : t->fieldListMap()) {
    std::string cle = utf8_remplace(octets_texte(id));
    std::string v = utf8(valeur);
    while (!v.empty() && v.back() == '\0') v.pop_back();
    // A key that the table does not know is still listed, without a generic name.
    f.champs.push_back({cle, depuis_table(kInfoRiff, cle), std::move(v)});
  }
  ajouter_famille(r, std::move(f));
}

// The text chunks of an AIFF file, read by our own walk (bounded like the chunk walk).
void etiquettes_aiff(FichierInspecte& fichier, FicheDetaillee& r) {
  // NAME, AUTH and "(c) " keep the last chunk met, while ANNO and COMT add up. The fields are
  // built after the walk, so their order in the report is fixed whatever the order in the file.
  std::optional<std::string> nom, auteur, droits;
  std::vector<std::string> annotations;
  std::vector<std::pair<std::string, std::string>> commentaires;
  ParcoursBlocs w = blocs_de(fichier, FamilleBlocs::Iff, 12);
  while (auto bloc = w.suivant()) {
    const std::uint8_t* h = bloc->id;
    const std::uint64_t p = bloc->position;
    const std::uint64_t d = bloc->declare;
    // Reads the body on demand: called from the branches that need it, it spares reading large
    // chunks such as the sound data. The body starts after the 8-byte chunk header.
    const auto texte = [&] {
      const Octets b = lire_bloc(fichier, p + 8, d);
      return utf8_remplace(std::string(reinterpret_cast<const char*>(b.data()), b.size()));
    };
    const auto sans_zeros = [](std::string s) {
      while (!s.empty() && s.back() == '\0') s.pop_back();
      return s;
    };
    if (meme_id(h, "NAME")) {
      nom = sans_zeros(texte());
    } else if (meme_id(h, "AUTH")) {
      auteur = sans_zeros(texte());
    } else if (meme_id(h, "(c) ")) {
      droits = sans_zeros(texte());
    } else if (meme_id(h, "ANNO")) {
      annotations.push_back(sans_zeros(texte()));
    } else if (meme_id(h, "COMT")) {
      const Octets b = lire_bloc(fichier, p + 8, d);
      if (b.size() >= 2) {
        const std::size_t compte = be16(b.data());
        // After a 2-byte count, each comment has 4 bytes of time, 2 of marker id, 2 of text
        // length, then its text. The count is not trusted alone: the loop also stops when no whole
        // 8-byte header remains.
        std::size_t o = 2;
        for (std::size_t i = 0; i < compte && o + 8 <= b.size(); ++i) {
          const auto id = static_cast<std::int16_t>(be16(b.data() + o + 4));
          const std::size_t n = be16(b.data() + o + 6);
          // The text is cut to the bytes present. The test of the loop ensures that the
          // subtraction does not wrap.
          const std::size_t present = std::min(n, b.size() - o - 8);
          std::string t = sans_zeros(utf8_remplace(std::string(reinterpret_cast<const char*>(b.data() + o + 8), present)));
          // A comment tied to a marker shows its id, as in "COMT [3]"; the id 0 means that it is
          // tied to none.
          commentaires.emplace_back(id != 0 ? "COMT [" + std::to_string(id) + "]" : "COMT", std::move(t));
          // Texts are padded to an even length: one of 5 bytes advances by 8 + 5 + 1 = 14. The
          // announced length is used, so a cut text also ends the loop.
          o += 8 + n + (n & 1);
        }
      }
    }
  }
  FamilleEtiquettes f{"AIFF", {}};
  if (nom) f.champs.push_back({"NAME", "TrackTitle", *nom});
  if (auteur) f.champs.push_back({"AUTH", "TrackArtist", *auteur});
  // The key is written without its trailing blank, as nom_de_bloc shows the chunk's id.
  if (droits) f.champs.push_back({"(c)", "CopyrightMessage", *droits});
  for (auto& a : annotations) f.champs.push_back({"ANNO", "Comment", std::move(a)});
  for (auto& [cle, t] : commentaires) f.champs.push_back({std::move(cle), "Comment", std::move(t)});
  ajouter_famille(r, std::move(f));
}

// --- ADTS: the frame header after any ID3v2 tag. ---

struct EnteteAdts {
  // Zero in the frequency or the channels means that the header does not tell them; lire_type then
  // leaves the report's fields alone.
  std::uint64_t position = 0;
  std::uint32_t frequence = 0;
  std::uint16_t canaux = 0;
};

std::uint64_t apres_id3v2(FichierInspecte& f) {
  const Octets b = lire_bloc(f, 0, 10);
  if (b.size() < 10 || std::memcmp(b.data(), "ID3", 3) != 0) return 0;
  // The size is stored in four bytes of 7 useful bits each: 00 00 02 01 is 2 * 128 + 1 = 257. It
  // leaves out the 10-byte header, so the audio starts at 267.
  const std::uint64_t taille = (static_cast<std::uint64_t>(b[6] & 0x7F) << 21) | ((b[7] & 0x7F) << 14) |
                               ((b[8] & 0x7F) << 7) | (b[9] & 0x7F);
  // Flag 0x10 announces a footer of 10 more bytes, not counted in the size either.
  return 10 + taille + ((b[5] & 0x10) ? 10 : 0);
}

// The channel mode of an MPEG audio stream from `debut`: that of its first sound frame.
// An encoder's Xing or Info frame comes first and may say "stereo" over a joint-stereo
// stream, so it is skipped. Nothing when no frame is found in the first 64 KiB.
std::optional<std::string> mode_mpeg(FichierInspecte& f, std::uint64_t debut) {
  const Octets b = lire_bloc(f, debut, 64 * 1024);
  // Kilobits per second by version (MPEG-1, then MPEG-2 and 2.5), layer (I, II, III) and the
  // header's 4-bit index. The zeros at both ends are indexes that `longueur` refuses.
  static constexpr int kDebits[2][3][16] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
  static constexpr int kFrequences[3] = {44100, 48000, 32000};
  // The frame's length in bytes when a valid header starts at `i`, else 0.
  const auto longueur = [&](std::size_t i) -> std::size_t {
    // Also called with positions beyond the buffer, for the frame that should follow, so the bound
    // must be tested first. A header starts with eleven set bits.
    if (i + 4 > b.size() || b[i] != 0xFF || (b[i + 1] & 0xE0) != 0xE0) return 0;
    const int version = (b[i + 1] >> 3) & 3, couche = (b[i + 1] >> 1) & 3;
    const int debit_i = b[i + 2] >> 4, freq_i = (b[i + 2] >> 2) & 3, bourrage = (b[i + 2] >> 1) & 1;
    // Reserved version, layer or frequency, a free bitrate or a forbidden one: the length could
    // not be computed from the tables.
    if (version == 1 || couche == 0 || debit_i == 0 || debit_i == 15 || freq_i == 3) return 0;
    const bool mpeg1 = version == 3;
    // MPEG-2 halves the MPEG-1 frequencies and MPEG-2.5 quarters them: 44100 becomes 22050 or
    // 11025.
    const int freq = kFrequences[freq_i] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const int debit = kDebits[mpeg1 ? 0 : 1][3 - couche] [debit_i] * 1000;
    if (couche == 3) return static_cast<std::size_t>((12 * debit / freq + bourrage) * 4);  // layer I
    const int facteur = (couche == 1 && !mpeg1) ? 72 : 144;
    // For MPEG-1 layer III at 128 kbit/s and 44100 Hz: 144 * 128000 / 44100 = 417 bytes, or 418
    // with padding.
    return static_cast<std::size_t>(facteur * debit / freq + bourrage);
  };
  for (std::size_t i = 0; i + 4 <= b.size(); ++i) {
    const std::size_t n = longueur(i);
    // Eleven set bits can occur by chance in other data. A frame whose successor lies beyond the
    // bytes read is passed over as well.
    if (n == 0 || longueur(i + n) == 0) continue;  // a real frame is followed by another
    std::size_t trame = i;
    const bool mpeg1 = ((b[i + 1] >> 3) & 3) == 3, mono = (b[i + 3] >> 6) == 3;
    // The Xing or Info mark follows the 4-byte header and the side information, whose size depends
    // on version and channels: 32 bytes for MPEG-1 stereo, so the mark is at i + 36.
    const std::size_t etiquette = i + 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (etiquette + 4 <= b.size() &&
        (std::memcmp(b.data() + etiquette, "Xing", 4) == 0 || std::memcmp(b.data() + etiquette, "Info", 4) == 0)) {
      // The frame at i + n has been checked just above, so its fourth byte is within the buffer.
      trame = i + n;
    }
    switch (b[trame + 3] >> 6) {
      case 0: return "stereo";
      case 1: return "joint stereo";
      case 2: return "dual channel";
      default: return "mono";
    }
  }
  return std::nullopt;
}

std::optional<EnteteAdts> entete_adts(FichierInspecte& f) {
  static constexpr std::uint32_t kFrequences[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                  22050, 16000, 12000, 11025, 8000,  7350};
  const std::uint64_t p = apres_id3v2(f);
  const Octets b = lire_bloc(f, p, 7);
  // Requires the 12 sync bits and a layer of 0. MPEG audio frames never use that layer value,
  // which tells the two kinds of stream apart. The version and protection bits are masked out.
  if (b.size() < 7 || b[0] != 0xFF || (b[1] & 0xF6) != 0xF0) return std::nullopt;
  const unsigned indice = (b[2] >> 2) & 0x0F;
  EnteteAdts e;
  e.position = p;
  // The index has 4 bits but the table 13 entries. An index beyond them leaves the frequency at 0,
  // unknown.
  if (indice < std::size(kFrequences)) e.frequence = kFrequences[indice];
  // The 3-bit channel configuration straddles two bytes. For bytes FF F1 50 80, the frequency
  // index is 4 (44100 Hz) and the configuration 2. Configuration 7 stands for 8 channels, the
  // others for their own number.
  const unsigned config = ((b[2] & 1) << 2) | (b[3] >> 6);
  e.canaux = static_cast<std::uint16_t>(config == 7 ? 8 : config);
  return e;
}

// --- Types ---

enum class Type { Adts, Aiff, Ape, Flac, Mpeg, Mp4, Musepack, Opus, Vorbis, Speex, Wav, WavPack, OggFlac, Asf };

bool accepte(const std::optional<std::string>& conteneur, Type t) {
  // With no container known, nothing contradicts the detected type.
  if (!conteneur) return true;
  const std::string& c = *conteneur;
  if (c == "WAV") return t == Type::Wav;
  if (c == "AIFF" || c == "AIFC") return t == Type::Aiff;
  if (c == "MP4") return t == Type::Mp4;
  if (c == "MP3") return t == Type::Mpeg;
  // MPEG is accepted too, for an AAC file that the ADTS test of detecter did not recognise.
  if (c == "AAC") return t == Type::Adts || t == Type::Mpeg;
  if (c == "Ogg") return t == Type::Vorbis || t == Type::Opus || t == Type::Speex || t == Type::OggFlac;
  if (c == "FLAC") return t == Type::Flac;
  if (c == "APE") return t == Type::Ape;
  if (c == "WavPack") return t == Type::WavPack;
  if (c == "Musepack") return t == Type::Musepack;
  // A container without a tag reader here is refused, and so is a type that contradicts its
  // container.
  return false;
}

std::optional<Type> detecter(TagLib::IOStream* s, FichierInspecte& f) {
  using namespace TagLib;
  // The first match wins, so the formats with a signature of their own come first.
  if (RIFF::WAV::File::isSupported(s)) return Type::Wav;
  if (RIFF::AIFF::File::isSupported(s)) return Type::Aiff;
  if (MP4::File::isSupported(s)) return Type::Mp4;
  if (FLAC::File::isSupported(s)) return Type::Flac;
  if (Ogg::Vorbis::File::isSupported(s)) return Type::Vorbis;
  if (Ogg::Opus::File::isSupported(s)) return Type::Opus;
  if (Ogg::Speex::File::isSupported(s)) return Type::Speex;
  if (Ogg::FLAC::File::isSupported(s)) return Type::OggFlac;
  if (APE::File::isSupported(s)) return Type::Ape;
  if (WavPack::File::isSupported(s)) return Type::WavPack;
  if (MPC::File::isSupported(s)) return Type::Musepack;
  if (ASF::File::isSupported(s)) return Type::Asf;
  // Tested before MPEG because both streams start with the same eleven set bits: in the other
  // order an ADTS file could be taken for MPEG audio.
  if (entete_adts(f)) return Type::Adts;
  if (MPEG::File::isSupported(s)) return Type::Mpeg;
  return std::nullopt;
}

int bits_de(TagLib::AudioProperties* p) {
  if (auto* x = dynamic_cast<TagLib::FLAC::Properties*>(p)) return x->bitsPerSample();
  if (auto* x = dynamic_cast<TagLib::RIFF::WAV::Properties*>(p)) return x->bitsPerSample();
  if (auto* x = dynamic_cast<TagLib::RIFF::AIFF::Properties*>(p)) return x->bitsPerSample();
  // The sample size of an MP4 sound description is a resolution only for a lossless codec.
  if (auto* x = dynamic_cast<TagLib::MP4::Properties*>(p)) return x->codec() == TagLib::MP4::Properties::ALAC ? x->bitsPerSample() : 0;
  if (auto* x = dynamic_cast<TagLib::APE::Properties*>(p)) return x->bitsPerSample();
  if (auto* x = dynamic_cast<TagLib::WavPack::Properties*>(p)) return x->bitsPerSample();
  // 0 means that the resolution is unknown or has no sense, as for lossy codecs. fusionner then
  // leaves the field null.
  return 0;
}

void fusionner(TagLib::AudioProperties* p, Technique& t) {
  if (p == nullptr) return;
  // Only null fields are filled: what the chunk walks read from the file itself takes precedence
  // over the library's figures.
  if (!t.frequence && p->sampleRate() > 0) t.frequence = static_cast<std::uint32_t>(p->sampleRate());
  if (!t.canaux && p->channels() > 0 && p->channels() <= 65535) t.canaux = static_cast<std::uint16_t>(p->channels());
  const int bits = bits_de(p);
  if (!t.bits && bits > 0 && bits <= 65535) t.bits = static_cast<std::uint16_t>(bits);
  if (!t.debit && p->bitrate() > 0) t.debit = static_cast<std::uint32_t>(p->bitrate());
  // A frame count is more exact than milliseconds, so the library's duration is not taken when one
  // is known. 183456 ms is stored as 183.456 s.
  if (!t.duree && !t.images && p->lengthInMilliseconds() > 0) t.duree = p->lengthInMilliseconds() / 1000.0;
}

void codec_si_vide(Technique& t, std::string codec) {
  if (!t.codec) t.codec = std::move(codec);
}

bool a_des_blocs_d_etiquettes(const FicheDetaillee& r) {
  // Without a chunk list nothing shows that the file has no tags, so a refusal has to be reported.
  if (r.blocs.empty()) return true;
  return std::any_of(r.blocs.begin(), r.blocs.end(), [](const Bloc& b) {
    // The ids are compared as nom_de_bloc writes them, without trailing blanks: "ID3 " is listed
    // as "ID3".
    return b.id == "ID3" || b.id == "id3" || b.id == "(c)" || b.id == "NAME" || b.id == "AUTH" || b.id == "ANNO" ||
           b.id == "COMT" || b.id == "LIST/INFO";
  });
}

// Opens the file anew at each call and gives null when that fails. The stream takes the opened
// file over.
std::unique_ptr<FluxEtiquettes> flux(const std::string& chemin) {
  auto source = ouvrir_fichier(chemin);
  if (!source.ok()) return nullptr;
  return std::make_unique<FluxEtiquettes>(chemin, std::move(*source));
}

// The keys of an Ogg file's comment packet, past the magic its codec puts before it.
std::vector<std::string> cles_ogg(TagLib::Ogg::File& f) {
  // In an Ogg stream packet 0 identifies the codec and packet 1 carries the comments.
  const TagLib::ByteVector p = f.packet(1);
  const auto* o = reinterpret_cast<const std::uint8_t*>(p.data());
  std::size_t saut = 0;
  if (p.size() >= 7 && std::memcmp(o, "\x03vorbis", 7) == 0) saut = 7;
  else if (p.size() >= 8 && std::memcmp(o, "OpusTags", 8) == 0) saut = 8;
  else if (p.size() >= 4 && (o[0] & 0x7F) == 4) saut = 4;  // a FLAC metadata block's header
  if (p.size() < saut) return {};
  return cles_commentaire_vorbis(std::span<const std::uint8_t>(o + saut, p.size() - saut));
}

// Reads the file with the reader of its type; false when the reader refuses it.
bool lire_type(Type type, TagLib::IOStream* s, FichierInspecte& fichier, FicheDetaillee& r) {
  using namespace TagLib;
  // The library's file objects borrow `s` and do not free it: the caller keeps it alive until this
  // returns. A branch that answers false does so before it has touched the report.
  Technique& t = r.technique;
  constexpr auto kStyle = AudioProperties::Average;
  switch (type) {
    case Type::Adts: {
      // The last argument turns off the reading of audio properties, since this reader would look
      // for MPEG frames in an AAC stream. Only its tags are used; the properties come from
      // entete_adts.
      MPEG::File f(s, ID3v2::FrameFactory::instance(), false);
      const auto e = entete_adts(fichier);
      codec_si_vide(t, "AAC (ADTS)");
      if (e && !t.frequence && e->frequence != 0) t.frequence = e->frequence;
      if (e && !t.canaux && e->canaux != 0) t.canaux = e->canaux;
      // The library may hand out an empty tag object for a file that has none, so the presence is
      // asked first and null passed instead, which the family builders accept.
      etiquettes_id3v2(f.hasID3v2Tag() ? f.ID3v2Tag() : nullptr, r);
      etiquettes_id3v1(f.hasID3v1Tag() ? f.ID3v1Tag() : nullptr, r);
      return true;
    }
    case Type::Aiff: {
      RIFF::AIFF::File f(s, true, kStyle);
      if (!f.isValid()) return false;
      fusionner(f.audioProperties(), t);
      // The library does not give these text chunks, so our own walk reads them. They come before
      // the ID3v2 family in the report.
      etiquettes_aiff(fichier, r);
      etiquettes_id3v2(f.hasID3v2Tag() ? f.tag() : nullptr, r);
      return true;
    }
    case Type::Ape: {
      APE::File f(s, true, kStyle);
      if (!f.isValid()) return false;
      codec_si_vide(t, "Monkey's Audio");
      fusionner(f.audioProperties(), t);
      etiquettes_ape(f.hasAPETag() ? f.APETag() : nullptr, r, cles_ape(fichier));
      etiquettes_id3v1(f.hasID3v1Tag() ? f.ID3v1Tag() : nullptr, r);
      return true;
    }
    case Type::Flac: {
      FLAC::File f(s, ID3v2::FrameFactory::instance(), true, kStyle);
      if (!f.isValid()) return false;
      codec_si_vide(t, "FLAC");
      fusionner(f.audioProperties(), t);
      // An ID3v2 tag may stand before the FLAC signature, so the search for the comment block
      // starts after it.
      etiquettes_vorbis(f.hasXiphComment() ? f.xiphComment() : nullptr, r, cles_vorbis_flac(fichier, apres_id3v2(fichier)));
      etiquettes_id3v2(f.hasID3v2Tag() ? f.ID3v2Tag() : nullptr, r);
      return true;
    }
    case Type::Mpeg: {
      MPEG::File f(s, ID3v2::FrameFactory::instance(), true, kStyle);
      if (!f.isValid()) return false;
      if (const MPEG::Properties* p = f.audioProperties()) {
        const char* version = p->version() == MPEG::Header::Version1 ? "1" : p->version() == MPEG::Header::Version2 ? "2" : "2.5";
        const char* couche = p->layer() == 1 ? "I" : p->layer() == 2 ? "II" : "III";
        codec_si_vide(t, std::string("MPEG-") + version + " Layer " + couche);
        // Our own reading is tried first. The library's channel mode serves only when no pair of
        // consecutive frames was found.
        if (!t.mode) t.mode = mode_mpeg(fichier, apres_id3v2(fichier));
        if (!t.mode) {
          switch (p->channelMode()) {
            case MPEG::Header::SingleChannel: t.mode = "mono"; break;
            case MPEG::Header::JointStereo: t.mode = "joint stereo"; break;
            case MPEG::Header::DualChannel: t.mode = "dual channel"; break;
            default: t.mode = "stereo"; break;
          }
        }
      }
      fusionner(f.audioProperties(), t);
      etiquettes_id3v2(f.hasID3v2Tag() ? f.ID3v2Tag() : nullptr, r);
      etiquettes_ape(f.hasAPETag() ? f.APETag() : nullptr, r, cles_ape(fichier));
      etiquettes_id3v1(f.hasID3v1Tag() ? f.ID3v1Tag() : nullptr, r);
      return true;
    }
    case Type::Mp4: {
      MP4::File f(s, true, kStyle);
      if (!f.isValid()) return false;
      // The tag reader calls every "mp4a" entry AAC (MP3 in MP4 is one too) and knows no
      // codec beyond AAC and ALAC: "AAC" stands until the decoder pass names another one,
      // and an unknown codec is left to that pass.
      if (const MP4::Properties* p = f.audioProperties()) {
        if (p->codec() == MP4::Properties::AAC) codec_si_vide(t, "AAC");
        if (p->codec() == MP4::Properties::ALAC) codec_si_vide(t, "ALAC");
      }
      // The sample entry's channel count is often the template value 2 whatever the
      // stream holds: the decoder pass takes it from the codec's own configuration.
      const auto canaux = t.canaux;
      fusionner(f.audioProperties(), t);
      // Puts back the earlier value, null included, so that the field still counts as missing if
      // nothing else had filled it.
      t.canaux = canaux;
      etiquettes_mp4(f.hasMP4Tag() ? f.tag() : nullptr, r, cles_ilst(fichier));
      return true;
    }
    case Type::Musepack: {
      MPC::File f(s, true, kStyle);
      if (!f.isValid()) return false;
      codec_si_vide(t, "Musepack");
      fusionner(f.audioProperties(), t);
      etiquettes_ape(f.hasAPETag() ? f.APETag() : nullptr, r, cles_ape(fichier));
      etiquettes_id3v1(f.hasID3v1Tag() ? f.ID3v1Tag() : nullptr, r);
      return true;
    }
    case Type::Opus: {
      Ogg::Opus::File f(s, true, kStyle);
      if (!f.isValid()) return false;
      codec_si_vide(t, "Opus");
      fusionner(f.audioProperties(), t);
      etiquettes_vorbis(f.tag(), r, cles_ogg(f));
      return true;
    }
    case Type::Vorbis: {
      Ogg::Vorbis::File f(s, true, kStyle);
      if (!f.isValid()) return false;
      codec_si_vide(t, "Vorbis");
      fusionner(f.audioProperties(), t);
      etiquettes_vorbis(f.tag(), r, cles_ogg(f));
      return true;
    }
    case Type::Speex: {
      Ogg::Speex::File f(s, true, kStyle);
      if (!f.isValid()) return false;
      codec_si_vide(t, "Speex");
      fusionner(f.audioProperties(), t);
      etiquettes_vorbis(f.tag(), r, cles_ogg(f));
      return true;
    }
    case Type::OggFlac: {
      Ogg::FLAC::File f(s, true, kStyle);
      if (!f.isValid()) return false;
      codec_si_vide(t, "FLAC");
      fusionner(f.audioProperties(), t);
      etiquettes_vorbis(f.tag(), r, cles_ogg(f));
      return true;
    }
    case Type::Wav: {
      RIFF::WAV::File f(s, true, kStyle);
      if (!f.isValid()) return false;
      // No codec is named here, nor for AIFF: the technical data of these files come from their
      // chunks.
      fusionner(f.audioProperties(), t);
      etiquettes_info_riff(f.hasInfoTag() ? f.InfoTag() : nullptr, r);
      etiquettes_id3v2(f.hasID3v2Tag() ? f.ID3v2Tag() : nullptr, r);
      return true;
    }
    case Type::WavPack: {
      WavPack::File f(s, true, kStyle);
      if (!f.isValid()) return false;
      codec_si_vide(t, "WavPack");
      fusionner(f.audioProperties(), t);
      etiquettes_ape(f.hasAPETag() ? f.APETag() : nullptr, r, cles_ape(fichier));
      etiquettes_id3v1(f.hasID3v1Tag() ? f.ID3v1Tag() : nullptr, r);
      return true;
    }
    case Type::Asf:
      // Detected so that the file is not taken for another type, but not read.
      return false;
  }
  return false;
}

}  // namespace

std::optional<std::string> nom_generique(std::string_view propriete) {
  // An exact comparison in capitals: callers with keys of free case convert them first. An unknown
  // property gives none, and its field is shown under its raw key alone.
  for (const auto& [k, v] : kGeneriques) {
    if (k == propriete) return std::string(v);
  }
  return std::nullopt;
}

bool passe_etiquettes(const std::string& chemin, FichierInspecte& fichier, FicheDetaillee& r, bool refus) {
  std::optional<Type> type;
  {
    // The stream used for detection is closed at the end of this block. The reader gets a new one,
    // at its start, whatever position the tests left behind.
    auto s = flux(chemin);
    if (!s) return false;
    type = detecter(s.get(), fichier);
  }
  // An unknown type or a mismatch with the container ends the pass without a warning.
  if (!type || !accepte(r.technique.conteneur, *type)) return false;
  auto s = flux(chemin);
  if (!s) return false;
  // Earlier passes, such as the CAF walk, may already have added families. Their number marks what
  // must survive a refusal.
  const std::size_t familles = r.etiquettes.size();
  if (!refus && lire_type(*type, s.get(), fichier, r)) return true;
  // Removes what a refused reading may have added, so that the report never shows half a set of
  // tags.
  r.etiquettes.resize(familles);
  // A warning is given only when tags may have been lost. A file whose chunk list shows no tag
  // chunk is refused silently.
  if (a_des_blocs_d_etiquettes(r)) {
    r.avertissements.push_back({"etiquettes", {}, {}, {}, "le lecteur de tags refuse ce fichier"});
  }
  return false;
}

}  // namespace ulma
