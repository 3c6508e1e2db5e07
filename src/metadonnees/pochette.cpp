/*
 * Opens a file with TagLib and takes one picture from the tag that the file's concrete class
 * offers. The helpers for ID3v2, FLAC and Ogg pick a picture from their list, while MP4 supplies
 * its first cover directly. The chosen picture then goes through `pochette_de`, which settles the
 * media type and copies the bytes out, so that the result outlives the TagLib objects it came
 * from.
 */
#include "metadonnees/pochette.h"

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <string_view>

namespace ulma {

namespace {

// The type the first bytes say, for tags that store none (MP4 gives only a format code).
std::string type_des_octets(const TagLib::ByteVector& b) {
  // A view on the tag's own bytes, nothing copied. Data shorter than a signature simply fails
  // `starts_with`.
  const std::string_view d(b.data(), b.size());
  if (d.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (d.starts_with("\x89PNG")) return "image/png";
  if (d.starts_with("GIF8")) return "image/gif";
  if (d.starts_with("BM")) return "image/bmp";
  // RIFF is a container shared with WAV and others, so the form name at offset 8 decides. The
  // length test comes first because `substr` throws when its start is past the end.
  if (d.size() >= 12 && d.starts_with("RIFF") && d.substr(8, 4) == "WEBP") return "image/webp";
  return "application/octet-stream";
}

std::optional<Pochette> pochette_de(const TagLib::String& type, const TagLib::ByteVector& octets) {
  if (octets.isEmpty()) return std::nullopt;
  Pochette p;
  // An empty type, or the non-standard "image/jpg", gives way to what the bytes say: a PNG
  // labelled "image/jpg" comes out as "image/png". Another stored type is kept even if the bytes
  // disagree.
  p.type = type.isEmpty() || type == "image/jpg" ? type_des_octets(octets) : type.to8Bit(true);
  if (p.type == "image/jpg") p.type = "image/jpeg";
  p.octets.assign(octets.begin(), octets.end());
  return p;
}

std::optional<Pochette> depuis_id3(TagLib::ID3v2::Tag* t) {
  if (t == nullptr) return std::nullopt;
  const TagLib::ID3v2::FrameList& l = t->frameList("APIC");
  const TagLib::ID3v2::AttachedPictureFrame* choisie = nullptr;
  for (TagLib::ID3v2::Frame* f : l) {
    auto* a = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(f);
    if (a == nullptr) continue;
    // The first picture is only a fallback that a front cover replaces. With back, front, front,
    // the second is chosen and the loop stops there.
    if (choisie == nullptr || a->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) choisie = a;
    if (a->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) break;
  }
  return choisie ? pochette_de(choisie->mimeType(), choisie->picture()) : std::nullopt;
}

std::optional<Pochette> depuis_flac(const TagLib::List<TagLib::FLAC::Picture*>& l) {
  const TagLib::FLAC::Picture* choisie = nullptr;
  for (TagLib::FLAC::Picture* p : l) {
    if (choisie == nullptr || p->type() == TagLib::FLAC::Picture::FrontCover) choisie = p;
    if (p->type() == TagLib::FLAC::Picture::FrontCover) break;
  }
  return choisie ? pochette_de(choisie->mimeType(), choisie->data()) : std::nullopt;
}

std::optional<Pochette> depuis_xiph(TagLib::Ogg::XiphComment* x) {
  return x ? depuis_flac(x->pictureList()) : std::nullopt;
}

}  // namespace

std::optional<Pochette> lire_pochette(const std::string& chemin) {
  // `false` skips the audio properties, which are not needed here. `ref` owns the file and its
  // tags, so the pointers below hold only while it lives.
  TagLib::FileRef ref(chemin.c_str(), false);
  if (ref.isNull()) return std::nullopt;
  TagLib::File* f = ref.file();
  if (auto* m = dynamic_cast<TagLib::MPEG::File*>(f)) return depuis_id3(m->ID3v2Tag(false));
  if (auto* fl = dynamic_cast<TagLib::FLAC::File*>(f)) {
    // FLAC's own picture blocks come first. The ID3v2 tag is tried only when they give no picture,
    // which includes a chosen block without bytes.
    if (auto p = depuis_flac(fl->pictureList())) return p;
    return depuis_id3(fl->ID3v2Tag(false));
  }
  if (auto* w = dynamic_cast<TagLib::RIFF::WAV::File*>(f)) return depuis_id3(w->ID3v2Tag());
  if (auto* a = dynamic_cast<TagLib::RIFF::AIFF::File*>(f)) return depuis_id3(a->tag());
  if (auto* v = dynamic_cast<TagLib::Ogg::Vorbis::File*>(f)) return depuis_xiph(v->tag());
  if (auto* o = dynamic_cast<TagLib::Ogg::Opus::File*>(f)) return depuis_xiph(o->tag());
  if (auto* of = dynamic_cast<TagLib::Ogg::FLAC::File*>(f)) return depuis_xiph(of->tag());
  if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(f)) {
    TagLib::MP4::Tag* t = mp4->tag();
    if (t == nullptr || !t->contains("covr")) return std::nullopt;
    const TagLib::MP4::CoverArtList l = t->item("covr").toCoverArtList();
    if (l.isEmpty()) return std::nullopt;
    // The empty type makes `pochette_de` look at the bytes. The list is known not to be empty
    // here, which `front()` requires.
    return pochette_de(TagLib::String(), l.front().data());
  }
  return std::nullopt;
}

std::string extension_pochette(const Pochette& p) {
  if (p.type == "image/jpeg") return ".jpg";
  if (p.type == "image/png") return ".png";
  if (p.type == "image/gif") return ".gif";
  if (p.type == "image/webp") return ".webp";
  if (p.type == "image/bmp") return ".bmp";
  return ".img";
}

}  // namespace ulma
