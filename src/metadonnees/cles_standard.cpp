// The standard key names of the decoding library's tags: each name with the raw keys
// that the library gives it under, from every container whose tags reach the report
// through the decoder (its own names, Vorbis and Matroska fields, ID3v2 frame ids and
// user-text descriptions, MP4 atoms and free-form names, ASF attributes, RIFF INFO ids,
// CAF information keys). Raw keys are matched without regard to ASCII case.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "metadonnees/chunks.h"

namespace ulma {

namespace {

// One row of the table. Both members are views of string literals, which live as long as the
// program, so the index in nom_standard can keep views of them without copying.
struct NomStandard {
  std::string_view nom;
  // A key may contain blanks, slashes or non-ASCII bytes, but not "|", which would split it in
  // two.
  std::string_view cles;  // lower case, separated by "|"
};

// The 111 names in their order.
constexpr NomStandard kNomsStandard[] = {
    {"AcoustidFingerprint", "acoustid_fingerprint|acoustid fingerprint|acoustid/fingerprint"},
    {"AcoustidId", "acoustid_id|acoustid id|acoustid/id"},
    {"Album", "album|talb|tal|iprd|wm/albumtitle|\xc2\xa9" "alb"},
    {"AlbumArtist", "album_artist|albumartist|album artist|tpe2|tp2|aart|wm/albumartist"},
    {"Arranger", "arranger"},
    {"Artist", "artist|author|tpe1|tp1|iart|\xc2\xa9" "art"},
    {"Bpm", "bpm|tbpm|tbp|tmpo|tempo|ibpm|wm/beatsperminute"},
    {"Comment", "comment|comments|comm|icmt|\xc2\xa9" "cmt"},
    {"Compilation", "compilation|tcmp|cpil|itunescompilation|wm/iscompilation"},
    {"Composer", "composer|tcom|tcm|imus|wm/composer|\xc2\xa9" "wrt"},
    {"Conductor", "conductor|tpe3|tp3|wm/conductor"},
    {"ContentGroup", "grouping|contentgroup|tit1|tt1|wm/contentgroupdescription|\xc2\xa9" "grp"},
    {"Copyright", "copyright|tcop|tcr|icop|cprt"},
    {"Date", "date|year|tdrc|tyer|tye|icrd|date_recorded|recorded date|wm/year|\xc2\xa9" "day"},
    {"Description", "description|desc|synopsis|isbj"},
    {"DiscNumber", "disc|discnumber|tpos|tpa|disk|wm/partofset"},
    {"DiscSubtitle", "discsubtitle|setsubtitle|tsst|wm/setsubtitle"},
    {"DiscTotal", "disctotal|totaldiscs"},
    {"EncodedBy", "encoded_by|encodedby|encoded by|tenc|ten|itch|wm/encodedby"},
    {"Encoder", "encoder|tsse|tss|isft|encoding application|source encoder|wm/tool|\xc2\xa9" "too"},
    {"EncoderSettings", "encoder_settings|encodersettings|wm/encodingsettings"},
    {"EncodingDate", "creation_time|date_encoded|encodingdate|encodingtime|tden|wm/encodingtime"},
    {"Engineer", "engineer|ieng"},
    {"Ensemble", "ensemble"},
    {"Genre", "genre|tcon|tco|ignr|gnre|wm/genre|\xc2\xa9" "gen"},
    {"IdentAsin", "asin"},
    {"IdentBarcode", "barcode|wm/barcode"},
    {"IdentCatalogNumber", "catalognumber|catalog_number|catalog|wm/catalogno"},
    {"IdentEanUpn", "ean/upn|ean_upn|ean"},
    {"IdentIsrc", "isrc|tsrc|trc|wm/isrc"},
    {"IdentPn", "productnumber"},
    {"IdentPodcast", "episode_uid|egid|podcastid"},
    {"IdentUpc", "upc"},
    {"Label", "label|publisher|organization|tpub|tpb|wm/publisher"},
    {"Language", "language|tlan|tla|ilng|wm/language"},
    {"License", "license|licence"},
    {"Lyricist", "lyricist|text|txt|wm/writer"},
    {"Lyrics", "lyrics|unsyncedlyrics|uslt|ult|wm/lyrics|\xc2\xa9" "lyr"},
    {"MediaFormat", "media|media_type|original_media_type|tmed|tmt|imed|wm/media|stik"},
    {"MixDj", "djmixer|mixdj"},
    {"MixEngineer", "mixer|mixengineer|mixed_by"},
    {"Mood", "mood|tmoo|wm/mood"},
    {"MovementName", "movementname|mvnm|\xc2\xa9" "mvn"},
    {"MovementNumber", "movement|movementnumber|mvin|\xc2\xa9" "mvi"},
    {"MusicBrainzAlbumArtistId", "musicbrainz_albumartistid|musicbrainz album artist id|musicbrainz/album artist id"},
    {"MusicBrainzAlbumId", "musicbrainz_albumid|musicbrainz album id|musicbrainz/album id"},
    {"MusicBrainzArtistId", "musicbrainz_artistid|musicbrainz artist id|musicbrainz/artist id"},
    {"MusicBrainzDiscId", "musicbrainz_discid|musicbrainz disc id|musicbrainz/disc id"},
    {"MusicBrainzGenreId", "musicbrainz_genreid|musicbrainz genre id|musicbrainz/genre id"},
    {"MusicBrainzLabelId", "musicbrainz_labelid|musicbrainz label id|musicbrainz/label id"},
    {"MusicBrainzOriginalAlbumId", "musicbrainz_originalalbumid|musicbrainz original album id|musicbrainz/original album id"},
    {"MusicBrainzOriginalArtistId", "musicbrainz_originalartistid|musicbrainz original artist id|musicbrainz/original artist id"},
    {"MusicBrainzRecordingId", "musicbrainz_recordingid|musicbrainz recording id|musicbrainz/recording id"},
    {"MusicBrainzReleaseGroupId", "musicbrainz_releasegroupid|musicbrainz release group id|musicbrainz/release group id"},
    {"MusicBrainzReleaseStatus", "releasestatus|musicbrainz_albumstatus|musicbrainz album status|musicbrainz/album status"},
    {"MusicBrainzReleaseTrackId", "musicbrainz_releasetrackid|musicbrainz release track id|musicbrainz/release track id"},
    {"MusicBrainzReleaseType", "releasetype|musicbrainz_albumtype|musicbrainz album type|musicbrainz/album type"},
    {"MusicBrainzTrackId", "musicbrainz_trackid|musicbrainz track id|musicbrainz/track id"},
    {"MusicBrainzWorkId", "musicbrainz_workid|musicbrainz work id|musicbrainz/work id"},
    {"Opus", "opus"},
    {"OriginalAlbum", "originalalbum|original_album|toal|tot|wm/originalalbumtitle"},
    {"OriginalArtist", "originalartist|original_artist|tope|top|wm/originalartist"},
    {"OriginalDate", "originaldate|originalyear|original_date|tdor|tory|tor|wm/originalreleasetime|wm/originalreleaseyear"},
    {"OriginalFile", "filename|originalfilename|tofn|tof|wm/originalfilename"},
    {"OriginalWriter", "originallyricist|originalwriter|toly|tol|wm/originallyricist"},
    {"Owner", "owner|fileowner|town"},
    {"Part", "part"},
    {"PartTotal", "parttotal"},
    {"Performer", "performer|lead_performer"},
    {"Podcast", "podcast|pcst"},
    {"PodcastCategory", "category|podcastcategory|catg|tcat"},
    {"PodcastDescription", "podcastdesc|podcast_description|tdes"},
    {"PodcastKeywords", "keywords|podcastkeywords|keyw|tkwd"},
    {"Producer", "producer|ipro|wm/producer"},
    {"PurchaseDate", "purchase_date|purchasedate|date_purchased|purd"},
    {"Rating", "rating|rtng|wm/shareduserrating"},
    {"ReleaseCountry", "releasecountry|musicbrainz album release country|musicbrainz/album release country"},
    {"ReleaseDate", "releasedate|release_date|date_released|tdrl"},
    {"Remixer", "remixer|remixed_by|mixartist|tpe4|tp4|wm/modifiedby"},
    {"ReplayGainAlbumGain", "replaygain_album_gain"},
    {"ReplayGainAlbumPeak", "replaygain_album_peak"},
    {"ReplayGainTrackGain", "replaygain_track_gain"},
    {"ReplayGainTrackPeak", "replaygain_track_peak"},
    {"Script", "script|wm/script"},
    {"SortAlbum", "albumsort|sort_album|album-sort|tsoa|soal|wm/albumsortorder"},
    {"SortAlbumArtist", "albumartistsort|sort_album_artist|album_artist-sort|tso2|soaa|wm/albumartistsortorder"},
    {"SortArtist", "artistsort|sort_artist|artist-sort|tsop|soar|wm/artistsortorder"},
    {"SortComposer", "composersort|sort_composer|composer-sort|tsoc|soco|wm/composersortorder"},
    {"SortTrackTitle", "titlesort|sort_name|title-sort|tsot|sonm|wm/titlesortorder"},
    {"TaggingDate", "taggingdate|date_tagged|tdtg"},
    {"TrackNumber", "track|tracknumber|track number|trck|trk|itrk|iprt|trkn|wm/tracknumber"},
    {"TrackSubtitle", "subtitle|tit3|tt3|wm/subtitle"},
    {"TrackTitle", "title|tit2|tt2|inam|wm/title|\xc2\xa9" "nam"},
    {"TrackTotal", "tracktotal|totaltracks|total_parts"},
    {"TvEpisode", "episode_sort|tves"},
    {"TvEpisodeTitle", "episode_id|tven"},
    {"TvNetwork", "network|tvnn"},
    {"TvSeason", "season_number|tvsn"},
    {"TvShowTitle", "show|tvsh"},
    {"Url", "url|wxxx|wm/userweburl"},
    {"UrlArtist", "woar|wm/authorurl"},
    {"UrlCopyright", "wcop|copyright_url"},
    {"UrlInternetRadio", "wors"},
    {"UrlLabel", "wpub"},
    {"UrlOfficial", "website|woaf|wm/promotionurl"},
    {"UrlPayment", "wpay"},
    {"UrlPodcast", "podcasturl|wfed|purl"},
    {"UrlPurchase", "purchase_item|wcom"},
    {"UrlSource", "woas"},
    {"Version", "version"},
    {"Writer", "writer|iwri"},
};

// The names in ascending order (so each once), each with raw keys, none empty, in lower case.
constexpr bool table_conforme() {
  // Evaluated by the compiler through the static_assert below, so a badly written row stops the
  // build and costs nothing at run time.
  for (std::size_t i = 0; i < std::size(kNomsStandard); ++i) {
    // The strict comparison refuses a repeated name as well as a misplaced one. The order is that
    // of the bytes, where a prefix comes first: "Album" stands before "AlbumArtist", and upper
    // case before lower case.
    if (i > 0 && !(kNomsStandard[i - 1].nom < kNomsStandard[i].nom)) return false;
    const std::string_view c = kNomsStandard[i].cles;
    // A bar at either end, or two in a row, would put an empty key in the index, and nom_standard
    // would then give a name to an empty raw key.
    if (c.empty() || c.front() == '|' || c.back() == '|' || c.find("||") != std::string_view::npos) return false;
    for (char x : c) {
      if (x >= 'A' && x <= 'Z') return false;
    }
  }
  return true;
}
// Adding or removing a name means changing this count too, which catches a row lost by accident.
static_assert(std::size(kNomsStandard) == 111);
static_assert(table_conforme(), "the standard names in order, each with raw keys in lower case");

std::string en_minuscules(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

}  // namespace

// Gives the standard name of a raw key, or nothing when the table does not list it. The whole key
// must match apart from case; blanks around it are not trimmed. "TPE1" is lowered to "tpe1" and
// gives "Artist".
std::optional<std::string> nom_standard(std::string_view cle) {
  // Built once; no raw key is listed under two names.
  static const std::unordered_map<std::string_view, std::string_view> index = [] {
    // Filled during the first call and only read afterwards. The language guarantees that this
    // initialisation happens once, even if several threads make the first call together.
    std::unordered_map<std::string_view, std::string_view> m;
    for (const NomStandard& n : kNomsStandard) {
      // Splits the keys at the bars. For "bpm|tbpm", of 8 characters, the first turn takes 0 to 3,
      // "bpm", and moves to 4; the second finds no bar, takes 4 to 8, "tbpm", and moves to 9,
      // which ends the loop.
      for (std::size_t debut = 0; debut <= n.cles.size();) {
        // After the last bar find gives npos, which is larger than any size, so the minimum is the
        // end of the list.
        const std::size_t fin = std::min(n.cles.find('|', debut), n.cles.size());
        // emplace keeps the entry already there. Were a key listed under two names, the earlier
        // row would win without any message, and table_conforme does not compare keys between
        // rows; check this by hand when adding one.
        m.emplace(n.cles.substr(debut, fin - debut), n.nom);
        debut = fin + 1;
      }
    }
    return m;
  }();
  // The lowered string is a temporary that lasts until the end of this statement. That is enough,
  // because views are hashed and compared by content and the iterator refers to the map, not to
  // the string searched for.
  const auto it = index.find(en_minuscules(cle));
  if (it == index.end()) return std::nullopt;
  // Copied into a string, so the caller owns the result and does not see the views of the table.
  return std::string(it->second);
}

}  // namespace ulma
