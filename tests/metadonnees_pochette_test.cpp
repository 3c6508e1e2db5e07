// The picture a file carries: read from each tag family (ID3v2 in MP3 and WAV, FLAC
// picture blocks, MP4 "covr", the Ogg comment's picture blocks), the front cover chosen
// among several, a file without one.
#include <gtest/gtest.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "metadonnees/pochette.h"
#include "outils_commande.h"

namespace ulma {
namespace {
namespace metadonnees_pochette_test {

namespace fs = std::filesystem;

const fs::path& dossier() {
  static const fs::path d = essai::dossier_fixtures("metadonnees_pochette");
  return d;
}

void commande(const std::string& c) { ASSERT_EQ(std::system(c.c_str()), 0) << c; }

fs::path image(const std::string& couleur, const std::string& ext) {
  const fs::path p = dossier() / (couleur + ext);
  commande("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=" + couleur + ":s=16x16 -frames:v 1 '" + p.string() + "'");
  return p;
}

std::string octets(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

fs::path son(const std::string& nom, const std::string& options = "") {
  const fs::path p = dossier() / nom;
  commande("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=f=440:d=0.5 " + options + " '" + p.string() + "'");
  return p;
}

TagLib::ByteVector vecteur(const std::string& s) { return TagLib::ByteVector(s.data(), static_cast<unsigned>(s.size())); }

TagLib::ID3v2::AttachedPictureFrame* apic(const std::string& donnees, TagLib::ID3v2::AttachedPictureFrame::Type type,
                                         const char* mime) {
  auto* f = new TagLib::ID3v2::AttachedPictureFrame;
  f->setMimeType(mime);
  f->setType(type);
  f->setPicture(vecteur(donnees));
  return f;
}

std::string contenu(const std::optional<Pochette>& p) { return p ? std::string(p->octets.begin(), p->octets.end()) : ""; }

TEST(Pochette, chaqueFamilleDEtiquettes) {
  const std::string rouge = octets(image("red", ".png"));
  const std::string bleu = octets(image("blue", ".jpg"));

  // FLAC and MP4 with the picture ffmpeg attaches.
  const fs::path png = dossier() / "red.png";
  const fs::path flac = son("a.flac", "-i '" + png.string() + "' -map 0:a -map 1 -c:v copy -disposition:v attached_pic");
  const fs::path m4a = son("a.m4a", "-i '" + png.string() + "' -map 0:a -map 1 -c:a aac -c:v copy -disposition:v attached_pic");

  // MP3: a back cover, then the front one, then another; the front one is taken.
  const fs::path mp3 = son("a.mp3");
  {
    TagLib::MPEG::File f(mp3.c_str());
    auto* t = f.ID3v2Tag(true);
    t->addFrame(apic(bleu, TagLib::ID3v2::AttachedPictureFrame::BackCover, "image/jpeg"));
    t->addFrame(apic(rouge, TagLib::ID3v2::AttachedPictureFrame::FrontCover, "image/png"));
    t->addFrame(apic(bleu, TagLib::ID3v2::AttachedPictureFrame::Artist, "image/jpeg"));
    ASSERT_TRUE(f.save());
  }
  // WAV: an ID3v2 chunk whose picture names no type (the bytes say it).
  const fs::path wav = son("a.wav");
  {
    TagLib::RIFF::WAV::File f(wav.c_str());
    f.ID3v2Tag()->addFrame(apic(bleu, TagLib::ID3v2::AttachedPictureFrame::Other, ""));
    ASSERT_TRUE(f.save());
  }
  // Opus: a picture block in the comment.
  const fs::path opus = son("a.opus", "-c:a libopus");
  {
    TagLib::Ogg::Opus::File f(opus.c_str());
    auto* p = new TagLib::FLAC::Picture;
    p->setMimeType("image/png");
    p->setType(TagLib::FLAC::Picture::FrontCover);
    p->setData(vecteur(rouge));
    f.tag()->addPicture(p);
    ASSERT_TRUE(f.save());
  }
  const fs::path sans = son("b.flac");

  struct Cas {
    fs::path fichier;
    std::optional<std::string> type;
    std::string contenu;
  };
  const Cas cas[] = {
      {flac, "image/png", rouge}, {m4a, "image/png", rouge}, {mp3, "image/png", rouge},
      {wav, "image/jpeg", bleu},  {opus, "image/png", rouge}, {sans, std::nullopt, ""},
      {dossier() / "absent.flac", std::nullopt, ""},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.fichier.filename().string());
    const auto p = lire_pochette(c.fichier.string());
    ASSERT_EQ(p.has_value(), c.type.has_value());
    if (!p) continue;
    EXPECT_EQ(p->type, *c.type);
    EXPECT_EQ(contenu(p), c.contenu);
    EXPECT_EQ(extension_pochette(*p), *c.type == "image/png" ? ".png" : ".jpg");
  }
}

}  // namespace metadonnees_pochette_test
}  // namespace
}  // namespace ulma
