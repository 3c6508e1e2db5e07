// The engine snapshot, the event wait, the whole-file peaks and the reply records.
#include <chrono>
#include <cmath>
#include <cstring>

#include "formats/decodage.h"
#include "moteur/anneau.h"
#include "moteur/moteur.h"

namespace ulma {

void ecrire_json(SortieJson& s, const InfoMorceau& v) {
  s.debut_objet();
  champ(s, "duree", v.duree);
  champ(s, "freq", v.freq);
  champ(s, "canaux", v.canaux);
  s.fin_objet();
}

void ecrire_json(SortieJson& s, const ModeSortie& v) {
  s.debut_objet();
  champ(s, "id", v.id);
  champ(s, "nom", v.nom);
  champ(s, "dispo", v.dispo);
  champ(s, "note", v.note);
  s.fin_objet();
}

void ecrire_json(SortieJson& s, const ListeSorties& v) {
  s.debut_objet();
  champ(s, "sorties", v.sorties);
  champ(s, "defaut", v.defaut);
  champ(s, "choix", v.choix);
  champ(s, "actuelle", v.actuelle);
  champ(s, "repli", v.repli);
  champ(s, "mode", v.mode);
  champ(s, "mode_ouvert", v.mode_ouvert);
  champ(s, "mode_erreur", v.mode_erreur);
  champ(s, "modes", v.modes);
  s.fin_objet();
}

void ecrire_json(SortieJson& s, const EtatMoteur& v) {
  s.debut_objet();
  champ(s, "position", v.position);
  champ(s, "duree", v.duree);
  champ(s, "lecture", v.lecture);
  champ(s, "fini", v.fini);
  champ(s, "erreur", v.erreur);
  champ(s, "sortie", v.sortie);
  champ(s, "repli", v.repli);
  champ(s, "chemin", v.chemin);
  champ(s, "enchaine", v.enchaine);
  champ(s, "prochain", v.prochain);
  champ(s, "evenement", v.evenement);
  champ(s, "mode", v.mode);
  champ(s, "mode_erreur", v.mode_erreur);
  champ(s, "normalisation", v.normalisation);
  champ(s, "norm_attente", v.norm_attente);
  s.fin_objet();
}

// Callable beside the engine thread: each group of fields is copied under its own lock, released
// before the next is taken. Fields of one group agree with each other, while two groups may be a
// moment apart.
EtatMoteur moteur_etat(MoteurCommun& c) {
  EtatMoteur e;
  bool avance = false;
  std::optional<std::string> candidat;
  {
    std::lock_guard v(c.verrou_chronologie);
    auto& ch = c.chronologie;
    const std::uint64_t r = ch.anneau ? lecture_entendue(*ch.anneau) : 0;
    // The switch to the next track happens when the listener passes the end of a closed one, not
    // when decoding does. It loops because several short tracks may have ended since the last
    // call. avancer_chronologie makes the same move under the same lock, so whichever runs first
    // pops the entry and enchaine counts each switch once.
    while (!ch.en_attente.empty() && ch.courante.ferme && r >= ch.courante.fin) {
      ch.courante = std::move(ch.en_attente.front());
      ch.en_attente.pop_front();
      ++ch.enchaine;
      avance = true;
    }
    // Already queued in the timeline but not yet heard, so it takes precedence over c.prochain
    // below.
    if (!ch.en_attente.empty()) candidat = ch.en_attente.front().chemin;
    e.position = ch.charge != 0 ? position_etape(ch.courante, r, ch.freq, ch.canaux) : 0.0;
    e.fini = ch.charge == 1 && ch.en_attente.empty() && ch.courante.ferme && r >= ch.courante.fin;
    e.duree = ch.courante.duree;
    e.chemin = ch.courante.chemin;
    e.enchaine = ch.enchaine;
  }
  if (avance) signaler_evenement(c);
  {
    std::lock_guard v(c.verrou_erreur);
    e.erreur = c.erreur;
  }
  {
    std::lock_guard v(c.verrou_sortie);
    e.sortie = c.sortie;
    e.repli = c.repli;
  }
  // The engine thread clears c.lecture a little after the last sample is heard; masking it with
  // fini keeps a snapshot from showing both at once.
  e.lecture = c.lecture.load() && !e.fini;
  if (candidat) {
    e.prochain = std::move(candidat);
  } else {
    std::lock_guard v(c.verrou_prochain);
    e.prochain = c.prochain;
  }
  {
    std::lock_guard v(c.verrou_evenement);
    e.evenement = c.evenement;
  }
  {
    std::lock_guard v(c.verrou_modes);
    e.mode = c.mode_ouvert == 1 ? "exclusif" : c.mode_ouvert == 2 ? "asio" : "partage";
    e.mode_erreur = c.mode_erreur;
  }
  // State 1 gives the applied gain, state 0 reports a measurement still awaited, and another state
  // sets neither. With normalisation off, both fields keep their defaults.
  if (c.normalisation.actif.load()) {
    const std::uint8_t etat = c.normalisation.etat_applique.load(std::memory_order_relaxed);
    if (etat == 1) e.normalisation = c.normalisation.gain_applique.load(std::memory_order_relaxed);
    e.norm_attente = etat == 0;
  }
  return e;
}

// Returns at once when the event number already differs from vu, and otherwise at the deadline
// with an ordinary snapshot; the caller compares evenement to tell which.
EtatMoteur moteur_attendre(MoteurCommun& c, std::uint64_t vu, std::uint32_t ms) {
  ms = std::clamp<std::uint32_t>(ms, 1, 60000);
  const auto echeance = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  {
    // The scope must end before moteur_etat, which locks this same mutex again.
    std::unique_lock v(c.verrou_evenement);
    c.condition_evenement.wait_until(v, echeance, [&] { return c.evenement != vu; });
  }
  return moteur_etat(c);
}

Resultat<std::vector<std::uint8_t>> moteur_cretes(const std::string& chemin, std::uint32_t n) {
  n = std::clamp<std::uint32_t>(n, 1, 65536);
  auto piste = ouvrir_piste(chemin);
  if (!piste.ok()) return std::move(piste).prendre_erreur();
  PisteAudio& p = **piste;
  struct Seau {
    // An inverted range (min 1, max -1) marks an empty bucket, and merging one changes nothing.
    float min1 = 1, max1 = -1, min2 = 1, max2 = -1;
    void prendre(float a, float b) {
      if (!std::isnan(a)) {
        min1 = std::min(min1, a);
        max1 = std::max(max1, a);
      }
      if (!std::isnan(b)) {
        min2 = std::min(min2, b);
        max2 = std::max(max2, b);
      }
    }
    void fondre(const Seau& o) {
      min1 = std::min(min1, o.min1);
      max1 = std::max(max1, o.max1);
      min2 = std::min(min2, o.min2);
      max2 = std::max(max2, o.max2);
    }
  };
  std::vector<Seau> seaux(n);
  std::vector<Seau> blocs;
  Seau courant;
  std::uint32_t dans_courant = 0;
  const std::uint64_t total = p.images_declarees();
  const bool direct = total > 0;
  std::uint64_t z = 0;
  std::uint32_t canaux = p.canaux();
  std::uint32_t canaux_vus = 0;
  BlocAudio b;
  for (;;) {
    auto r = p.decoder(b);
    // A decoding error ends the loop like the end of the file: the peaks cover what was decoded
    // before it.
    if (!r.ok() || *r == PisteAudio::Lu::Fin) break;
    canaux_vus = std::max(canaux_vus, b.canaux);
    const std::vector<float>& c1 = b.plans[0];
    // Mono serves as both channels; channels past the second are ignored.
    const std::vector<float>& c2 = b.plans.size() > 1 ? b.plans[1] : b.plans[0];
    for (std::size_t i = 0; i < c1.size(); ++i, ++z) {
      if (direct) {
        // The 128-bit product cannot overflow. With total 1000 and n 4, frame 249 falls in bucket
        // 0 and frame 250 in bucket 1; frames past the declared total go to the last bucket.
        const auto k = static_cast<std::uint64_t>(static_cast<unsigned __int128>(z) * n / total);
        seaux[std::min<std::uint64_t>(k, n - 1)].prendre(c1[i], c2[i]);
      }
      // Blocks of 64 frames are kept even with a declared length, since only the end of decoding
      // shows whether it held.
      courant.prendre(c1[i], c2[i]);
      if (++dans_courant == 64) {
        blocs.push_back(courant);
        courant = Seau{};
        dans_courant = 0;
      }
    }
  }
  if (dans_courant > 0) blocs.push_back(courant);
  if (canaux == 0) canaux = canaux_vus;
  const double ecart = direct ? std::fabs(static_cast<double>(total) - static_cast<double>(z)) : 0;
  // Declared 100,000 frames but decoded 98,500: the gap of 1,500 exceeds 1,000, so the buckets are
  // rebuilt from the blocks. Requiring z > 0 guarantees a block, without which nb - 1 would wrap.
  if (z > 0 && (!direct || ecart > 0.01 * static_cast<double>(total))) {
    const std::uint64_t nb = blocs.size();
    for (std::uint64_t k = 0; k < n; ++k) {
      Seau s;
      const std::uint64_t debut = std::min(k * nb / n, nb - 1);
      // At least one block per bucket: with 3 blocks and n 8, bucket 1 gets block 0 again.
      const std::uint64_t fin = std::min(std::max((k + 1) * nb / n, debut + 1), nb);
      for (std::uint64_t j = debut; j < fin; ++j) s.fondre(blocs[j]);
      seaux[k] = s;
    }
  }
  // Fewer frames than buckets leaves holes, filled from the left: 2 frames over 4 buckets land in
  // 0 and 2, then 1 copies 0 and 3 copies 2.
  for (std::uint32_t k = 1; k < n; ++k) {
    if (seaux[k].min1 > seaux[k].max1) seaux[k] = seaux[k - 1];
  }
  // Layout in native byte order: duration (8 bytes), channels (4), n (4), then four runs of n
  // floats: min and max of the first channel, then of the second.
  std::vector<std::uint8_t> o(16 + 16 * static_cast<std::size_t>(n));
  const double duree = static_cast<double>(z) / std::max<std::uint32_t>(p.freq(), 1);
  std::memcpy(o.data(), &duree, 8);
  std::memcpy(o.data() + 8, &canaux, 4);
  std::memcpy(o.data() + 12, &n, 4);
  float* f = reinterpret_cast<float*>(o.data() + 16);
  for (std::uint32_t k = 0; k < n; ++k) {
    f[k] = seaux[k].min1;
    f[n + k] = seaux[k].max1;
    f[2 * n + k] = seaux[k].min2;
    f[3 * n + k] = seaux[k].max2;
  }
  return o;
}

}  // namespace ulma
