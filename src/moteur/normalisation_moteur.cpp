// The engine thread's side of loudness normalisation: the gain segments it publishes for
// the render callback, the measurements it asks for, and the per-channel meters it feeds.
#include <algorithm>
#include <cmath>

#include "moteur/canal.h"
#include "moteur/fil_moteur.h"
#include "moteur/multicanal.h"
#include "moteur/normalisation.h"

namespace ulma {

namespace {

constexpr auto kReessai = std::chrono::milliseconds(50);
// After a new gain for the track heard: how often the loop looks whether the render step
// applies it, and for how long at most (a stalled stream renders nothing).
constexpr auto kRegardGain = std::chrono::milliseconds(2);
constexpr auto kRegardGainMax = std::chrono::milliseconds(500);
void publier_segments(MoteurFil& m, const ListeSegments& liste, std::uint64_t anneau, std::uint64_t lecture) {
  ReglagesNormalisation& rn = m.commun->normalisation;
  Normalisation* service = service_sonie();
  TableSegments t;
  t.anneau = anneau;
  bool reessayer = false;
  // Eight entries from the one being heard on: the later ones get their slots as the
  // timeline moves on.
  const auto [entendu, fin] = entrees_publiees(liste, lecture);
  const std::uint32_t canaux = m.flux ? static_cast<std::uint32_t>(m.flux->canaux) : 2;
  for (std::size_t i = entendu; i < fin; ++i) {
    SegmentGain& s = t.segments[t.nombre++];
    s.debut = liste[i].first;
    if (!liste[i].second) {
      s.gain = 0;
      s.etat = 1;
      continue;
    }
    if (service != nullptr && rn.actif.load()) service->demander_mesure(*liste[i].second, i == entendu);
    const ResultatGain g = gain_normalisation(rn, service, *liste[i].second, canaux);
    s.gain = g.avec_gain ? g.gain_db : 0.0;
    s.etat = g.avec_gain ? 1 : 0;
    reessayer = reessayer || g.reessayer;
  }
  {
    std::lock_guard v(rn.verrou_table);
    rn.table = t;
  }
  rn.generation_table.fetch_add(1, std::memory_order_release);
  // Paused, the stream may be corked and render nothing: the gain of the track heard is
  // then reported from here (playing, the render step reports what it applies).
  if (!m.commun->lecture.load() && t.nombre > 0) {
    rn.gain_applique.store(t.segments[0].gain, std::memory_order_relaxed);
    rn.etat_applique.store(t.segments[0].etat, std::memory_order_relaxed);
  }
  if (m.commun->lecture.load() && t.nombre > 0 &&
      (t.segments[0].etat != rn.etat_applique.load(std::memory_order_relaxed) ||
       t.segments[0].gain != rn.gain_applique.load(std::memory_order_relaxed))) {
    m.regard_gain_jusqua = Horloge::now() + kRegardGainMax;
  }
  m.segments_publies = liste;
  m.anneau_publie = anneau;
  m.entendu_publie = entendu;
  m.publication = Horloge::now();
  m.republier = reessayer && rn.actif.load();
}

// An engine event when the gain `moteur_etat` shows changed since the last one.
void signaler_gain(MoteurFil& m) {
  ReglagesNormalisation& rn = m.commun->normalisation;
  const bool actif = rn.actif.load();
  const std::uint8_t etat = rn.etat_applique.load(std::memory_order_relaxed);
  const double gain = rn.gain_applique.load(std::memory_order_relaxed);
  const bool meme_gain = gain == m.gain_signale || (std::isnan(gain) && std::isnan(m.gain_signale));
  if (actif != m.actif_signale || (actif && (etat != m.etat_signale || !meme_gain))) {
    m.actif_signale = actif;
    m.etat_signale = etat;
    m.gain_signale = gain;
    m.regard_gain_jusqua.reset();
    signaler_evenement(*m.commun);
  } else if (m.regard_gain_jusqua && (Horloge::now() >= *m.regard_gain_jusqua || !m.commun->lecture.load())) {
    m.regard_gain_jusqua.reset();
  }
}

}  // namespace

void entretenir_normalisation(MoteurFil& m) {
  MoteurCommun& c = *m.commun;
  ReglagesNormalisation& rn = c.normalisation;
  if (!m.sonie_surveillee) {
    if (Normalisation* s = service_sonie()) {
      // Each new measurement asks this thread to publish again at once.
      std::weak_ptr<MoteurCommun> commun = m.commun;
      std::weak_ptr<CanalCommandes> canal = m.canal;
      s->surveiller([commun, canal] {
        if (auto c = commun.lock()) c->normalisation.renormaliser.store(true);
        if (auto k = canal.lock()) k->reveiller();
      });
      m.sonie_surveillee = true;
    }
  }
  ListeSegments liste;
  std::uint64_t anneau = 0, lecture = 0;
  {
    std::lock_guard v(c.verrou_chronologie);
    const Chronologie& ch = c.chronologie;
    if (ch.anneau) {
      anneau = ch.anneau->numero;
      lecture = ch.anneau->lecture.load(std::memory_order_acquire);
      liste.emplace_back(ch.courante.origine, ch.charge != 0 ? ch.courante.chemin : std::nullopt);
      for (const EtapeChronologie& e : ch.en_attente) liste.emplace_back(e.origine, e.chemin);
    }
  }
  const bool renormaliser = rn.renormaliser.exchange(false);
  const bool change = liste != m.segments_publies || anneau != m.anneau_publie ||
                      (liste.size() > kSegmentsTable && entree_entendue(liste, lecture) != m.entendu_publie);
  const bool reessai = m.republier && Horloge::now() - m.publication >= kReessai;
  if (renormaliser || change || reessai) publier_segments(m, liste, anneau, lecture);
  signaler_gain(m);
}

std::optional<Horloge::duration> attente_normalisation(const MoteurFil& m) {
  std::optional<Horloge::duration> a;
  if (m.regard_gain_jusqua) a = kRegardGain;
  if (m.republier) {
    const auto ecoule = Horloge::now() - m.publication;
    const Horloge::duration r = ecoule >= kReessai ? Horloge::duration::zero() : kReessai - ecoule;
    if (!a || r < *a) a = r;
  }
  return a;
}

void mesurer_canaux(const Piste& p, const BlocAudio& b) {
  if (b.canaux < 3 || !p.conversion || !p.origine_conversion) return;
  vumetres_pousser(*p.origine_conversion, p.conversion->images_prises(), p.conversion->rapport(), p.canaux_sortie,
                   b.freq, b.plans, b.canaux, b.masque);
}

}  // namespace ulma
