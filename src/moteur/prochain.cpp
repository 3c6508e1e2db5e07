/*
 * Keeps the queue of following files and carries playback from one file to the next inside the
 * same output ring. An announcement rebuilds the queue, each engine turn starts or collects the
 * background openings, and the end of a file takes the first ready entry. `fin_de_fichier` works
 * in steps: it may return false after producing a resampler tail or part of a silence, and expects
 * to be called again once that is written. Timeline entries are changed under
 * `verrou_chronologie`, and the last one always describes the file being written.
 */
#include "moteur/prochain.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "formats/est_audio.h"
#include "moteur/canal.h"
#include "plateforme/fils.h"

namespace ulma {

namespace {

// Bounds the decoding ahead for files whose packets yield few frames or none, where the target in
// seconds might not be reached.
constexpr int kPaquetsPrepares = 4096;
constexpr double kSecondesPreparees = 0.25;
constexpr std::uint64_t kMorceauSilence = 4096;

bool meme_chemin(const std::string& a, const std::string& b) {
  return std::filesystem::path(a) == std::filesystem::path(b);
}

void lancer_preparation(MoteurFil& m, Suivant& s) {
  auto promesse = std::make_shared<std::promise<Resultat<Piste>>>();
  s.attente = promesse->get_future();
  try {
    std::weak_ptr<CanalCommandes> canal = m.canal;
    lancer_fil_nomme("ulma-prochain", [promesse, chemin = s.chemin, f = freq_sortie_fil(m), c = canaux_sortie_fil(m),
                                       canal] {
      try {
        promesse->set_value(fil_prochain(chemin, f, c));
      } catch (...) {
        // Unanswered: the engine sees a broken promise and skips the file.
      }
      // The weak pointer lets the engine go away while a file is still opening; otherwise this
      // wakes it to collect the answer.
      if (auto k = canal.lock()) k->reveiller();
    }).detach();
  } catch (const std::system_error&) {
    s.attente.reset();  // stays announced; tried again next turn
  }
}

// Seconds of an entry heard up to ring position `fin`.
double duree_jusqua(const EtapeChronologie& e, std::uint64_t fin, std::uint32_t freq, std::uint64_t canaux) {
  // A zero, negative or non-finite speed counts as 1. At 48000 Hz stereo, 192,000 samples past the
  // origin are 2 s of output, so at speed 1.5 the result is `origine_s` + 3 s.
  const double s = e.vitesse > 0 && std::isfinite(e.vitesse) ? e.vitesse : 1.0;
  const double par_seconde = std::max(static_cast<double>(freq) * static_cast<double>(canaux), 1.0);
  const std::uint64_t d = fin > e.origine ? fin - e.origine : 0;
  return e.origine_s + s * static_cast<double>(d) / par_seconde;
}

void fermer_chronologie(MoteurFil& m, std::uint64_t fin) {
  std::lock_guard v(m.commun->verrou_chronologie);
  auto& ch = m.commun->chronologie;
  EtapeChronologie& e = ch.en_attente.empty() ? ch.courante : ch.en_attente.back();
  // The end of a file can be reached on several turns; the first closing keeps its position and
  // duration.
  if (e.ferme) return;
  e.ferme = true;
  e.fin = fin;
  e.duree = duree_jusqua(e, fin, ch.freq, ch.canaux);
}

// The resampler's tail, held back for a next file that will not come through it.
void produire_queue(MoteurFil& m, Piste& p) {
  // Cleared before the tail is drawn, so the next call to `fin_de_fichier` goes on to the
  // following step instead of emptying the resampler twice.
  p.queue_conversion = false;
  p.convertis.clear();
  p.ecrits = 0;
  if (p.conversion) {
    if (auto r = p.conversion->vider(p.convertis); !r.ok()) signaler_echec_piste(m, r.erreur().message);
  }
}

// Writes the pause between files; true once it is complete.
bool ecrire_silence(MoteurFil& m, std::uint32_t pause_ms) {
  AnneauSortie& a = *m.flux->anneau;
  const std::uint64_t c = std::max<std::uint64_t>(a.canaux, 1);
  std::uint64_t ecriture = a.ecriture.load(std::memory_order_relaxed);
  if (!m.silence.actif) {
    const std::uint64_t freq = m.commun->freq_signal.load();
    // The length is fixed when the silence starts, so a later change of the setting does not alter
    // it. It is computed in whole frames, then in samples: 500 ms at 44100 Hz stereo is 22050 * 2
    // = 44100.
    m.silence = {true, ecriture, freq * pause_ms / 1000 * c};
    // A file closed before its follower was ready must not count as heard to its end
    // while the silence plays: its entry stays open (its duration still bounds the
    // position) until the switch closes it at the transition.
    std::lock_guard v(m.commun->verrou_chronologie);
    auto& ch = m.commun->chronologie;
    EtapeChronologie& e = ch.en_attente.empty() ? ch.courante : ch.en_attente.back();
    e.ferme = false;
  }
  // Rounded down to whole frames so that channels stay aligned: with 6 channels, 4096 becomes
  // 4092.
  const std::uint64_t piece_max = kMorceauSilence - kMorceauSilence % c;
  float* ring = a.echantillons();
  // Progress is read back from the ring position, which lets a silence interrupted by a full ring
  // resume on the next call. Nothing else may be written to the ring in between.
  std::uint64_t fait = ecriture - m.silence.debut;
  while (fait < m.silence.longueur) {
    const std::uint64_t libre = a.capacite - (ecriture - a.lecture.load(std::memory_order_acquire));
    std::uint64_t n = std::min({m.silence.longueur - fait, piece_max, libre});
    n -= n % c;
    if (n == 0) break;
    for (std::uint64_t k = 0; k < n; ++k) ring[(ecriture + k) % a.capacite] = 0.0f;
    ecriture += n;
    a.ecriture.store(ecriture, std::memory_order_release);
    fait += n;
  }
  return fait >= m.silence.longueur;
}

}  // namespace

Resultat<Piste> fil_prochain(const std::string& chemin, std::uint32_t freq_sortie, std::uint32_t canaux_sortie) {
  auto p = ouvrir_morceau(chemin, freq_sortie, canaux_sortie);
  if (!p.ok()) return p;
  const double voulu = std::max<std::uint32_t>(p->freq_fichier, 1) * kSecondesPreparees;
  double images = 0;
  // Blocks that opening the file already decoded count towards the quarter second.
  for (const BlocAudio& b : p->blocs) images += static_cast<double>(b.images());
  for (int i = 0; i < kPaquetsPrepares && images < voulu; ++i) {
    BlocAudio b;
    auto r = p->lecteur->decoder(b);
    // A decoding error here only stops the preparation; the file is still returned with the blocks
    // obtained so far.
    if (!r.ok() || *r == PisteAudio::Lu::Fin) break;
    images += static_cast<double>(b.images());
    p->blocs.push_back(std::move(b));
  }
  return p;
}

void annoncer_suivants(MoteurFil& m, const std::vector<std::string>& chemins) {
  std::vector<std::string> gardes;
  for (const std::string& c : chemins) {
    if (gardes.size() < kSuivantsMax && est_audio(c)) gardes.push_back(c);
  }
  // Tracks already switched to but not heard: never undone; skipped when the list
  // begins with them.
  std::vector<const std::string*> non_entendues;
  if (!m.precedentes.empty()) {
    // Starts at 1 because the first of `precedentes` is the track still being heard; the others,
    // and then the current `piste`, are written but not yet heard.
    for (std::size_t i = 1; i < m.precedentes.size(); ++i) non_entendues.push_back(&m.precedentes[i].chemin);
    if (m.piste) non_entendues.push_back(&m.piste->chemin);
  }
  std::size_t debut = 0;
  if (!non_entendues.empty() && gardes.size() >= non_entendues.size()) {
    bool tous = true;
    for (std::size_t i = 0; i < non_entendues.size() && tous; ++i) tous = meme_chemin(gardes[i], *non_entendues[i]);
    // All of them must match, in order. With A heard, B and C already switched to, the list B, C,
    // D queues only D, while the list C, D is queued whole.
    if (tous) debut = non_entendues.size();
  }
  std::vector<Suivant> anciens = std::move(m.suivants);
  std::vector<Suivant> file;
  for (std::size_t i = debut; i < gardes.size(); ++i) {
    auto it = std::find_if(anciens.begin(), anciens.end(), [&](const Suivant& s) { return meme_chemin(s.chemin, gardes[i]); });
    if (it != anciens.end()) {
      file.push_back(std::move(*it));
      // Taken out once reused, so a path announced twice gets two separate entries. Entries left
      // in `anciens` are dropped, and a preparation still running for one simply answers to
      // nobody.
      anciens.erase(it);
    } else {
      file.push_back(Suivant{gardes[i], std::nullopt, std::nullopt});
    }
  }
  m.suivants = std::move(file);
  publier_prochain(m);
}

void preparer_suivants(MoteurFil& m) {
  for (std::size_t i = 0; i < m.suivants.size();) {
    Suivant& s = m.suivants[i];
    if (!s.pret() && !s.en_preparation()) {
      if (i < 2) lancer_preparation(m, s);
      ++i;
      continue;
    }
    if (s.en_preparation()) {
      // A zero wait only polls, so a slow opening does not hold up the engine thread.
      if (s.attente->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        ++i;
        continue;
      }
      std::optional<Piste> piste;
      try {
        auto r = s.attente->get();
        if (r.ok()) piste = std::move(*r);
      } catch (const std::future_error&) {
        // the thread ended without answering
      }
      s.attente.reset();
      if (!piste) {
        // The index stays put, since the following entry has moved into this place.
        m.suivants.erase(m.suivants.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      s.piste = std::move(piste);
    }
    Piste& p = *s.piste;
    if (m.flux && (p.freq_sortie != m.flux->freq || p.canaux_sortie != m.flux->canaux)) {
      p.freq_sortie = m.flux->freq;
      p.canaux_sortie = static_cast<std::uint32_t>(m.flux->canaux);
      // The resampler and its output were made for the former format. The decoded blocks are kept,
      // as they are still in the file's own format.
      p.conversion.reset();
      p.origine_conversion.reset();
      p.convertis.clear();
      p.ecrits = 0;
    }
    ++i;
  }
}

bool suivants_a_preparer(const MoteurFil& m) {
  for (std::size_t i = 0; i < m.suivants.size() && i < 2; ++i) {
    if (!m.suivants[i].pret()) return true;
  }
  return false;
}

void publier_prochain(MoteurFil& m) {
  std::optional<std::string> p;
  if (!m.suivants.empty()) p = m.suivants.front().chemin;
  bool change;
  {
    std::lock_guard v(m.commun->verrou_prochain);
    change = m.commun->prochain != p;
    if (change) m.commun->prochain = std::move(p);
  }
  if (change) signaler_evenement(*m.commun);
}

void evaluer_enchainement(MoteurFil& m) {
  if (!m.piste) return;
  Piste& p = *m.piste;
  bool ok = false;
  if (!m.suivants.empty() && m.suivants.front().pret() && p.conversion) {
    const Piste& n = *m.suivants.front().piste;
    // The next file can share the resampler only if its first block has the same input format and
    // target rate, it has no converted samples of its own, and no pause is to separate the two
    // files.
    ok = !n.blocs.empty() &&
         p.conversion->convient(n.blocs.front().freq, n.blocs.front().canaux,
                                freq_cible(n.freq_sortie, vitesse_en_vigueur(*m.commun)), n.blocs.front().masque) &&
         n.freq_sortie == p.freq_sortie && n.canaux_sortie == p.canaux_sortie && !n.conversion &&
         n.convertis.empty() && m.commun->ecoute.pause.load() == 0 && !m.silence.actif;
  }
  p.enchainer = ok;
}

bool enchainement_en_vue(const MoteurFil& m) {
  if (!m.piste || !m.flux) return false;
  const Piste& p = *m.piste;
  if (!p.epuise || p.ecrits < p.convertis.size()) return false;
  if (m.silence.actif) return true;
  if (m.suivants.empty() || !m.suivants.front().pret()) return false;
  std::lock_guard v(m.commun->verrou_chronologie);
  return !entendue_jusquau_bout(m.commun->chronologie);
}

bool fin_de_fichier(MoteurFil& m) {
  Piste& p = *m.piste;
  AnneauSortie& a = *m.flux->anneau;
  bool entendue;
  {
    std::lock_guard v(m.commun->verrou_chronologie);
    entendue = entendue_jusquau_bout(m.commun->chronologie);
  }
  const bool pret = !m.suivants.empty() && m.suivants.front().pret();
  // Without a ready follower, or once the end has been heard, there is nothing left to join: the
  // tail is written first, and the timeline is closed on a later call.
  if (!pret || entendue) {
    m.silence = {};
    if (p.queue_conversion) {
      produire_queue(m, p);
      return false;
    }
    fermer_chronologie(m, a.ecriture.load(std::memory_order_relaxed));
    a.fin_ecrite.store(a.ecriture.load(std::memory_order_relaxed), std::memory_order_release);
    return false;
  }
  // The follower cannot use this resampler, so the frames it holds back are written before any
  // silence or switch.
  if (!p.enchainer && p.queue_conversion) {
    produire_queue(m, p);
    return false;
  }
  const std::uint32_t pause = std::min<std::uint32_t>(m.commun->ecoute.pause.load(), 10000);
  // A silence already begun is finished even if the setting has since gone back to 0.
  if ((pause > 0 || m.silence.actif) && !ecrire_silence(m, pause)) return false;

  Piste n = std::move(*m.suivants.front().piste);
  m.suivants.erase(m.suivants.begin());
  std::uint64_t transition = a.ecriture.load(std::memory_order_relaxed);
  if (p.queue_conversion && p.conversion) {
    // The old file's last frames are still inside the resampler: they come out first,
    // and the next file begins where its last frame lands.
    if (p.origine_conversion) {
      const auto sorties = static_cast<std::uint64_t>(
          std::llround(static_cast<double>(p.conversion->images_prises()) * p.conversion->rapport()));
      // The frames taken in, times the ratio, tell where the old file ends once the resampler has
      // given everything: 44,100 frames at 48000/44100 make 48,000, or 96,000 stereo samples after
      // the origin. The maximum keeps the switch from landing before what is already written.
      transition = std::max(transition, *p.origine_conversion + sorties * a.canaux);
    }
    n.conversion = std::move(p.conversion);
    n.origine_conversion = p.origine_conversion;
  }
  p.queue_conversion = false;
  p.enchainer = false;
  {
    std::lock_guard v(m.commun->verrou_chronologie);
    auto& ch = m.commun->chronologie;
    EtapeChronologie& e = ch.en_attente.empty() ? ch.courante : ch.en_attente.back();
    e.ferme = true;
    e.fin = transition;
    // The duration stops where the silence begins, although the entry itself lasts until the
    // transition; the pause is not counted as part of the file.
    e.duree = duree_jusqua(e, m.silence.actif ? m.silence.debut : transition, ch.freq, ch.canaux);
    EtapeChronologie suivante;
    suivante.chemin = n.chemin;
    suivante.origine = transition;
    suivante.duree = n.duree;
    suivante.vitesse = vitesse_en_vigueur(*m.commun);
    ch.en_attente.push_back(std::move(suivante));
  }
  m.silence = {};
  // The old file is kept because it may still be sounding from the ring.
  m.precedentes.push_back(std::move(p));
  m.piste = std::move(n);
  return true;
}

}  // namespace ulma
