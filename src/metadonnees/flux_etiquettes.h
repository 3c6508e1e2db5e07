// The tag library's stream over our byte source. Private to the metadata service.
#pragma once

#include <taglib/tiostream.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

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
  TagLib::ByteVector readBlock(unsigned long n) override {
    const long reste = position_ < longueur_ ? longueur_ - position_ : 0;
    n = std::min(n, static_cast<unsigned long>(reste));
    TagLib::ByteVector v(static_cast<unsigned int>(n), '\0');
    std::size_t lu = 0;
    while (lu < n) {
      auto r = source_->lire(reinterpret_cast<std::uint8_t*>(v.data()) + lu, n - lu);
      if (!r.ok() || *r == 0) break;
      lu += *r;
    }
    v.resize(static_cast<unsigned int>(lu));
    position_ += static_cast<long>(lu);
    return v;
  }
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return true; }
  void seek(long decalage, Position depuis) override {
    const long base = depuis == Beginning ? 0 : depuis == Current ? position_ : longueur_;
    const long cible = std::max(0L, base + decalage);
    if (source_->aller(cible, Origine::Debut).ok()) position_ = cible;
  }
  long tell() const override { return position_; }
  long length() override { return longueur_; }
  void truncate(long) override {}

 private:
  std::string chemin_;
  std::unique_ptr<SourceOctets> source_;
  long longueur_ = 0;  // measured when the stream was made
  long position_ = 0;  // kept in step with every read and seek
};

}  // namespace ulma
