/*
 * Lets several readers share one stereo render, held as 16-bit or float samples, while it is still
 * being produced. A list finds or creates the render by key, the producer appends frames to it
 * page by page, and `SourceRendu` starts the producer on its first read and waits for the frames
 * it needs. All pages are charged to one budget common to the program; when it runs out, renders
 * that no one but their list holds are freed, in any list. Every started render must end with
 * `terminer`, because a reader waiting past the last frame is woken for good only by that.
 */
#include "formats/rendu_partage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <new>

namespace ulma {

namespace {

std::atomic<std::uint64_t> g_memoire{0};  // bytes taken from kBudgetRendus

// `b` must lie between 1 and 63, since a shift by 64 is undefined.
inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// The state of a SipHash with one round per 8-byte word; `hachage_rendu` adds the three closing
// rounds.
struct EtatSip {
  std::uint64_t v0 = 0x736f6d6570736575ull, v1 = 0x646f72616e646f6dull,
                v2 = 0x6c7967656e657261ull, v3 = 0x7465646279746573ull;
  void tour() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
  void mot(std::uint64_t m) {
    v3 ^= m;
    tour();
    v0 ^= m;
  }
};

}  // namespace

// Always 8 bytes, lowest first: 258 gives 02 01 and six zeros. `hachage_rendu` joins its pieces
// without separators, so "ab","c" and "a","bc" hash alike; a length put before a piece keeps them
// apart.
std::string longueur_le(std::uint64_t n) {
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[i] = static_cast<char>((n >> (8 * i)) & 0xff);
  return s;
}

std::uint64_t hachage_rendu(std::initializer_list<std::string_view> morceaux) {
  // Keys k0 = k1 = 0, so the initial state is the bare constants.
  EtatSip e;
  std::uint64_t total = 0;
  for (auto m : morceaux) total += m.size();
  std::uint64_t courant = 0;
  int remplis = 0;
  auto octet = [&](std::uint8_t b) {
    // Bytes fill the word from the lowest upwards and carry over from one piece to the next, so
    // the cutting into pieces does not change the result.
    courant |= static_cast<std::uint64_t>(b) << (8 * remplis);
    if (++remplis == 8) {
      e.mot(courant);
      courant = 0;
      remplis = 0;
    }
  };
  for (auto m : morceaux) {
    for (unsigned char c : m) octet(c);
  }
  // At most 7 bytes are pending here, so the top byte is free for the length modulo 256. For "abc"
  // the last word is 0x0300000000636261.
  courant |= (total & 0xff) << 56;
  e.mot(courant);
  e.v2 ^= 0xff;
  e.tour();
  e.tour();
  e.tour();
  return e.v0 ^ e.v1 ^ e.v2 ^ e.v3;
}

// Gives back everything taken by this object, which ties the budget to the life of its render.
ReserveMemoire::~ReserveMemoire() {
  if (octets_ != 0) g_memoire.fetch_sub(octets_);
}

bool ReserveMemoire::prendre(std::uint64_t octets) {
  std::uint64_t avant = g_memoire.load();
  do {
    // The first test keeps the subtraction in the second from wrapping, and no sum is formed that
    // could overflow. When another thread changes the counter, the exchange reloads `avant` and
    // the limit is tested again.
    if (octets > kBudgetRendus || avant > kBudgetRendus - octets) return false;
  } while (!g_memoire.compare_exchange_weak(avant, avant + octets));
  octets_ += octets;
  return true;
}

std::uint64_t memoire_rendus() { return g_memoire.load(); }

namespace {

// Every list of renders alive, in creation order. Never destroyed: the lists of the
// program outlive exit.
std::mutex& verrou_listes() {
  static auto* v = new std::mutex;
  return *v;
}
std::vector<ListeRendusCommune*>& listes() {  // under verrou_listes()
  static auto* l = new std::vector<ListeRendusCommune*>;
  return *l;
}

}  // namespace

ListeRendusCommune::ListeRendusCommune() {
  std::lock_guard v(verrou_listes());
  listes().push_back(this);
}

ListeRendusCommune::~ListeRendusCommune() { oublier(); }

// Once this returns, no `liberer_un_inactif_partout` is still using the list, since that walk
// holds the same lock. Erasing an absent list does nothing, so a second call is harmless.
void ListeRendusCommune::oublier() {
  std::lock_guard v(verrou_listes());
  std::erase(listes(), this);
}

// Frees at most one render, from the first list that has an idle one and whose lock is free. False
// can therefore also mean that a list was busy.
bool ListeRendusCommune::liberer_un_inactif_partout() {
  std::lock_guard v(verrou_listes());
  for (ListeRendusCommune* l : listes()) {
    if (l->essayer_liberer_un_inactif()) return true;
  }
  return false;
}

// Appends interleaved stereo frames and drops those beyond `total_`. Meant for a single producing
// thread, because `reserve_` grows outside `verrou_`. False means that memory ran out and
// `manque_` is set.
template <class T>
bool RenduPartage<T>::ajouter(const T* donnees, std::size_t images) {
  // The budget is taken page by page as the render grows (the last page only up to the
  // total), before the render's lock: making room may free other renders.
  std::uint64_t fin;
  {
    std::lock_guard l(verrou_);
    fin = std::min<std::uint64_t>(total_, rendues_ + images);
  }
  const std::uint64_t pages = (fin + kImagesPage - 1) / kImagesPage;
  // The cap keeps a short render from paying for a full page: 1,000 frames of 16-bit stereo
  // reserve at most 4,000 bytes.
  const std::uint64_t voulu = std::min<std::uint64_t>(pages * kOctetsPage, total_ * 2 * sizeof(T));
  if (voulu > reserve_.octets()) {
    // One freed render may be too small, or another thread may take its bytes first, so the
    // reservation is tried again after each release.
    while (!reserve_.prendre(voulu - reserve_.octets())) {
      if (!ListeRendusCommune::liberer_un_inactif_partout()) {
        std::lock_guard l(verrou_);
        manque_ = true;
        return false;
      }
    }
  }
  std::unique_lock l(verrou_);
  std::size_t fait = 0;
  while (fait < images && rendues_ < total_) {
    const std::size_t page = static_cast<std::size_t>(rendues_ / kImagesPage);
    const std::size_t dans = static_cast<std::size_t>(rendues_ % kImagesPage);
    // Frames are only appended, so a missing page is always the next one.
    if (page == pages_.size()) {
      void* p = std::aligned_alloc(kOctetsPage, kOctetsPage);
      if (p != nullptr) {
        ::madvise(p, kOctetsPage, MADV_HUGEPAGE);  // a hint: refused, the page stays usable
        try {
          pages_.emplace_back(static_cast<T*>(p));
        } catch (const std::bad_alloc&) {
          // The vector failed to grow and does not own the page yet, so it is released by hand.
          std::free(p);
          p = nullptr;
        }
      }
      if (p == nullptr) {
        manque_ = true;
        return false;
      }
    }
    // Stops at the end of the input, of the page or of the render, whichever comes first.
    std::size_t n = std::min<std::uint64_t>({images - fait, kImagesPage - dans, total_ - rendues_});
    std::memcpy(pages_[page].get() + dans * 2, donnees + fait * 2, n * 2 * sizeof(T));
    fait += n;
    rendues_ += n;
  }
  // Unlocking first lets the woken readers take the lock without waiting for this thread.
  l.unlock();
  cv_.notify_all();
  return true;
}

template <class T>
void RenduPartage<T>::Liberer::operator()(T* p) const {
  // The pages come from `aligned_alloc`, so they must go back through `free`, not `delete`.
  std::free(p);
}

template <class T>
void RenduPartage<T>::poser_demarrage(std::function<void()> f) {
  std::lock_guard l(verrou_demarrage_);
  demarrage_ = std::move(f);
}

// The swap empties `demarrage_` under the lock, so of several readers arriving together only one
// gets the function and runs it. It runs after the lock is released, so a long start does not hold
// up the others.
template <class T>
void RenduPartage<T>::demarrer_si_besoin() {
  std::function<void()> f;
  {
    std::lock_guard l(verrou_demarrage_);
    f.swap(demarrage_);
  }
  if (f) f();
}

// Ends the render, complete or not, and wakes the readers still waiting. A shortage noted earlier
// by `ajouter` is kept even when `manque` is false.
template <class T>
void RenduPartage<T>::terminer(bool manque) {
  {
    std::lock_guard l(verrou_);
    fini_ = true;
    manque_ = manque_ || manque;
  }
  cv_.notify_all();
}

template <class T>
std::uint64_t RenduPartage<T>::rendues() const {
  std::lock_guard l(verrou_);
  return rendues_;
}

template <class T>
bool RenduPartage<T>::en_manque() const {
  std::lock_guard l(verrou_);
  return manque_;
}

template <class T>
bool RenduPartage<T>::termine() const {
  std::lock_guard l(verrou_);
  return fini_;
}

// Waits until a frame at `p` exists or the render is over, then appends what is ready without
// waiting for all `n`. With p = 1000, 1500 frames rendered and n = 1024, it gives 500. For a
// non-zero `n`, 0 means that nothing more will come.
template <class T>
std::size_t RenduPartage<T>::lire(std::uint64_t p, std::size_t n, std::vector<float>& sortie,
                                  float echelle) {
  std::unique_lock l(verrou_);
  cv_.wait(l, [&] { return rendues_ > p || fini_; });
  if (rendues_ <= p) return 0;
  const std::size_t donne = static_cast<std::size_t>(std::min<std::uint64_t>(n, rendues_ - p));
  const std::size_t debut = sortie.size();
  sortie.resize(debut + donne * 2);
  float* o = sortie.data() + debut;
  std::size_t fait = 0;
  while (fait < donne) {
    const std::uint64_t i = p + fait;
    const std::size_t page = static_cast<std::size_t>(i / kImagesPage);
    const std::size_t dans = static_cast<std::size_t>(i % kImagesPage);
    const std::size_t m = std::min(donne - fait, kImagesPage - dans);
    const T* s = pages_[page].get() + dans * 2;
    // `echelle` brings the stored samples to the reader's range: with 1/32768, a 16-bit 16384
    // becomes 0.5.
    for (std::size_t k = 0; k < m * 2; ++k) o[fait * 2 + k] = static_cast<float>(s[k]) * echelle;
    fait += m;
  }
  return donne;
}

template <class T>
Resultat<std::size_t> SourceRendu<T>::lire(std::vector<float>& tampon, std::size_t n) {
  if (position_ >= rendu_->total()) return std::size_t{0};
  // Must precede the read below, which would otherwise wait for a producer that nobody has
  // started.
  rendu_->demarrer_si_besoin();
  std::size_t k = rendu_->lire(position_, n, tampon, echelle_);
  // The shortage is reported only once the frames already rendered have been used up.
  if (k == 0 && rendu_->en_manque()) return erreur(rendu_->texte_manque());
  position_ += k;
  return k;
}

// The lock is held from the search to the insertion, so two openings with the same key get the
// same render. `demarrer` runs under it and must not call back into this list. When the key is
// found, the other arguments are ignored.
template <class T>
Resultat<std::shared_ptr<RenduPartage<T>>> ListeRendus<T>::partager(
    std::uint64_t cle, std::uint64_t total, std::size_t garder, const std::string& trop,
    const std::function<Resultat<void>(const std::shared_ptr<Rendu>&)>& demarrer) {
  std::lock_guard l(verrou_);
  for (auto& r : rendus_) {
    if (r->cle() == cle) return r;
  }
  // Makes room by dropping idle renders; if all are in use the loop stops and the list may exceed
  // `garder`.
  while (rendus_.size() >= garder && liberer_un_inactif()) {
  }
  // Nothing is taken up front (the render takes its pages as it grows); a song that
  // could never fit is refused at once.
  if (total > kBudgetRendus / (2 * sizeof(T))) return erreur(trop);
  std::shared_ptr<Rendu> r;
  try {
    r = std::make_shared<Rendu>(cle, total, ReserveMemoire{}, trop);
  } catch (const std::bad_alloc&) {
    return erreur(trop);
  }
  // The render enters the list only after a successful start, so a failed one is never found by a
  // later opening.
  if (auto d = demarrer(r); !d.ok()) return std::move(d).prendre_erreur();
  rendus_.push_back(r);
  return r;
}

// The caller must hold `verrou_`. A count of 1 means that only the list holds the render; the
// search starts with the oldest.
template <class T>
bool ListeRendus<T>::liberer_un_inactif() {
  for (auto it = rendus_.begin(); it != rendus_.end(); ++it) {
    if (it->use_count() == 1) {
      rendus_.erase(it);
      return true;
    }
  }
  return false;
}

// Only tries the lock, because the caller already holds the lock on all lists; waiting here could
// deadlock with a thread that holds this list and wants the other.
template <class T>
bool ListeRendus<T>::essayer_liberer_un_inactif() {
  std::unique_lock l(verrou_, std::try_to_lock);
  return l.owns_lock() && liberer_un_inactif();
}

// For a holder that wants to give up a render nobody else uses. False means someone else holds it
// or the list was busy, so the question may be asked again later.
template <class T>
bool ListeRendus<T>::retirer_si_abandonne(const std::shared_ptr<Rendu>& r) {
  std::unique_lock l(verrou_, std::try_to_lock);
  if (!l.owns_lock()) return false;
  // Copies of `r` are taken either under this lock (an opening) or from a holder other
  // than the list and the thread, so the count cannot rise to more than these two while
  // the lock is held and nobody else holds it.
  const auto it = std::find(rendus_.begin(), rendus_.end(), r);
  const long attendus = it == rendus_.end() ? 1 : 2;
  if (r.use_count() > attendus) return false;
  if (it != rendus_.end()) rendus_.erase(it);
  return true;
}

// Removes the render even while it is in use: its holders keep it alive, but the next `partager`
// with that key makes a new one.
template <class T>
void ListeRendus<T>::retirer(const std::shared_ptr<Rendu>& r) {
  std::lock_guard l(verrou_);
  std::erase(rendus_, r);
}

template <class T>
std::size_t ListeRendus<T>::taille() {
  std::lock_guard l(verrou_);
  return rendus_.size();
}

template <class T>
bool ListeRendus<T>::contient(std::uint64_t cle) {
  std::lock_guard l(verrou_);
  for (auto& r : rendus_) {
    if (r->cle() == cle) return true;
  }
  return false;
}

// The member definitions are in this source file, so other files can link only with the two sample
// types instantiated here.
template class RenduPartage<std::int16_t>;
template class RenduPartage<float>;
template class SourceRendu<std::int16_t>;
template class SourceRendu<float>;
template class ListeRendus<std::int16_t>;
template class ListeRendus<float>;

}  // namespace ulma
