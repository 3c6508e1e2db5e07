// A song rendered ahead, once, into memory that its readers share: the tracker modules
// (16-bit stereo at 48,000 Hz) and the MIDI files (float stereo at 44,100 Hz). One render
// thread appends blocks; readers wait on the render's condition only for frames not yet
// rendered. The renders of each kind are kept in a list of their own, keyed by a hash
// of what was rendered, so replaying, seeking back or measuring again renders nothing.
//
// A render nobody reads any more stops between two blocks and leaves its list.
//
// Memory: every render holds at most its capped length, allocated and counted page by
// page as it is rendered (a song that claims hours takes nothing up front, and a long
// song opened while another is still held opens at once), and all renders together stay
// within `kBudgetRendus` bytes: a render that needs a page beyond it first releases idle
// renders (held by no reader and no thread) of any kind, and ends short for lack of
// memory when none is left (its reader is told so). A song longer than the whole budget
// is refused at its opening.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "commun/resultat.h"

namespace ulma {

// Bytes that all module and MIDI renders may hold together: two whole 30-minute MIDI
// renders (635 MB each) do not fit; any number of ordinary songs do.
inline constexpr std::uint64_t kBudgetRendus = 1ull << 30;
// The largest song file read whole before a render, the frames a render appends at a
// time, and how many renders of one kind stay kept for a replay.
inline constexpr std::size_t kOctetsMaxChanson = 64u << 20;
inline constexpr std::size_t kBlocRendu = 4096;
inline constexpr std::size_t kRendusGardesParGenre = 3;

// SipHash-1-3 with two zero keys over the pieces, one after the other.
std::uint64_t hachage_rendu(std::initializer_list<std::string_view> morceaux);
// The 8 little-endian bytes of `n`, the length prefix of a hashed byte string.
std::string longueur_le(std::uint64_t n);

// Holds the bytes a render may use, counted against `kBudgetRendus` until released.
class ReserveMemoire {
 public:
  ReserveMemoire() = default;
  ReserveMemoire(ReserveMemoire&& o) noexcept : octets_(o.octets_) { o.octets_ = 0; }
  ReserveMemoire& operator=(ReserveMemoire&&) = delete;
  ~ReserveMemoire();
  // Takes `octets` more from the budget; false (and nothing taken) when they do not fit.
  bool prendre(std::uint64_t octets);
  std::uint64_t octets() const { return octets_; }

 private:
  std::uint64_t octets_ = 0;
};
// Bytes currently taken from the budget by every render.
std::uint64_t memoire_rendus();

template <class T>
class RenduPartage {
 public:
  // One allocation page: 2 MiB, the size of a huge page, so that the kernel maps a page
  // with one fault instead of 512 (first touches dominate the cost of keeping a render).
  static constexpr std::size_t kOctetsPage = 2u << 20;
  static constexpr std::size_t kImagesPage = kOctetsPage / (2 * sizeof(T));

  // `manque`: the reader's error when a page cannot be allocated midway.
  RenduPartage(std::uint64_t cle, std::uint64_t total, ReserveMemoire reserve, std::string manque = {})
      : cle_(cle), total_(total), reserve_(std::move(reserve)), texte_manque_(std::move(manque)) {}

  std::uint64_t cle() const { return cle_; }

  // A start deferred to the first reader: `poser_demarrage` keeps it, and the first
  // `demarrer_si_besoin` takes it out and runs it (later calls do nothing).
  void poser_demarrage(std::function<void()> f);
  void demarrer_si_besoin();
  std::uint64_t total() const { return total_; }

  // Render thread: appends `images` interleaved stereo frames and wakes the readers.
  // False when a page cannot be allocated, or cannot be counted in the budget even after
  // releasing the idle renders: the render then ends where it is, and a reader that
  // reaches that point is answered the error `texte_manque`, not an early end.
  bool ajouter(const T* donnees, std::size_t images);
  bool en_manque() const;
  const std::string& texte_manque() const { return texte_manque_; }
  // Render thread: marks the render finished (also when it stopped early; `manque` when
  // for lack of memory) and wakes all.
  void terminer(bool manque = false);
  // Frames rendered so far.
  std::uint64_t rendues() const;
  bool termine() const;

  // Waits until frame `p` is rendered or the render is done, then copies at most `n`
  // frames from `p` into `sortie` as floats scaled by `echelle`. Answers the count (0
  // when the render ended before `p`).
  std::size_t lire(std::uint64_t p, std::size_t n, std::vector<float>& sortie, float echelle);

 private:
  const std::uint64_t cle_;
  const std::uint64_t total_;
  ReserveMemoire reserve_;
  const std::string texte_manque_;
  std::mutex verrou_demarrage_;  // guards demarrage_
  std::function<void()> demarrage_;
  mutable std::mutex verrou_;  // guards pages_, rendues_, fini_, manque_
  std::condition_variable cv_;
  struct Liberer {
    void operator()(T* p) const;
  };
  std::vector<std::unique_ptr<T[], Liberer>> pages_;
  std::uint64_t rendues_ = 0;
  bool fini_ = false;
  bool manque_ = false;
};

extern template class RenduPartage<std::int16_t>;
extern template class RenduPartage<float>;

// A reader over a shared render: the `SourcePcm` operations of our own PCM producers.
template <class T>
class SourceRendu {
 public:
  SourceRendu(std::shared_ptr<RenduPartage<T>> rendu, float echelle)
      : rendu_(std::move(rendu)), echelle_(echelle) {}
  virtual ~SourceRendu() = default;
  // Appends at most `n` stereo frames to `tampon`; 0 only at the end.
  virtual Resultat<std::size_t> lire(std::vector<float>& tampon, std::size_t n);
  // Moves to frame `f` (callers keep it within the total); answers `f`.
  Resultat<std::uint64_t> aller(std::uint64_t f) {
    position_ = f;
    return f;
  }
  std::uint64_t total() const { return rendu_->total(); }
  const std::shared_ptr<RenduPartage<T>>& rendu() const { return rendu_; }

 protected:
  std::shared_ptr<RenduPartage<T>> rendu_;
  float echelle_;
  std::uint64_t position_ = 0;
};

extern template class SourceRendu<std::int16_t>;
extern template class SourceRendu<float>;

// What every list of renders offers the others: the budget is shared by all kinds, so a
// render that does not fit may release the idle renders of another kind.
class ListeRendusCommune {
 public:
  ListeRendusCommune(const ListeRendusCommune&) = delete;
  ListeRendusCommune& operator=(const ListeRendusCommune&) = delete;
  // Releases one idle render of any list (each list's lock only tried); false when none
  // could be. Called by a render thread that needs room, holding no lock of a list.
  static bool liberer_un_inactif_partout();

 protected:
  ListeRendusCommune();  // known to the other lists from here on
  ~ListeRendusCommune();
  // No longer known to the other lists (a derived list calls it before its members go).
  void oublier();

 private:
  // Under this list's lock, taken without waiting: false when it is held elsewhere.
  virtual bool essayer_liberer_un_inactif() = 0;
};

// The renders of one kind, in opening order, behind one lock.
template <class T>
class ListeRendus final : public ListeRendusCommune {
 public:
  ListeRendus() = default;
  ~ListeRendus() { oublier(); }
  using Rendu = RenduPartage<T>;
  // The kept render with key `cle`, shared as it is (finished or still growing);
  // otherwise a new one of `total` frames, after the idle renders of this list are
  // released, oldest first, while the list holds `garder` entries or more (Erreur `trop`
  // for a total larger than the whole budget; `trop` is also the reader's error when the
  // render runs out of memory).
  // `demarrer` runs under the list's lock with the new render before it is appended
  // (so two openings of one song make one render); its error is the answer.
  Resultat<std::shared_ptr<Rendu>> partager(
      std::uint64_t cle, std::uint64_t total, std::size_t garder, const std::string& trop,
      const std::function<Resultat<void>(const std::shared_ptr<Rendu>&)>& demarrer);
  std::size_t taille();
  bool contient(std::uint64_t cle);
  // Render thread, between blocks: true when nobody but this list and the calling thread
  // holds `r` any more. The unfinished render then leaves the list (so that no later
  // opening is handed a song cut where the thread stopped; it renders again from the
  // start) and the thread stops, its memory released with the last holder. False also
  // while the list's lock is held elsewhere (an opening may then be taking `r`): the
  // thread asks again after its next block instead of waiting.
  bool retirer_si_abandonne(const std::shared_ptr<Rendu>& r);
  // Render thread: takes `r` out of the list (a render cut short for lack of memory, which
  // a later opening must not be handed).
  void retirer(const std::shared_ptr<Rendu>& r);

 private:
  bool liberer_un_inactif();  // under verrou_
  bool essayer_liberer_un_inactif() override;
  std::mutex verrou_;         // guards rendus_
  std::vector<std::shared_ptr<Rendu>> rendus_;
};

extern template class ListeRendus<std::int16_t>;
extern template class ListeRendus<float>;

}  // namespace ulma
