// The tag library's stream over our byte source. Private to the metadata service.
#pragma once

#include <taglib/tiostream.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "formats/source.h"

namespace ulma {

// The tag library's view of our byte source, read-only: it sees the file's sizes bounded
// as every other reader does, and a read never makes a buffer larger than what is left
// of the file.
class FluxEtiquettes : public TagLib::IOStream {
 public:
  FluxEtiquettes(std::string chemin, std::unique_ptr<SourceOctets> source)
      : chemin_(std::move(chemin)), source_(std::move(source)) {
    auto l = source_->longueur();
    longueur_ = l.ok() ? static_cast<long>(std::min<std::uint64_t>(*l, LONG_MAX)) : 0;
  }
  TagLib::FileName name() const override { return chemin_.c_str(); }
  // Reads up to a window's size are served from one window of the file read at once: the
  // tag library reads small blocks with a seek before each.
  TagLib::ByteVector readBlock(unsigned long n) override {
    const long reste = position_ < longueur_ ? longueur_ - position_ : 0;
    n = std::min(n, static_cast<unsigned long>(reste));
    if (n == 0) return {};
    if (n <= kFenetre && !couvert(n)) remplir();
    if (couvert(n)) {
      const auto depuis = static_cast<std::size_t>(position_ - debut_fenetre_);
      TagLib::ByteVector v(reinterpret_cast<const char*>(fenetre_.get()) + depuis, static_cast<unsigned int>(n));
      position_ += static_cast<long>(n);
      return v;
    }
    TagLib::ByteVector v(static_cast<unsigned int>(n), '\0');
    const std::size_t lu = lire_a(position_, reinterpret_cast<std::uint8_t*>(v.data()), n);
    v.resize(static_cast<unsigned int>(lu));
    position_ += static_cast<long>(lu);
    return v;
  }
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return true; }
  // The source is moved when a read needs it.
  void seek(long decalage, Position depuis) override {
    const long base = depuis == Beginning ? 0 : depuis == Current ? position_ : longueur_;
    position_ = std::max(0L, base + decalage);
  }
  long tell() const override { return position_; }
  long length() override { return longueur_; }
  void truncate(long) override {}

 private:
  static constexpr unsigned long kFenetre = 64 * 1024;

  bool couvert(unsigned long n) const {
    return position_ >= debut_fenetre_ && static_cast<unsigned long>(position_ - debut_fenetre_) + n <= taille_fenetre_;
  }
  // The window's storage is made once and never cleared: only the bytes read count.
  void remplir() {
    if (!fenetre_) fenetre_ = std::make_unique_for_overwrite<std::uint8_t[]>(kFenetre);
    taille_fenetre_ = lire_a(position_, fenetre_.get(), std::min<std::size_t>(kFenetre, static_cast<std::size_t>(longueur_ - position_)));
    debut_fenetre_ = position_;
  }
  // The bytes read at `position`, fewer only at the end or on an error.
  std::size_t lire_a(long position, std::uint8_t* tampon, std::size_t n) {
    if (!source_->aller(position, Origine::Debut).ok()) return 0;
    std::size_t lu = 0;
    while (lu < n) {
      auto r = source_->lire(tampon + lu, n - lu);
      if (!r.ok() || *r == 0) break;
      lu += *r;
    }
    return lu;
  }

  std::string chemin_;
  std::unique_ptr<SourceOctets> source_;
  long longueur_ = 0;  // measured when the stream was made
  long position_ = 0;  // kept in step with every read and seek
  std::unique_ptr<std::uint8_t[]> fenetre_;  // the file's bytes from debut_fenetre_
  std::size_t taille_fenetre_ = 0;
  long debut_fenetre_ = 0;
};

}  // namespace ulma
