#include "commandes/execution.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace ulma {

namespace {

// Engine requests hold a worker up to 30 s and long polls hold a pool thread up to 60 s;
// the page keeps two long polls pending at all times, so both pools are generous.
constexpr std::size_t kTravailleurs = 8;
constexpr std::size_t kBloquants = 32;

asio::thread_pool& travailleurs() {
  static asio::thread_pool p(kTravailleurs);
  return p;
}

asio::thread_pool& bloquants() {
  static asio::thread_pool p(kBloquants);
  return p;
}

}  // namespace

void lancer_tache(std::function<void()> f) {
  asio::post(travailleurs(), [f = std::move(f)] { f(); });
}

void lancer_bloquant(std::function<void()> f) {
  asio::post(bloquants(), [f = std::move(f)] { f(); });
}

}  // namespace ulma
