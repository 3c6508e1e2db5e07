// The mailbox to the page: bound, replacement by prefix, the long poll and its deadline.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <thread>

#include "coquille/boite_aux_lettres.h"

namespace ulma {
namespace {
namespace boite_aux_lettres_test {

using namespace std::chrono_literals;
using Horloge = std::chrono::steady_clock;
using Liste = std::vector<std::string>;

Liste remplir(BoiteAuxLettres& b, std::size_t n) {
  Liste l;
  for (std::size_t i = 0; i < n; ++i) {
    l.push_back("m" + std::to_string(i));
    b.poster_message(l.back());
  }
  return l;
}

TEST(BoiteAuxLettres, PrendreRendLesMessagesDansLOrdreEtVide) {
  BoiteAuxLettres b;
  EXPECT_TRUE(b.prendre_messages().empty());
  b.poster_message("lecture");
  b.poster_message("");
  b.poster_message("ouvrir:{\"fichiers\":[\"/a\"],\"dossier\":null}");
  EXPECT_EQ(b.prendre_messages(), (Liste{"lecture", "", "ouvrir:{\"fichiers\":[\"/a\"],\"dossier\":null}"}));
  EXPECT_TRUE(b.prendre_messages().empty());
}

TEST(BoiteAuxLettres, AuDelaDeSoixanteQuatreLeNouveauEstPerdu) {
  BoiteAuxLettres b;
  const Liste attendus = remplir(b, BoiteAuxLettres::kCapacite);
  ASSERT_EQ(attendus.size(), 64u);
  b.poster_message("lecture");
  b.poster_ou_remplacer("volume/=", "volume/=0.5");  // no match: appending would make a 65th
  EXPECT_EQ(b.prendre_messages(), attendus);
  // Room again once taken.
  b.poster_message("lecture");
  EXPECT_EQ(b.prendre_messages(), Liste{"lecture"});
}

TEST(BoiteAuxLettres, RemplacerGardeLaPlace) {
  BoiteAuxLettres b;
  b.poster_message("volume/=0.2");
  b.poster_message("pause");
  b.poster_ou_remplacer("volume/=", "volume/=0.8");
  EXPECT_EQ(b.prendre_messages(), (Liste{"volume/=0.8", "pause"}));

  // Only the oldest of several matches is replaced.
  b.poster_message("position/=1");
  b.poster_message("lecture");
  b.poster_message("position/=2");
  b.poster_ou_remplacer("position/=", "position/=3");
  EXPECT_EQ(b.prendre_messages(), (Liste{"position/=3", "lecture", "position/=2"}));

  // A message shorter than the prefix, or one that merely contains it, does not match.
  b.poster_message("volume/");
  b.poster_message("x volume/=1");
  b.poster_ou_remplacer("volume/=", "volume/=0.1");
  EXPECT_EQ(b.prendre_messages(), (Liste{"volume/", "x volume/=1", "volume/=0.1"}));
}

TEST(BoiteAuxLettres, RemplacerMarcheAvecSoixanteQuatreEnAttente) {
  BoiteAuxLettres b;
  Liste attendus = remplir(b, BoiteAuxLettres::kCapacite - 1);
  b.poster_message("volume/=0.1");
  attendus.push_back("volume/=0.9");
  b.poster_ou_remplacer("volume/=", "volume/=0.9");
  EXPECT_EQ(b.prendre_messages(), attendus);
}

TEST(BoiteAuxLettres, AttendreRendAussitotCeQuiEstEnAttente) {
  BoiteAuxLettres b;
  b.poster_message("a");
  b.poster_message("b");
  EXPECT_EQ(b.attendre_messages(0ms), (Liste{"a", "b"}));
  EXPECT_TRUE(b.attendre_messages(0ms).empty());
}

TEST(BoiteAuxLettres, AttendreSansMessageRendVideApresLEcheance) {
  BoiteAuxLettres b;
  const auto debut = Horloge::now();
  const Liste l = b.attendre_messages(200ms);
  const auto ecoule = Horloge::now() - debut;
  EXPECT_TRUE(l.empty());
  EXPECT_GE(ecoule, 200ms);
}

TEST(BoiteAuxLettres, UnMessagePosteAilleursReveilleLAttente) {
  BoiteAuxLettres b;
  std::latch pret(1);
  auto attente = std::async(std::launch::async, [&] {
    pret.count_down();
    return b.attendre_messages(60s);
  });
  pret.wait();
  b.poster_message("glisser:fin");
  // Whether the waiter was already waiting or not, it answers with the message, long
  // before its deadline.
  ASSERT_EQ(attente.wait_for(50s), std::future_status::ready);
  EXPECT_EQ(attente.get(), Liste{"glisser:fin"});
}

TEST(BoiteAuxLettres, DeuxAttentesSePartagentLesMessages) {
  BoiteAuxLettres b;
  std::mutex verrou;  // guards recues
  std::condition_variable arrivee;
  std::vector<Liste> recues;
  const auto attendre = [&] {
    Liste l = b.attendre_messages(60s);
    {
      std::lock_guard v(verrou);
      recues.push_back(std::move(l));
    }
    arrivee.notify_all();
  };
  std::thread a(attendre);
  std::thread c(attendre);
  const auto servies = [&](std::size_t n) {
    std::unique_lock v(verrou);
    return arrivee.wait_for(v, 50s, [&] { return recues.size() >= n; });
  };
  b.poster_message("un");
  // One waiter takes "un"; the other keeps waiting and takes the next one.
  const bool une = servies(1);
  b.poster_message("deux");
  const bool deux = servies(2);
  a.join();
  c.join();
  ASSERT_TRUE(une && deux);
  std::sort(recues.begin(), recues.end());
  EXPECT_EQ(recues, (std::vector<Liste>{{"deux"}, {"un"}}));
}

// A taker that empties the mailbox between the posting's wake-up and the waiter's check
// must leave the waiter waiting until its own first deadline, not answering empty at once.
TEST(BoiteAuxLettres, UnePriseConcurrenteLaisseLAttenteJusquaSonEcheance) {
  constexpr auto duree = 300ms;
  int prises_concurrentes = 0;
  for (int essai = 0; essai < 5; ++essai) {
    BoiteAuxLettres b;
    std::latch pret(1);
    Horloge::time_point debut;
    auto attente = std::async(std::launch::async, [&] {
      debut = Horloge::now();
      pret.count_down();
      return b.attendre_messages(duree);
    });
    pret.wait();
    b.poster_message("t:pause");
    const Liste prises = b.prendre_messages();
    const Liste recues = attente.get();
    const auto ecoule = Horloge::now() - debut;
    // Exactly one of the two consumers has the message.
    EXPECT_EQ(prises.size() + recues.size(), 1u);
    if (recues.empty()) {
      ++prises_concurrentes;
      EXPECT_GE(ecoule, duree);
    } else {
      EXPECT_EQ(recues, Liste{"t:pause"});
    }
  }
  // The taker runs straight after posting, so it normally wins at least once; when it
  // never does, this run has not exercised the case.
  if (prises_concurrentes == 0) GTEST_SKIP() << "the waiter took the message first every time";
}

TEST(BoiteAuxLettres, ProducteursConcurrentsEtBorne) {
  BoiteAuxLettres b;
  constexpr int kFils = 8;
  constexpr int kParFil = 16;  // 128 postings for 64 places
  std::latch depart(kFils);
  std::vector<std::thread> fils;
  for (int f = 0; f < kFils; ++f) {
    fils.emplace_back([&, f] {
      depart.arrive_and_wait();
      for (int i = 0; i < kParFil; ++i) b.poster_message(std::to_string(f) + ":" + std::to_string(i));
    });
  }
  for (auto& t : fils) t.join();
  const Liste l = b.prendre_messages();
  EXPECT_EQ(l.size(), BoiteAuxLettres::kCapacite);
  // Each producer's messages keep their order.
  std::vector<int> dernier(kFils, -1);
  for (const auto& m : l) {
    const int f = std::stoi(m.substr(0, m.find(':')));
    const int i = std::stoi(m.substr(m.find(':') + 1));
    EXPECT_GT(i, dernier[f]) << m;
    dernier[f] = i;
  }
}

// Each mailbox is its own: a post reaches only its own waiters and its own take.
TEST(BoiteAuxLettres, ChaqueBoiteEstLaSienne) {
  BoiteAuxLettres a, b;
  std::thread attente([&] { EXPECT_EQ(b.attendre_messages(std::chrono::milliseconds(200)), Liste{}); });
  a.poster_message("x");
  attente.join();
  EXPECT_EQ(a.prendre_messages(), Liste{"x"});
  EXPECT_EQ(b.prendre_messages(), Liste{});
}

// A reloaded page leaves its long poll waiting in the back end; the new page's first wait
// must release it, or the old one takes (and loses) what the new page is sent.
TEST(BoiteAuxLettres, LaPageRechargeeLibereLAttenteDeLAncienne) {
  BoiteAuxLettres b;
  std::latch pret(1);
  auto ancienne = std::async(std::launch::async, [&] {
    pret.count_down();
    return b.attendre_messages(60s, "p1");
  });
  pret.wait();
  // Make sure the old wait is the current page's before the new page comes.
  std::this_thread::sleep_for(50ms);
  const auto debut = Horloge::now();
  auto nouvelle = std::async(std::launch::async, [&] { return b.attendre_messages(60s, "p2"); });
  ASSERT_EQ(ancienne.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(ancienne.get().empty());
  EXPECT_LT(Horloge::now() - debut, 20s);
  b.poster_message("lecture");
  ASSERT_EQ(nouvelle.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(nouvelle.get(), Liste{"lecture"});

  // Waits with no name are not the pages' business: they take the mail as before.
  b.poster_message("pause");
  EXPECT_EQ(b.attendre_messages(0ms), Liste{"pause"});
  // Nor does a wait with no name replace the current page.
  b.poster_message("suivante");
  EXPECT_EQ(b.attendre_messages(0ms, "p2"), Liste{"suivante"});
}

}  // namespace boite_aux_lettres_test
}  // namespace
}  // namespace ulma
