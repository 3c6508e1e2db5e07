#include "formats/source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "formats/bornes.h"
#include "formats/wav_entete.h"

namespace ulma {

namespace {

Erreur erreur_systeme() { return erreur(std::strerror(errno)); }

// Owns a descriptor; all access goes through lseek/read so that the position is the
// file's own.
class Fichier : public SourceOctets {
 public:
  explicit Fichier(int fd) : fd_(fd) {}
  ~Fichier() override {
    if (fd_ >= 0) ::close(fd_);
  }
  Resultat<std::size_t> lire(std::uint8_t* tampon, std::size_t n) override {
    for (;;) {
      const ssize_t r = ::read(fd_, tampon, n);
      if (r >= 0) return static_cast<std::size_t>(r);
      if (errno != EINTR) return erreur_systeme();
    }
  }
  Resultat<std::uint64_t> aller(std::int64_t decalage, Origine origine) override {
    const int d = origine == Origine::Debut ? SEEK_SET : origine == Origine::Courant ? SEEK_CUR : SEEK_END;
    const off_t r = ::lseek(fd_, decalage, d);
    if (r < 0) return erreur_systeme();
    return static_cast<std::uint64_t>(r);
  }
  Resultat<std::uint64_t> longueur() override {
    // A regular file's size in one call; the seeks for anything else.
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
    const off_t ici = ::lseek(fd_, 0, SEEK_CUR);
    if (ici < 0) return erreur_systeme();
    const off_t fin = ::lseek(fd_, 0, SEEK_END);
    if (fin < 0) return erreur_systeme();
    if (::lseek(fd_, ici, SEEK_SET) < 0) return erreur_systeme();
    return static_cast<std::uint64_t>(fin);
  }
  int fd() const { return fd_; }

 protected:
  int fd_;
};

// The file with its patches laid over every read.
class FichierRepare : public Fichier {
 public:
  FichierRepare(int fd, std::vector<Reparation> reparations, std::uint64_t longueur)
      : Fichier(fd), reparations_(std::move(reparations)), longueur_(longueur) {}
  Resultat<std::size_t> lire(std::uint8_t* tampon, std::size_t n) override {
    auto r = Fichier::lire(tampon, n);
    if (!r.ok()) return r;
    appliquer_reparations(reparations_, position_, tampon, *r);
    position_ += *r;
    return r;
  }
  Resultat<std::uint64_t> aller(std::int64_t decalage, Origine origine) override {
    auto r = Fichier::aller(decalage, origine);
    if (r.ok()) position_ = *r;
    return r;
  }
  Resultat<std::uint64_t> longueur() override { return longueur_; }

 private:
  std::vector<Reparation> reparations_;
  std::uint64_t position_ = 0;  // kept in step with every read and seek
  std::uint64_t longueur_;      // measured when the source was made
};

class SourceVide : public SourceOctets {
 public:
  Resultat<std::size_t> lire(std::uint8_t*, std::size_t) override { return std::size_t{0}; }
  Resultat<std::uint64_t> aller(std::int64_t, Origine) override { return std::uint64_t{0}; }
  Resultat<std::uint64_t> longueur() override { return std::uint64_t{0}; }
};

// Positioned reads over a descriptor for the header scan. The scan reads many small
// pieces near the file's start (headers, the first chunks, an ID3v2 header and the
// frame after it): the file's first bytes are read once and those reads served from them.
class LectureDescripteur : public FichierLu {
 public:
  explicit LectureDescripteur(int fd) : fd_(fd) {}
  Resultat<std::size_t> lire_a(std::uint64_t position, std::uint8_t* tampon, std::size_t n) override {
    if (position <= kTete && n <= kTete - position && tete_lue()) {
      const std::size_t present = position < tete_n_ ? std::min(n, tete_n_ - static_cast<std::size_t>(position)) : 0;
      std::memcpy(tampon, tete_ + position, present);
      return present;
    }
    return lire_disque(position, tampon, n);
  }
  Resultat<std::uint64_t> longueur() override {
    if (!longueur_) {
      const off_t fin = ::lseek(fd_, 0, SEEK_END);
      if (fin < 0) return erreur_systeme();
      longueur_ = static_cast<std::uint64_t>(fin);
    }
    return *longueur_;
  }

 private:
  static constexpr std::size_t kTete = 4096;

  // False when the first bytes could not be read: each read then goes to the file.
  bool tete_lue() {
    if (!essai_tete_) {
      essai_tete_ = true;
      auto r = lire_disque(0, tete_, kTete);
      tete_ok_ = r.ok();
      if (tete_ok_) tete_n_ = *r;
    }
    return tete_ok_;
  }
  Resultat<std::size_t> lire_disque(std::uint64_t position, std::uint8_t* tampon, std::size_t n) {
    std::size_t lu = 0;
    while (lu < n) {
      const ssize_t r = ::pread(fd_, tampon + lu, n - lu, static_cast<off_t>(position + lu));
      if (r < 0) {
        if (errno == EINTR) continue;
        return erreur_systeme();
      }
      if (r == 0) break;
      lu += static_cast<std::size_t>(r);
    }
    return lu;
  }

  int fd_;
  std::optional<std::uint64_t> longueur_;  // measured once: the scan asks several times
  bool essai_tete_ = false;
  bool tete_ok_ = false;
  std::size_t tete_n_ = 0;  // bytes of tete_ present, fewer than kTete only at the end
  std::uint8_t tete_[kTete];
};

// Another view with patches laid over its reads.
class LectureReparee : public FichierLu {
 public:
  LectureReparee(FichierLu& base, const std::vector<Reparation>& reparations)
      : base_(base), reparations_(reparations) {}
  Resultat<std::size_t> lire_a(std::uint64_t position, std::uint8_t* tampon, std::size_t n) override {
    auto r = base_.lire_a(position, tampon, n);
    if (r.ok()) appliquer_reparations(reparations_, position, tampon, *r);
    return r;
  }
  Resultat<std::uint64_t> longueur() override { return base_.longueur(); }

 private:
  FichierLu& base_;
  const std::vector<Reparation>& reparations_;
};

}  // namespace

std::unique_ptr<SourceOctets> ouvrir_source(int fd) {
  LectureDescripteur lecture(fd);
  auto reparations = wav_reparations(lecture);
  if (reparations.ok()) {
    // The bounds are read from the repaired header, so that a repaired size is never
    // bounded again.
    LectureReparee vue(lecture, *reparations);
    auto bornes = bornes_tailles(vue);
    if (bornes.ok()) reparations->insert(reparations->end(), bornes->begin(), bornes->end());
  }
  if (!reparations.ok() || reparations->empty()) {
    ::lseek(fd, 0, SEEK_SET);
    return std::make_unique<Fichier>(fd);
  }
  const off_t fin = ::lseek(fd, 0, SEEK_END);
  const off_t debut = fin < 0 ? -1 : ::lseek(fd, 0, SEEK_SET);
  if (fin < 0 || debut < 0) {
    ::close(fd);
    return std::make_unique<SourceVide>();
  }
  return std::make_unique<FichierRepare>(fd, std::move(*reparations), static_cast<std::uint64_t>(fin));
}

Resultat<std::unique_ptr<SourceOctets>> ouvrir_fichier(const std::string& chemin) {
  const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return erreur_systeme();
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return erreur(std::strerror(EISDIR));
  }
  return ouvrir_source(fd);
}

}  // namespace ulma
