// The dispatcher (name matching, run modes, the commands it answers itself), the named
// argument readers and the argument records.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include "commandes/aiguillage.h"
#include "bibliotheque/arguments_bibliotheque.h"
#include "commandes/arguments.h"
#include "commun/configuration.h"
#include "coquille/boite_aux_lettres.h"
#include "demarrage/commandes_programme.h"
#include "extraction/arguments_extraction.h"
#include "metadonnees/cache.h"
#include "moteur/moteur.h"
#include "telecommande/arguments_telecommande.h"

namespace ulma {
namespace {
namespace commandes_test {

using ::testing::HasSubstr;
using ::testing::Not;

// --- A back end wired as at start-up, with a user-interface thread of the test's own. ---

// Runs posted closures, in order, on one thread: the user-interface thread of these tests.
class FilUi {
 public:
  // Starts the thread at once on tourner, which sleeps until poster or the destructor wakes it.
  FilUi() : fil_([this] { tourner(); }) {}
  // Sets fin_ under the lock, wakes the thread and joins it. Closures still queued are run first,
  // because tourner leaves its loop when the queue is empty and not as soon as fin_ is set.
  ~FilUi() {
    {
      std::lock_guard v(mutex_);
      fin_ = true;
    }
    condition_.notify_one();
    fil_.join();
  }
  // Callable from any thread. The closure is queued under the lock and the thread is notified
  // after the lock is released, so that it does not wake just to block on mutex_.
  void poster(std::function<void()> f) {
    {
      std::lock_guard v(mutex_);
      file_.push_back(std::move(f));
    }
    condition_.notify_one();
  }
  std::thread::id id() const { return fil_.get_id(); }

 private:
  // Holds the lock except while a closure runs. Closures are taken from the front and poster adds
  // at the back, which gives the posting order.
  void tourner() {
    std::unique_lock v(mutex_);
    for (;;) {
      condition_.wait(v, [this] { return fin_ || !file_.empty(); });
      // The wait ends on fin_ or on work, so an empty queue here means that fin_ is set. Testing
      // fin_ instead would drop closures posted just before the destructor ran.
      if (file_.empty()) return;
      auto f = std::move(file_.front());
      file_.pop_front();
      // The closure runs unlocked so that it, or another thread, can call poster meanwhile. mutex_
      // is not recursive: a closure that posts with the lock held would deadlock.
      v.unlock();
      f();
      v.lock();
    }
  }

  std::mutex mutex_;  // guards file_ and fin_
  std::condition_variable condition_;
  std::deque<std::function<void()>> file_;
  bool fin_ = false;
  // Must stay the last member: members are built in declaration order, and the thread uses the
  // mutex, the condition, the queue and fin_ as soon as it starts.
  std::thread fil_;
};

// Both calls of a pair must be running at once for either to pass. A body that never meets
// its partner gives up after a generous deadline, so a serialised runtime fails the test
// instead of hanging it.
class RendezVous {
 public:
  // The first caller sleeps with arrives_ at 1; the second raises it to 2, wakes the first and
  // passes without sleeping, since the predicate already holds. Returns false when 30 seconds go
  // by without a partner.
  bool arriver() {
    std::unique_lock v(mutex_);
    ++arrives_;
    condition_.notify_all();
    return condition_.wait_for(v, std::chrono::seconds(30), [this] { return arrives_ >= 2; });
  }
  // Needed before each new pair: arriver does not lower the count, so after one meeting it stays
  // at 2 and a lone call would pass. Call it when no body is inside arriver.
  void remettre() {
    std::lock_guard v(mutex_);
    arrives_ = 0;
  }

 private:
  std::mutex mutex_;  // guards arrives_
  std::condition_variable condition_;
  int arrives_ = 0;
};

// One shared instance for both rendezvous commands, so a task and a blocking body can also meet
// each other and not just a second call of their own kind.
RendezVous g_rendez_vous;

// Answers "ensemble" when the partner came and fails with "seul" after the deadline, so the answer
// text alone tells the test whether two bodies ran at once.
Reponse essai_rendez_vous(Appel&) {
  return g_rendez_vous.arriver() ? Reponse::json("\"ensemble\"") : Reponse::echec("seul");
}

// Plain variables, not atomics: the tests read them after attendre has returned, and the promise
// set by the answer orders the body's write before that read. Reading them earlier would be a data
// race.
std::thread::id g_fil_corps;
std::thread::id g_fil_ui_vu;

// Registered under both an immediate and a task command, so the thread it records differs by run
// mode alone.
Reponse essai_ou_suis_je(Appel&) {
  g_fil_corps = std::this_thread::get_id();
  return Reponse::nul();
}

// Tells three outcomes of sur_ui apart: an error when the closure was refused, true when it ran,
// false when it was accepted but dropped unrun. The body's own thread is recorded before it waits.
Reponse essai_dialogue(Appel& appel) {
  g_fil_corps = std::this_thread::get_id();
  const auto fait = appel.sur_ui([] { g_fil_ui_vu = std::this_thread::get_id(); });
  if (!fait.ok()) return Reponse::echec(fait.erreur().message);
  return Reponse::json(*fait ? "\"choisi\"" : "\"abandonné\"");
}

// How the test's user-interface thread takes posted closures.
enum class Poste { Prend, Refuse, Abandonne };

// Owns what the environment points to. The tests share one instance, so a test that changes poste
// or the installed environment has to put it back.
struct Banc {
  Configuration configuration = contexte_genere();
  std::unique_ptr<Moteur> moteur = moteur_nouveau();
  BoiteAuxLettres boite;
  CacheMetadonnees metadonnees{std::nullopt};
  // Atomic because a test changes it on its own thread while poster_ui may read it on a pool
  // thread. It is read at each posting, so a change takes effect from the next one.
  std::atomic<Poste> poste{Poste::Prend};
  FilUi ui;

  // The result holds raw pointers to members and a lambda that captures this, so the Banc must
  // outlive any environment made here. Tests call it again with false and then true to hide and
  // restore the test commands.
  Environnement environnement(bool essais) {
    Environnement env;
    env.moteur = moteur.get();
    env.configuration = &configuration;
    env.boite = &boite;
    env.metadonnees = &metadonnees;
    env.poster_ui = [this](std::function<void()> f) {
      switch (poste.load()) {
        case Poste::Prend: ui.poster(std::move(f)); return true;
        // False tells the caller that the closure was not taken. It is destroyed unrun on the
        // posting thread, whereas Abandonne accepts it first and destroys it on the user-interface
        // thread.
        case Poste::Refuse: return false;
        case Poste::Abandonne: ui.poster([f = std::move(f)] {}); return true;  // dropped unrun on that thread
      }
      // Reached just for a value outside the enumeration; the three cases above return by
      // themselves.
      return false;
    };
    env.essais = essais;
    return env;
  }
};

// Built on the first call, by the static's initialiser, and returned as is afterwards. The
// environment and the test commands are therefore installed once, whichever test runs first or
// alone.
Banc& banc() {
  static Banc* b = [] {
    auto* b = new Banc;  // lives as long as the process: pool threads may still read it
    installer_environnement(b->environnement(true));
    installer_commandes_programme();
    enregistrer_commande_essai("essai_tache_ensemble", Mode::Tache, essai_rendez_vous);
    enregistrer_commande_essai("essai_bloquant_ensemble", Mode::Bloquant, essai_rendez_vous);
    enregistrer_commande_essai("essai_immediat_fil", Mode::Immediat, essai_ou_suis_je);
    enregistrer_commande_essai("essai_tache_fil", Mode::Tache, essai_ou_suis_je);
    enregistrer_commande_essai("essai_dialogue", Mode::Dialogue, essai_dialogue);
    return b;
  }();
  return *b;
}

// A dispatched call: whether it was taken, and the future of its one answer.
struct Envoi {
  bool pris = false;
  bool repondu_au_retour = false;  // answered before the dispatcher returned
  // Shared, so that get can be called through a const Envoi, and more than once.
  std::shared_future<Reponse> reponse;
  // Counts the calls of the answer callback. The callback holds its own reference, so a late
  // answer can still be counted after the Envoi is gone.
  std::shared_ptr<std::atomic<int>> reponses;
};

// Sends a command without waiting for its answer, which lets a test have two in flight. attendre
// collects the answer later.
Envoi envoyer(std::string nom, Corps corps = Json::object()) {
  // Called for its effect: it makes sure the environment and the commands are installed before the
  // dispatch.
  banc();
  auto promesse = std::make_shared<std::promise<Reponse>>();
  Envoi e;
  e.reponse = promesse->get_future().share();
  e.reponses = std::make_shared<std::atomic<int>>(0);
  Requete r;
  r.nom = std::move(nom);
  r.corps = std::move(corps);
  e.pris = aiguiller_commande(std::move(r), [promesse, n = e.reponses](Reponse rep) {
    // The first answer alone reaches the promise, since a second set_value would throw. Later ones
    // still raise the count, so a double answer shows up where a test expects exactly 1.
    if (n->fetch_add(1) == 0) promesse->set_value(std::move(rep));
  });
  // A zero wait polls without blocking. For a command run on another thread the result may go
  // either way, so tests expect true just for immediate ones. promesse is still held here, so a
  // call that was not taken reads as unanswered.
  e.repondu_au_retour = e.reponse.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  return e;
}

// Waits for the one answer and returns a recognisable failure text in place of blocking forever,
// so the comparison in the calling test fails with a readable value.
Reponse attendre(const Envoi& e) {
  EXPECT_TRUE(e.pris);
  // Must come before the future is used: with no answer to come, the promise can be destroyed
  // unset, and get would then throw.
  if (!e.pris) return Reponse::echec("<non prise>");
  // Longer than the 30 seconds of RendezVous, so a body left alone has time to answer "seul"
  // before this wait gives up.
  const bool prete = e.reponse.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  EXPECT_TRUE(prete);
  return prete ? e.reponse.get() : Reponse::echec("<sans réponse>");
}

Reponse appeler(std::string nom, Corps corps = Json::object()) {
  return attendre(envoyer(std::move(nom), std::move(corps)));
}

// Folds the kind and the content into one string, so a single comparison checks both: a failure
// whose text is "null" gives "echec null", not "json null". Bytes are reduced to their count.
std::string reponse_en_texte(const Reponse& r) {
  switch (r.genre) {
    case Reponse::Genre::Json: return "json " + r.texte;
    case Reponse::Genre::Echec: return "echec " + r.texte;
    case Reponse::Genre::Binaire: return "binaire " + std::to_string(r.octets.size());
  }
  return "";
}

// --- The table and matching. ---

TEST(TableCommandes, SoixanteQuatorzeNomsUniquesDeSixAVingtSixOctets) {
  const auto table = table_commandes();
  ASSERT_EQ(table.size(), 74u);
  std::set<std::string_view> vus;
  // Indexed by the numeric value of Mode, so the four modes must have the values 0 to 3; a fifth
  // needs a larger array.
  std::size_t par_mode[4] = {};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto nom = table[i].nom;
    SCOPED_TRACE(std::string(nom));
    EXPECT_TRUE(vus.insert(nom).second) << "duplicate";
    EXPECT_GE(nom.size(), 6u);
    EXPECT_LE(nom.size(), 26u);
    for (char c : nom) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') << c;
    // The search must give back the row's own position, not merely succeed, because the result is
    // used to index the table, as in the last checks of this test.
    EXPECT_EQ(chercher_commande(nom), std::optional<std::size_t>(i));
    ++par_mode[static_cast<int>(table[i].mode)];
  }
  // The four counts add up to the size checked above: 25 + 16 + 30 + 3 = 74. Adding a command
  // means changing the total and one of these.
  EXPECT_EQ(par_mode[static_cast<int>(Mode::Immediat)], 25u);
  EXPECT_EQ(par_mode[static_cast<int>(Mode::Tache)], 16u);
  EXPECT_EQ(par_mode[static_cast<int>(Mode::Bloquant)], 30u);
  EXPECT_EQ(par_mode[static_cast<int>(Mode::Dialogue)], 3u);
  // The two ends of the length range: "lister" has 6 bytes and "fichiers_corbeille_attente" has
  // 26.
  EXPECT_TRUE(chercher_commande("lister"));
  EXPECT_TRUE(chercher_commande("fichiers_corbeille_attente"));
  EXPECT_EQ(table[*chercher_commande("moteur_pcm22")].mode, Mode::Bloquant);
  EXPECT_EQ(table[*chercher_commande("dossier_choisir")].mode, Mode::Dialogue);
  EXPECT_EQ(table[*chercher_commande("ulma_derriere")].mode, Mode::Tache);
}

TEST(TableCommandes, LesNomsVoisinsNeSontPasDesCommandes) {
  // Near misses of real names: a letter missing or added, another case, a space at either end, a
  // dash for an underscore, a trailing newline. Matching must be exact, with no trimming.
  for (std::string_view nom : {"", "liste", "listerr", "Lister", "lister ", " lister", "moteur_eta", "moteur_etatt",
                               "MOTEUR_ETAT", "moteur-etat", "fichiers_corbeille_attentes",
                               "fichiers_corbeille_attente_", "moteur_etat\n"}) {
    EXPECT_FALSE(chercher_commande(nom)) << '"' << nom << '"';
  }
  // The explicit length of 7 keeps the nul byte in the view. Built from the literal alone, the
  // view would stop before it and equal the real name "lister".
  const std::string_view avec_nul("lister\0", 7);
  EXPECT_FALSE(chercher_commande(avec_nul));
}

TEST(Aiguillage, UneCommandeEnregistreeEstPriseEtRepondAvantLeRetour) {
  const auto e = envoyer("ulma_identite");
  ASSERT_TRUE(e.pris);
  // The answer must already be there when the dispatcher returns, which holds because this
  // command's mode is immediate.
  EXPECT_TRUE(e.repondu_au_retour);
  EXPECT_EQ(reponse_en_texte(attendre(e)),
            "json {\"identifiant\":\"com.brisvanestudios.ulma\",\"nom\":\"Ulma\",\"ulma\":true}");
  EXPECT_EQ(e.reponses->load(), 1);
}

TEST(Aiguillage, UnNomInconnuNestPasPrisEtNeRecoitAucuneReponse) {
  // Thirty bytes, beyond the 26 of the longest name in the table.
  const std::string trente(30, 'a');
  for (const std::string& nom : {std::string("Ulma_identite"), std::string("ulma_identite "),
                                 std::string("ulma_identit"), trente, std::string("moteur_Volume"),
                                 std::string("inconnue_totalement")}) {
    const auto e = envoyer(nom);
    EXPECT_FALSE(e.pris) << nom;
    // An unknown name makes no answer at all. The "not found" text comes from a separate function,
    // so whoever called the dispatcher has to send it.
    EXPECT_EQ(e.reponses->load(), 0) << nom;
    EXPECT_EQ(texte_commande_inconnue(nom), "Command " + nom + " not found");
  }
}

TEST(Aiguillage, LesCommandesDEssaiNeSontAtteintesQuAvecLesEssais) {
  Banc& b = banc();
  // The environment is global to the process, so the one without test commands is replaced again
  // right after the call and before the checks. A check that ended the test early would otherwise
  // leave later tests without their commands.
  installer_environnement(b.environnement(false));
  const auto sans = envoyer("essai_octets", Json{{"n", 3}});
  installer_environnement(b.environnement(true));
  EXPECT_FALSE(sans.pris);
  const auto r = appeler("essai_octets", Json{{"n", 3}});
  ASSERT_EQ(r.genre, Reponse::Genre::Binaire) << reponse_en_texte(r);
  // Three bytes for n = 3, each 7 above the one before: 3, 10, 17.
  EXPECT_EQ(r.octets, (Octets{3, 10, 17}));
}

// Which requests a transport must hand over on the user-interface thread.
TEST(Aiguillage, SeulesLesCommandesImmediatesVeulentLeFilUi) {
  Banc& b = banc();
  const std::pair<const char*, bool> cas[] = {
      {"ulma_identite", true},       // at once
      {"moteur_volume", true},       // at once
      {"moteur_signal", false},      // a task
      {"moteur_cretes", false},      // the blocking pool
      {"dossier_choisir", false},    // a dialog: the pool, which reaches the thread itself
      {"essai_immediat_fil", true},  // a test command, at once
      {"essai_tache_fil", false},
      {"essai_octets", false},
      {"x_inconnue", false},  // no command: answered where it came
      {"", false},
  };
  for (const auto& [nom, attendu] : cas) EXPECT_EQ(commande_immediate(nom), attendu) << nom;
  // Unreachable test commands are no commands.
  installer_environnement(b.environnement(false));
  // The result is kept in a variable so that the full environment is back before it is checked.
  const bool sans_essais = commande_immediate("essai_immediat_fil");
  installer_environnement(b.environnement(true));
  EXPECT_FALSE(sans_essais);
}

// --- moteur_volume, answered by the dispatcher itself. ---

struct CasVolume {
  const char* corps;  // JSON text of the arguments
  const char* attendu;  // "json null" or "echec <text>"
  float stocke;  // the target afterwards
};

// The rows run in order against one engine, and the target carries over. The fifth row sets 0.25,
// and each later row is refused and must leave it there, so inserting or moving a row can change
// the last column of others. Finite values are clamped (-3 gives 0, 7 gives 1), while 1e39 is
// beyond the range of a float and is refused.
TEST(MoteurVolume, LitBorneEtRefuse) {
  const CasVolume cas[] = {
      {R"({"v":0.5})", "json null", 0.5f},
      {R"({"v":-3})", "json null", 0.0f},
      {R"({"v":7})", "json null", 1.0f},
      {R"({"v":1})", "json null", 1.0f},
      {R"({"v":0.25,"autre":[1,{"x":null}]})", "json null", 0.25f},
      {R"({"v":1e39})", "echec Volume invalide.", 0.25f},
      {R"({"v":-1e39})", "echec Volume invalide.", 0.25f},
      {R"({"v":null})", "echec invalid args `v` for command `moteur_volume`: invalid type: null, expected f32", 0.25f},
      {R"({"v":"0.5"})",
       "echec invalid args `v` for command `moteur_volume`: invalid type: string \"0.5\", expected f32", 0.25f},
      {R"({})",
       "echec invalid args `v` for command `moteur_volume`: command moteur_volume missing required key v", 0.25f},
      {R"({"V":0.5})",
       "echec invalid args `v` for command `moteur_volume`: command moteur_volume missing required key v", 0.25f},
      {R"([0.5])",
       "echec invalid args `v` for command `moteur_volume`: command moteur_volume missing required key v", 0.25f},
  };
  Banc& b = banc();
  for (const auto& c : cas) {
    SCOPED_TRACE(c.corps);
    const auto e = envoyer("moteur_volume", Json::parse(c.corps));
    EXPECT_TRUE(e.repondu_au_retour);
    EXPECT_EQ(reponse_en_texte(attendre(e)), c.attendu);
    // Read from the engine itself, since the answer is null whatever was stored. Exact comparison
    // works because 0, 0.25, 0.5 and 1 have exact float values.
    EXPECT_EQ(b.moteur->commun().volume.load(), c.stocke);
  }
}

TEST(MoteurVolume, UnCorpsBrutEchoueAvecLeTexteDesOctets) {
  // A bytes body has its own message, distinct from the "missing required key" given for a JSON
  // body without v.
  EXPECT_EQ(reponse_en_texte(appeler("moteur_volume", Octets{1, 2, 3})),
            "echec invalid args `v` for command `moteur_volume`: command moteur_volume expected a value for key v but "
            "the IPC call used a bytes payload");
}

TEST(Aiguillage, UneCommandeSansArgumentNommeAccepteUnCorpsBrut) {
  // This command reads no argument, so neither a bytes body nor a superfluous member makes it
  // fail.
  EXPECT_EQ(reponse_en_texte(appeler("ulma_identite", Octets{0xff, 0x00})),
            "json {\"identifiant\":\"com.brisvanestudios.ulma\",\"nom\":\"Ulma\",\"ulma\":true}");
  EXPECT_EQ(reponse_en_texte(appeler("ulma_identite", Json{{"inutile", 1}})),
            "json {\"identifiant\":\"com.brisvanestudios.ulma\",\"nom\":\"Ulma\",\"ulma\":true}");
}

// --- Run modes (test-only commands). ---

TEST(Modes, ImmediatTourneSurLeFilAppelant) {
  const auto e = envoyer("essai_immediat_fil");
  EXPECT_TRUE(e.repondu_au_retour);
  attendre(e);
  EXPECT_EQ(g_fil_corps, std::this_thread::get_id());
}

TEST(Modes, TacheTourneAilleurs) {
  attendre(envoyer("essai_tache_fil"));
  // Comparing after attendre matters: before the answer, g_fil_corps may still hold the value of
  // an earlier test.
  EXPECT_NE(g_fil_corps, std::this_thread::get_id());
}

TEST(Modes, DeuxAppelsQuiSeChevauchentRepondentTousLesDeux) {
  for (const char* nom : {"essai_tache_ensemble", "essai_bloquant_ensemble"}) {
    SCOPED_TRACE(nom);
    // Inside the loop because the previous pair left the count at 2, which would let the second
    // command pass without any overlap.
    g_rendez_vous.remettre();
    const auto a = envoyer(nom);
    // Both calls are sent before either is awaited. Waiting on the first one here would leave it
    // alone until its deadline and make it answer "seul".
    const auto b = envoyer(nom);
    EXPECT_EQ(reponse_en_texte(attendre(a)), "json \"ensemble\"");
    EXPECT_EQ(reponse_en_texte(attendre(b)), "json \"ensemble\"");
    EXPECT_EQ(a.reponses->load(), 1);
    EXPECT_EQ(b.reponses->load(), 1);
  }
}

// The mixed case: a task blocked at the rendezvous must not keep a blocking body from starting,
// nor the other way round.
TEST(Modes, UneTacheEtUnCorpsBloquantSeChevauchent) {
  g_rendez_vous.remettre();
  const auto a = envoyer("essai_tache_ensemble");
  const auto b = envoyer("essai_bloquant_ensemble");
  EXPECT_EQ(reponse_en_texte(attendre(a)), "json \"ensemble\"");
  EXPECT_EQ(reponse_en_texte(attendre(b)), "json \"ensemble\"");
}

TEST(Modes, UnDialogueAttendLeFilUiHorsDeCeluiCi) {
  const auto e = envoyer("essai_dialogue");
  EXPECT_EQ(reponse_en_texte(attendre(e)), "json \"choisi\"");
  // The closure ran on the user-interface thread while the body ran on neither that thread nor the
  // caller's. The body waits for the closure, so on the user-interface thread it would be waiting
  // for itself.
  EXPECT_EQ(g_fil_ui_vu, banc().ui.id());
  EXPECT_NE(g_fil_corps, banc().ui.id());
  EXPECT_NE(g_fil_corps, std::this_thread::get_id());
}

// A dialog's closure handed to a user-interface thread that refuses it, or that drops it
// unrun: the call is answered at once (refused: the shell's text; dropped: nothing
// chosen), and no pool thread stays waiting.
TEST(Modes, UnDialogueRefuseOuAbandonneRepondSansAttendre) {
  struct Cas {
    Poste poste;
    const char* commande;
    const char* attendu;
  };
  const Cas cas[] = {
      {Poste::Refuse, "essai_dialogue", "echec L'interface ne prend plus de travail : la fenêtre est fermée."},
      {Poste::Refuse, "fichiers_choisir", "echec L'interface ne prend plus de travail : la fenêtre est fermée."},
      {Poste::Refuse, "dossier_choisir", "echec L'interface ne prend plus de travail : la fenêtre est fermée."},
      {Poste::Abandonne, "essai_dialogue", "json \"abandonné\""},
      {Poste::Abandonne, "fichiers_choisir", "json []"},
      {Poste::Abandonne, "dossier_choisir", "json null"},
  };
  Banc& b = banc();
  for (const auto& c : cas) {
    SCOPED_TRACE(c.commande);
    // Set before sending, because the body posts its closure from another thread at some point
    // after the dispatch.
    b.poste = c.poste;
    const auto e = envoyer(c.commande);
    const bool a_temps = e.reponse.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Restored before the assertion, which leaves the function when it fails: the bench is shared
    // and later tests need closures to run. By now the call has answered or run out of time.
    b.poste = Poste::Prend;
    ASSERT_TRUE(a_temps) << "a pool thread still waits on the closure";
    EXPECT_EQ(reponse_en_texte(e.reponse.get()), c.attendu);
  }
}

// Without a calling window the pickers open without an owner and the command goes on:
// here, with no display, the dialog cannot be created and reads as a cancel.
TEST(Dialogues, SansFenetreLeSelecteurSOuvreSansProprietaire) {
  EXPECT_EQ(reponse_en_texte(appeler("fichiers_choisir")), "json []");
  // An empty title and a null starting folder are both accepted and give the same answer as no
  // arguments.
  EXPECT_EQ(reponse_en_texte(appeler("fichiers_choisir", Json{{"titre", ""}, {"depart", nullptr}})), "json []");
  EXPECT_EQ(reponse_en_texte(appeler("dossier_choisir", Json{{"titre", "Dossier"}})), "json null");
  // A wrong type is reported as an error, so it cannot be mistaken for a cancelled dialog, which
  // reads "null".
  EXPECT_EQ(reponse_en_texte(appeler("dossier_choisir", Json{{"titre", 3}})),
            "echec invalid args `titre` for command `dossier_choisir`: invalid type: integer `3`, expected a string");
}

TEST(FenetreTaille, ToutEstOptionnel) {
  // Missing and null members both pass. The last row has two faults and reports just `largeur`,
  // which shows that it is read before `maximise`.
  const std::pair<Json, const char*> cas[] = {
      {Json::object(), "json null"},
      {Json{{"maximise", nullptr}}, "json null"},
      {Json{{"largeur", 800}, {"hauteur", 600}}, "json null"},
      {Json{{"maximise", true}}, "json null"},
      {Json{{"maximise", "oui"}},
       "echec invalid args `maximise` for command `fenetre_taille`: invalid type: string \"oui\", expected a boolean"},
      {Json{{"largeur", "x"}, {"maximise", 1}},
       "echec invalid args `largeur` for command `fenetre_taille`: invalid type: string \"x\", expected f64"},
  };
  for (const auto& [args, attendu] : cas) EXPECT_EQ(reponse_en_texte(appeler("fenetre_taille", args)), attendu) << args;
}

// The long poll reads the mailbox of the environment it runs in.
TEST(Services, LaLonguAttenteLitLaBoiteDeLEnvironnement) {
  // Posted straight into the bench's mailbox and not through a command, so the answer proves which
  // mailbox is read. The first call takes the message; the second finds nothing within its 1 ms
  // and answers an empty list.
  banc().boite.poster_message("bonjour");
  EXPECT_EQ(reponse_en_texte(appeler("telecommande_attendre", Json{{"ms", 1}})), "json [\"bonjour\"]");
  EXPECT_EQ(reponse_en_texte(appeler("telecommande_attendre", Json{{"ms", 1}})), "json []");
}

// --- Named argument readers. ---

TEST(Arguments, LePremierArgumentFautifEstSeulRapporte) {
  const Corps corps = Json::parse(R"({"b":"pas un nombre"})");
  const Arguments args("essai", corps);
  // Read in row order: `a` (missing) before `b` (wrong type).
  const auto lire = [&]() -> Resultat<std::pair<std::uint32_t, std::uint32_t>> {
    auto a = args.u32("a");
    // Returning at the first failure is what keeps the second reader from being called, so the
    // message names `a` although `b` is faulty too.
    if (!a.ok()) return a.erreur();
    auto b = args.u32("b");
    if (!b.ok()) return b.erreur();
    return std::pair{*a, *b};
  };
  const auto r = lire();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erreur().message, "invalid args `a` for command `essai`: command essai missing required key a");
}

TEST(Arguments, UnOptionnelNulVautUnOptionnelAbsent) {
  // The last two bodies are not objects: null and a plain string also read as having no member n.
  for (const char* texte : {R"({})", R"({"n":null})", R"({"n":null,"x":1})", R"(null)", R"("texte")"}) {
    SCOPED_TRACE(texte);
    const Corps corps = Json::parse(texte);
    const Arguments args("essai", corps);
    const auto n = args.u32_option("n");
    ASSERT_TRUE(n.ok());
    EXPECT_FALSE(n->has_value());
    ASSERT_TRUE(args.texte_option("n").ok());
    EXPECT_FALSE(args.texte_option("n")->has_value());
    EXPECT_FALSE(args.drapeau_option("n")->has_value());
    EXPECT_FALSE(args.nombre_option("n")->has_value());
    EXPECT_FALSE(args.u64_option("n")->has_value());
    // The record reader refuses null when called directly, so this passes because option handles
    // null before it calls the reader.
    EXPECT_FALSE(args.option("n", lecture_json::options)->has_value());
  }
  const Corps present = Json::parse(R"({"n":5})");
  EXPECT_EQ(*Arguments("essai", present).u32_option("n").valeur(), 5u);
  // Present but of the wrong type is an error: being optional excuses absence and null, not a bad
  // value.
  const Corps faux = Json::parse(R"({"n":"5"})");
  const auto r = Arguments("essai", faux).u32_option("n");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erreur().message, "invalid args `n` for command `essai`: invalid type: string \"5\", expected u32");
  // A bytes body fails even for an optional argument, unlike the JSON bodies without members
  // above.
  const Corps brut = Octets{1};
  const auto o = Arguments("essai", brut).u32_option("n");
  ASSERT_FALSE(o.ok());
  EXPECT_THAT(o.erreur().message, HasSubstr("bytes payload"));
}

// One reader applied to the member `x` of a body: "ok <value as JSON>" or "echec <text>".
template <class Lecteur>
std::string lire_x(const char* corps_texte, Lecteur lire) {
  const Corps corps = Json::parse(corps_texte);
  const Arguments args("essai", corps);
  auto r = args.requis("x", lire);
  if (!r.ok()) return "echec " + r.erreur().message;
  // Turning the value back into JSON lets one string comparison serve numbers, texts, booleans and
  // lists, and shows its type: 3 read as a float comes out as 3.0.
  return "ok " + Json(*r).dump();
}

TEST(Arguments, ConversionsScalaires) {
  using namespace lecture_json;
  const std::string prefixe = "echec invalid args `x` for command `essai`: ";
  struct Cas {
    const char* corps;
    std::string attendu;
  };
  // Two kinds of refusal: an integer outside the range is an "invalid value", anything else an
  // "invalid type". So 4294967295 (2^32 - 1) passes, 4294967296 is an invalid value, and 1.0 is an
  // invalid type even though it is whole.
  const Cas u32s[] = {
      {R"({"x":0})", "ok 0"},
      {R"({"x":4294967295})", "ok 4294967295"},
      {R"({"x":-0})", "ok 0"},
      {R"({"x":4294967296})", prefixe + "invalid value: integer `4294967296`, expected u32"},
      {R"({"x":-1})", prefixe + "invalid value: integer `-1`, expected u32"},
      {R"({"x":1.5})", prefixe + "invalid type: floating point `1.5`, expected u32"},
      {R"({"x":1.0})", prefixe + "invalid type: floating point `1.0`, expected u32"},
      {R"({"x":true})", prefixe + "invalid type: boolean `true`, expected u32"},
      {R"({"x":[1]})", prefixe + "invalid type: sequence, expected u32"},
      {R"({"x":{}})", prefixe + "invalid type: map, expected u32"},
  };
  for (const auto& c : u32s) EXPECT_EQ(lire_x(c.corps, u32), c.attendu) << c.corps;

  // Values built in code rather than parsed: a non-negative integer may be held signed.
  EXPECT_EQ(u32(Json(std::int64_t{3})).valeur(), 3u);
  EXPECT_EQ(u8(Json(255)).valeur(), 255u);
  EXPECT_FALSE(u8(Json(256)).ok());
  EXPECT_EQ(u32(Json(-3)).erreur().message, "invalid value: integer `-3`, expected u32");
  EXPECT_EQ(u64(Json(std::numeric_limits<std::int64_t>::max())).valeur(),
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));

  // The largest 64-bit unsigned value, 2^64 - 1. It must come through digit for digit, which a
  // detour through a double would not allow.
  EXPECT_EQ(lire_x(R"({"x":18446744073709551615})", u64), "ok 18446744073709551615");
  EXPECT_EQ(lire_x(R"({"x":5000000000})", u64), "ok 5000000000");
  EXPECT_EQ(lire_x(R"({"x":255})", u8), "ok 255");
  EXPECT_EQ(lire_x(R"({"x":256})", u8), prefixe + "invalid value: integer `256`, expected u8");
  EXPECT_EQ(lire_x(R"({"x":65535})", u16), "ok 65535");

  EXPECT_EQ(lire_x(R"({"x":3})", nombre), "ok 3.0");
  EXPECT_EQ(lire_x(R"({"x":-2.5e-3})", nombre), "ok -0.0025");
  EXPECT_EQ(lire_x(R"({"x":null})", nombre), prefixe + "invalid type: null, expected f64");
  EXPECT_EQ(lire_x(R"({"x":1e39})", nombre32), "ok null");  // infinite as a float; JSON writes null
  // The largest finite float: it passes unchanged, where 1e39 in the line before overflows to
  // infinity.
  EXPECT_EQ(lire_x(R"({"x":3.4028234663852886e38})", nombre32), "ok 3.4028234663852886e+38");

  EXPECT_EQ(lire_x(R"({"x":"é/\n"})", texte), "ok \"é/\\n\"");
  EXPECT_EQ(lire_x(R"({"x":1})", texte), prefixe + "invalid type: integer `1`, expected a string");
  EXPECT_EQ(lire_x(R"({"x":false})", drapeau), "ok false");
  EXPECT_EQ(lire_x(R"({"x":0})", drapeau), prefixe + "invalid type: integer `0`, expected a boolean");
  EXPECT_EQ(lire_x(R"({"x":["a","b"]})", textes), "ok [\"a\",\"b\"]");
  EXPECT_EQ(lire_x(R"({"x":[]})", textes), "ok []");
  // The message describes the faulty element, not the list; when the value is no list at all, the
  // expected type becomes "a sequence".
  EXPECT_EQ(lire_x(R"({"x":["a",1]})", textes), prefixe + "invalid type: integer `1`, expected a string");
  EXPECT_EQ(lire_x(R"({"x":"a"})", textes), prefixe + "invalid type: string \"a\", expected a sequence");
}

// --- Argument records. ---

std::string decrire_options(const Options& o) {
  // The speed goes through JSON to get a short form such as 1.0, where std::to_string would write
  // 1.000000.
  return std::to_string(o.freq) + "/" + std::to_string(o.bits) + "/" + (o.mono ? "mono" : "stereo") + "/" +
         Json(o.vitesse).dump();
}

TEST(Records, Options) {
  struct Cas {
    const char* json;
    const char* attendu;  // decrire_options, or "" for a failure
    std::vector<std::string> dans_message = {};
  };
  // What the rows fix: missing members take the defaults 48000/24/stereo/1.0, unknown members are
  // ignored, and the last of two equal names wins. An array is read by position and may be short,
  // so [44100,16] keeps the default mono and speed, but a fifth element is refused. A null member
  // is an error, not a default.
  const Cas cas[] = {
      {R"({})", "48000/24/stereo/1.0"},
      {R"({"freq":44100})", "44100/24/stereo/1.0"},
      {R"({"vitesse":2})", "48000/24/stereo/2.0"},
      {R"({"freq":96000,"bits":32,"mono":true,"vitesse":0.5})", "96000/32/mono/0.5"},
      {R"({"mono":true,"freq":88200})", "88200/24/mono/1.0"},
      {R"({"freq":44100,"extra":[1,2,{"freq":1}]})", "44100/24/stereo/1.0"},
      {R"({"freq":48000,"freq":44100})", "44100/24/stereo/1.0"},
      {R"({"bits":65535})", "48000/65535/stereo/1.0"},
      {R"([44100,16])", "44100/16/stereo/1.0"},
      {R"([])", "48000/24/stereo/1.0"},
      {R"([44100,16,true,1.5])", "44100/16/mono/1.5"},
      {R"({"freq":null})", "", {"null", "u32"}},
      {R"({"freq":48000.5})", "", {"48000.5", "u32"}},
      {R"({"freq":-1})", "", {"-1", "u32"}},
      {R"({"freq":"48000"})", "", {"\"48000\"", "u32"}},
      {R"({"bits":65536})", "", {"65536", "u16"}},
      {R"({"mono":1})", "", {"boolean"}},
      {R"({"vitesse":null})", "", {"null", "f64"}},
      {R"([44100,16,false,1.0,0])", "", {"5", "struct Options"}},
      {R"("48000")", "", {"struct Options"}},
      {R"(null)", "", {"struct Options"}},
      {R"(48000)", "", {"struct Options"}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.json);
    const auto r = lecture_json::options(Json::parse(c.json));
    // An empty expected text marks a row that must be refused; its message then has to contain all
    // the listed fragments.
    if (*c.attendu != '\0') {
      ASSERT_TRUE(r.ok()) << r.erreur().message;
      EXPECT_EQ(decrire_options(*r), c.attendu);
    } else {
      ASSERT_FALSE(r.ok()) << decrire_options(*r);
      for (const auto& m : c.dans_message) EXPECT_THAT(r.erreur().message, HasSubstr(m));
    }
  }
}

TEST(Records, OptionsRequisEtOptionnelDansUneCommande) {
  const Corps sans = Json::parse(R"({"options":null,"wav":null})");
  const Arguments args("extraction_extraire", sans);
  // The same null gives two results: requis hands it to the record reader, which refuses it, while
  // option takes it as no record.
  const auto requis = args.requis("options", lecture_json::options);
  ASSERT_FALSE(requis.ok());
  EXPECT_THAT(requis.erreur().message, HasSubstr("invalid args `options` for command `extraction_extraire`: "));
  EXPECT_THAT(requis.erreur().message, HasSubstr("struct Options"));
  const auto wav = args.option("wav", lecture_json::options);
  ASSERT_TRUE(wav.ok());
  EXPECT_FALSE(wav->has_value());

  // An empty object is a record that is present with all its defaults, unlike null, which means no
  // record.
  const Corps vide = Json::parse(R"({"wav":{}})");
  const auto defauts = Arguments("fichiers_transferer", vide).option("wav", lecture_json::options);
  ASSERT_TRUE(defauts.ok() && defauts->has_value());
  EXPECT_EQ(decrire_options(**defauts), "48000/24/stereo/1.0");

  const Corps faux = Json::parse(R"({"wav":{"bits":-16}})");
  const auto r = Arguments("fichiers_transferer", faux).option("wav", lecture_json::options);
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.erreur().message, HasSubstr("invalid args `wav` for command `fichiers_transferer`: "));
}

TEST(Records, Raccourci) {
  const auto bon = lecture_json::raccourci(Json::parse(R"({"id":1,"mods":2,"vk":65,"ordre":"pause","x":[]})"));
  ASSERT_TRUE(bon.ok()) << bon.erreur().message;
  EXPECT_EQ(bon->id, 1u);
  EXPECT_EQ(bon->mods, 2u);
  EXPECT_EQ(bon->vk, 65u);
  EXPECT_EQ(bon->ordre, "pause");

  // The array form is read in the order id, mods, vk, ordre, and has no optional tail: three or
  // five elements are refused below.
  const auto tableau = lecture_json::raccourci(Json::parse(R"([7,4,112,"suivant"])"));
  ASSERT_TRUE(tableau.ok()) << tableau.erreur().message;
  EXPECT_EQ(tableau->id, 7u);
  EXPECT_EQ(tableau->ordre, "suivant");

  struct Cas {
    const char* json;
    std::vector<std::string> dans;
    std::vector<std::string> hors = {};
  };
  // Members have no defaults here. The second row lacks both mods and vk but must name just
  // `mods`, the first missing one in record order; the third names `id` although the object lists
  // its members in another order.
  const Cas echecs[] = {
      {R"({"id":1,"mods":2,"vk":65})", {"`ordre`"}},
      {R"({"id":1,"ordre":"pause"})", {"`mods`"}, {"`vk`"}},
      {R"({"ordre":"pause","vk":1,"mods":1})", {"`id`"}},
      {R"({"id":1,"mods":2,"vk":65,"ordre":null})", {"null"}},
      {R"({"id":-1,"mods":2,"vk":65,"ordre":"p"})", {"-1"}},
      {R"([1,2,65])", {"3", "struct Raccourci"}},
      {R"([1,2,65,"p",5])", {"5", "struct Raccourci"}},
      {R"("pause")", {"struct Raccourci"}},
  };
  for (const auto& c : echecs) {
    SCOPED_TRACE(c.json);
    const auto r = lecture_json::raccourci(Json::parse(c.json));
    ASSERT_FALSE(r.ok());
    for (const auto& m : c.dans) EXPECT_THAT(r.erreur().message, HasSubstr(m));
    for (const auto& m : c.hors) EXPECT_THAT(r.erreur().message, Not(HasSubstr(m)));
  }
}

TEST(Records, Conflit) {
  struct Cas {
    const char* json;
    std::optional<Conflit> attendu;
  };
  // Two forms are accepted: the bare word, or an object whose single member is the word with a
  // null value. Case and spaces count, and an object with no member or with two is refused.
  const Cas cas[] = {
      {R"("ignorer")", Conflit::Ignorer},
      {R"("remplacer")", Conflit::Remplacer},
      {R"("renommer")", Conflit::Renommer},
      {R"({"renommer":null})", Conflit::Renommer},
      {R"({"ignorer":null})", Conflit::Ignorer},
      {R"("Renommer")", std::nullopt},
      {R"("renommer ")", std::nullopt},
      {R"("")", std::nullopt},
      {R"({"renommer":1})", std::nullopt},
      {R"({"renommer":{}})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"renommer":null,"ignorer":null})", std::nullopt},
      {R"({"Renommer":null})", std::nullopt},
      {R"(["renommer"])", std::nullopt},
      {R"(2)", std::nullopt},
      {R"(null)", std::nullopt},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.json);
    const auto r = lecture_json::conflit(Json::parse(c.json));
    if (c.attendu) {
      ASSERT_TRUE(r.ok()) << r.erreur().message;
      EXPECT_EQ(*r, *c.attendu);
    } else {
      EXPECT_FALSE(r.ok());
    }
  }
  const auto inconnu = lecture_json::conflit(Json("Renommer"));
  ASSERT_FALSE(inconnu.ok());
  // The refusal must quote the word received and list the three accepted ones.
  for (const char* v : {"`Renommer`", "`ignorer`", "`remplacer`", "`renommer`"}) {
    EXPECT_THAT(inconnu.erreur().message, HasSubstr(v));
  }
}

TEST(Records, ListesDeRecords) {
  // The two forms may be mixed within a list: the first element is an object, the second an array
  // read as action, genre, canal, numero.
  const auto deux = lecture_json::associations(Json::parse(
      R"([{"action":"lecture","genre":"note","canal":0,"numero":60},["volume","cc",15,7]])"));
  ASSERT_TRUE(deux.ok()) << deux.erreur().message;
  ASSERT_EQ(deux->size(), 2u);
  EXPECT_EQ((*deux)[0].action, "lecture");
  EXPECT_EQ((*deux)[0].numero, 60);
  EXPECT_EQ((*deux)[1].genre, "cc");
  EXPECT_EQ((*deux)[1].canal, 15);

  EXPECT_TRUE(lecture_json::associations(Json::array()).ok());
  EXPECT_TRUE(lecture_json::associations(Json::array())->empty());

  // A single record is not taken as a list of one; it has to be wrapped in an array.
  const auto objet = lecture_json::associations(
      Json::parse(R"({"action":"lecture","genre":"note","canal":0,"numero":60})"));
  ASSERT_FALSE(objet.ok());
  EXPECT_THAT(objet.erreur().message, HasSubstr("sequence"));

  // One bad element fails the whole list, even after a good one. 256 is one more than a u8 can
  // hold.
  const auto un_mauvais = lecture_json::associations(Json::parse(
      R"([{"action":"lecture","genre":"note","canal":0,"numero":60},
          {"action":"pause","genre":"note","canal":256,"numero":61}])"));
  ASSERT_FALSE(un_mauvais.ok());
  EXPECT_THAT(un_mauvais.erreur().message, HasSubstr("256"));
  EXPECT_THAT(un_mauvais.erreur().message, HasSubstr("u8"));

  const auto manque = lecture_json::associations(Json::parse(R"([{"action":"a","genre":"cc","canal":1}])"));
  ASSERT_FALSE(manque.ok());
  EXPECT_THAT(manque.erreur().message, HasSubstr("`numero`"));

  const auto raccourcis = lecture_json::raccourcis(Json::parse(R"([{"id":1,"mods":2,"vk":65,"ordre":"a"}, 3])"));
  ASSERT_FALSE(raccourcis.ok());
  EXPECT_THAT(raccourcis.erreur().message, HasSubstr("struct Raccourci"));

  const Corps corps = Json::parse(R"({"liste":{"id":1}})");
  // Read through Arguments, the reader's message gains the prefix naming the argument and the
  // command.
  const auto via_args = Arguments("raccourcis_regler", corps).requis("liste", lecture_json::raccourcis);
  ASSERT_FALSE(via_args.ok());
  EXPECT_THAT(via_args.erreur().message, HasSubstr("invalid args `liste` for command `raccourcis_regler`: "));
}

TEST(Records, FormatPage) {
  const auto objet = lecture_json::format_page(Json::parse(R"({"canaux":2,"freq":44100})"));
  ASSERT_TRUE(objet.ok()) << objet.erreur().message;
  EXPECT_EQ(objet->freq, 44100u);
  EXPECT_EQ(objet->canaux, 2);
  // By position the frequency comes first, then the channels, whatever order an object uses.
  const auto tableau = lecture_json::format_page(Json::parse(R"([48000,1])"));
  ASSERT_TRUE(tableau.ok()) << tableau.erreur().message;
  EXPECT_EQ(tableau->freq, 48000u);
  EXPECT_EQ(tableau->canaux, 1);

  struct Cas {
    const char* json;
    const char* dans;
  };
  // Both members are required, so an array of one element is refused where Options would fill in
  // the rest. 65536 is one more than a u16 can hold.
  const Cas echecs[] = {
      {R"({"freq":48000})", "`canaux`"},
      {R"({"canaux":2})", "`freq`"},
      {R"({"freq":48000,"canaux":65536})", "u16"},
      {R"([48000])", "struct FormatPage"},
      {R"([48000,2,0])", "struct FormatPage"},
      {R"(true)", "struct FormatPage"},
  };
  for (const auto& c : echecs) {
    const auto r = lecture_json::format_page(Json::parse(c.json));
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_THAT(r.erreur().message, HasSubstr(c.dans)) << c.json;
  }

  const Corps absent = Json::parse(R"({"page":null})");
  const auto page = Arguments("enregistrement_demarrer", absent).option("page", lecture_json::format_page);
  ASSERT_TRUE(page.ok());
  EXPECT_FALSE(page->has_value());
}

}  // namespace commandes_test
}  // namespace
}  // namespace ulma

namespace ulma {
namespace {
namespace commandes_test {

// The desktop commands of the shell that answer without a window or a drag running.
TEST(CommandesBureau, ProgressionGlisserEtDerriere) {
  // The state word is case-sensitive, so "Lecture" is refused and quoted back, while " lecture "
  // with spaces around it is accepted below.
  EXPECT_EQ(reponse_en_texte(appeler("barre_progression", Json{{"etat", "Lecture"}})),
            "echec état de progression inconnu : « Lecture »");
  // rfind from position 0 finding its text at 0 means the answer starts with "echec"; the value
  // must be a number, not a text.
  EXPECT_EQ(reponse_en_texte(appeler("barre_progression", Json{{"etat", "pause"}, {"valeur", "0.5"}})).rfind("echec", 0), 0u);
  EXPECT_EQ(reponse_en_texte(appeler("barre_progression", Json{{"etat", " lecture "}, {"valeur", 0.5}})), "json null");
  // Also sets the last state to "aucun", which the repeated call below relies on.
  EXPECT_EQ(reponse_en_texte(appeler("barre_progression", Json{{"etat", "aucun"}, {"valeur", nullptr}})), "json null");
  // The same word twice: the second posts nothing (the refused posting would fail it).
  banc().poste = Poste::Refuse;
  EXPECT_EQ(reponse_en_texte(appeler("barre_progression", Json{{"etat", "aucun"}})), "json null");
  // A new state does have to be posted, so the refusal now surfaces. This shows that the null just
  // before came from skipping the posting.
  EXPECT_THAT(reponse_en_texte(appeler("barre_progression", Json{{"etat", "pause"}, {"valeur", 0.2}})), HasSubstr("echec"));
  banc().poste = Poste::Prend;
  // None of the three paths is an audio file that can be dragged: a folder, a file that should not
  // exist despite its audio extension, and an existing file of another kind. With nothing left the
  // command fails.
  EXPECT_EQ(reponse_en_texte(appeler("glisser_fichiers", Json{{"chemins", Json::array({"/", "/absent.flac", ULMA_DOSSIER_SOURCE "/Makefile"})}})),
            "echec aucun fichier audio à glisser");
  EXPECT_THAT(reponse_en_texte(appeler("glisser_fichiers", Json::object())), HasSubstr("echec"));
  EXPECT_EQ(reponse_en_texte(appeler("ulma_derriere")), "json false");
  // The commands above must leave no message for the page. Since the mailbox is shared, this also
  // relies on earlier tests having emptied what they posted.
  EXPECT_TRUE(banc().boite.prendre_messages().empty());
}

}  // namespace commandes_test
}  // namespace
}  // namespace ulma
