/*
 * Holds a bounded queue of texts that any thread can fill and that a page drains. Posters change
 * the queue under the mutex and notify once it is released; both ways of taking go through vider,
 * which relies on its caller holding the lock. The current page name lives under the same mutex,
 * so a sleeping wait can see in its own condition that another page has replaced it.
 */
#include "coquille/boite_aux_lettres.h"

#include "commun/json_sortie.h"

#include <algorithm>

namespace ulma {

void BoiteAuxLettres::poster_message(std::string_view texte) {
  {
    std::lock_guard verrou(mutex_);
    if (file_.size() < kCapacite) file_.emplace_back(texte);
  }
  reveil_.notify_all();
}

bool BoiteAuxLettres::poster_si_moins_de(std::size_t limite, std::string_view texte) {
  bool pris = false;
  {
    std::lock_guard verrou(mutex_);
    // The smaller bound wins: a limit of 100 still stops at 64, and a limit of 0 queues nothing.
    if (file_.size() < std::min(limite, kCapacite)) {
      file_.emplace_back(texte);
      pris = true;
    }
  }
  reveil_.notify_all();
  return pris;
}

void BoiteAuxLettres::poster_ou_remplacer(std::string_view prefixe, std::string_view texte) {
  {
    std::lock_guard verrou(mutex_);
    bool remplace = false;
    for (auto& m : file_) {
      if (m.size() >= prefixe.size() && std::string_view(m).substr(0, prefixe.size()) == prefixe) {
        m.assign(texte);
        remplace = true;
        break;
      }
    }
    if (!remplace && file_.size() < kCapacite) file_.emplace_back(texte);
  }
  reveil_.notify_all();
}

std::vector<std::string> BoiteAuxLettres::attendre_messages(std::chrono::milliseconds duree, std::string_view page) {
  const auto echeance = std::chrono::steady_clock::now() + duree;
  std::unique_lock verrou(mutex_);
  if (!page.empty() && page != page_) {
    page_.assign(page);
    reveil_.notify_all();  // the waits of the page before
  }
  const auto remplacee = [&] { return !page.empty() && page != page_; };
  // The condition is tested before sleeping and at each wake, so pending messages return at once
  // and a spurious wake is ignored.
  reveil_.wait_until(verrou, echeance, [&] { return !file_.empty() || remplacee(); });
  // Tested before vider: a replaced wait must leave pending messages for the new page.
  if (remplacee()) return {};
  return vider();
}

std::vector<std::string> BoiteAuxLettres::prendre_messages() {
  std::lock_guard verrou(mutex_);
  return vider();
}

std::vector<std::string> BoiteAuxLettres::vider() {
  std::vector<std::string> l(std::make_move_iterator(file_.begin()), std::make_move_iterator(file_.end()));
  file_.clear();
  return l;
}

}  // namespace ulma
