/*
 * Records sound into a 32-bit float WAV file, one recording at a time, held in g_slot. Engine
 * sound comes through a ring that the thread fil_ecriture empties about every 40 ms; page sound
 * comes as raw samples in calls to commande_page; both end in ajouter. A recording that meets a
 * limit or an error writes no more but keeps the slot until arreter takes it, joins the thread and
 * finishes the file. Where both locks are held, g_verrou_slot is taken before the recording's own.
 */
#include "extraction/enregistrement.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "extraction/arguments_extraction.h"
#include "extraction/extraction.h"
#include "extraction/travail.h"
#include "extraction/wav.h"
#include "moteur/prise_enregistrement.h"
#include "plateforme/fils.h"

namespace ulma {

namespace {

namespace fs = std::filesystem;

// The running recording, shared with its writer thread; every field under `verrou`.
struct Enregistreur {
  std::mutex verrou;
  std::string dossier;
  bool hors_choix = false;
  std::string nom;
  bool page = false;
  // Null until the file is made, which for the engine is when the first samples arrive, and null
  // again once arreter has taken it.
  std::unique_ptr<EcrivainWav> ecrivain;
  std::optional<std::string> chemin;
  // Why recording ended early with a usable file; `erreur` is for a failure to create or write it.
  // Either one stops further writing.
  std::optional<std::string> raison;
  std::optional<std::string> erreur;
  // Frames written, not samples: one stereo frame is two floats.
  std::uint64_t trames = 0;
  std::uint32_t freq = 0;
  std::uint16_t canaux = 0;
  bool fil_fini = false;
};

struct EnCours {
  std::shared_ptr<Enregistreur> e;
  // Set by arreter and read by the writer thread; atomic because it is used outside `verrou`.
  std::shared_ptr<std::atomic<bool>> arret;
  std::thread fil;  // engine source only
};

std::mutex g_verrou_slot;       // taken before any recording's lock
std::optional<EnCours> g_slot;  // under g_verrou_slot

constexpr const char* kAucun = "Aucun enregistrement en cours.";

// Under e.verrou.
Resultat<void> creer_wav(Enregistreur& e, std::uint32_t freq, std::uint16_t canaux) {
  auto f = creer_unique(e.dossier, e.nom, ".wav");
  if (!f.ok()) return std::move(f).prendre_erreur();
  auto w = wav_ouvrir_fd(f->fd, f->chemin, freq, canaux, FormatEchantillon::Flottant32);
  if (!w.ok()) return std::move(w).prendre_erreur();
  // The writer, path and format are set only after both steps have succeeded, so a set `chemin`
  // means the file was opened for writing.
  e.ecrivain = std::move(*w);
  e.chemin = f->chemin;
  e.freq = freq;
  e.canaux = canaux;
  return {};
}

// Under e.verrou. The data stays below 4 GiB − 1 MiB.
void ajouter(Enregistreur& e, std::span<const float> x) {
  if (!e.ecrivain) return;
  const std::uint64_t c = std::max<std::uint16_t>(e.canaux, 1);
  const std::uint64_t f = x.size() / c;
  // Each sample takes 4 bytes. In stereo the limit is 4293918719 / 8 = 536739839 frames, a little
  // over three hours at 48000 Hz.
  const std::uint64_t limite = 0xFFEFFFFFull / (c * 4);
  // Only what still fits is written, in whole frames: 5 floats in stereo count as 2 frames and the
  // last float is dropped. At or past the limit k is 0, which avoids an unsigned wrap.
  const std::uint64_t k = std::min(f, limite > e.trames ? limite - e.trames : 0);
  if (k > 0) {
    if (auto r = e.ecrivain->ecrire(x.first(static_cast<std::size_t>(k * c))); !r.ok()) {
      e.erreur = r.erreur().message;
      return;
    }
    e.trames += k;
    // The header follows what is written: the file stays valid however the process ends.
    if (auto r = e.ecrivain->valider(); !r.ok()) e.erreur = r.erreur().message;
  }
  // A block that fits exactly sets no reason; the next one does, with k = 0.
  if (k < f) e.raison = "4 Go atteints, la taille maximale d'un fichier WAV : enregistrement arrêté.";
}

void fil_ecriture(std::shared_ptr<Enregistreur> e, std::shared_ptr<std::atomic<bool>> arret) {
  nommer_fil_courant("ulma-enregistrement");
  AnneauEnregistrement& a = anneau_enregistrement();
  std::vector<float> v;
  v.reserve(65536);
  while (true) {
    // Read before the ring is emptied: when a stop is seen, the tap is cut first and this same
    // turn still writes what the ring holds before leaving the loop.
    const bool arrete = arret->load(std::memory_order_acquire);
    if (arrete) {
      couper_prise(a);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    const std::uint64_t fin = a.ecriture.load(std::memory_order_acquire);
    v.clear();
    // The two positions are running counts compared directly; only the index into the array is
    // reduced modulo the capacity.
    for (std::uint64_t p = a.lecture.load(std::memory_order_relaxed); p < fin; ++p)
      v.push_back(a.echantillons[p % AnneauEnregistrement::kCapacite]);
    // Published after the copy, so the slots are not given back while they are still being read.
    a.lecture.store(fin, std::memory_order_release);
    // The disk work below is done under this lock, so a state request may wait for it.
    std::unique_lock l(e->verrou);
    if (!v.empty() && !e->raison && !e->erreur) {
      if (!e->ecrivain) {
        // The rate and channel count share one number, rate * 256 + channels: 12288002 gives 48000
        // Hz and 2 channels. They are read only once samples have come, hence the late creation of
        // the file.
        const std::uint64_t cle = a.cle_format.load(std::memory_order_relaxed);
        if (auto r = creer_wav(*e, static_cast<std::uint32_t>(cle / 256), static_cast<std::uint16_t>(cle % 256)); !r.ok())
          e->erreur = r.erreur().message;
      }
      // After a failed creation there is no writer, and ajouter returns at once.
      ajouter(*e, v);
    }
    // Looked at after the samples of this turn have been written, so those are kept.
    if (a.format_change.load(std::memory_order_acquire) && !e->raison)
      e->raison = "La sortie audio a changé de fréquence : enregistrement arrêté là.";
    if (e->raison || e->erreur || arrete) break;
  }
  // Also needed when the loop ended by itself on a reason or an error, since the tap is then still
  // on.
  couper_prise(a);
  std::lock_guard l(e->verrou);
  e->fil_fini = true;
}

void ecrire_etat(SortieJson& s, const EnCours* en) {
  // An empty recording stands in when the slot is free, so the idle state has the same keys with
  // zero values.
  Enregistreur vide;
  Enregistreur& e = en ? *en->e : vide;
  std::unique_lock l(e.verrou);
  // Meaningful for the engine only, as the page's samples don't pass through the ring. The rate is
  // tested because it is 0 until the file exists.
  const double perdus = en && !e.page && e.freq > 0
                            ? static_cast<double>(anneau_enregistrement().perdus.load()) / e.freq : 0.0;
  s.debut_objet();
  s.cle("actif"), s.drapeau(en != nullptr);
  s.cle("page"), s.drapeau(e.page);
  // True while an engine recording has had no sound yet.
  s.cle("attente"), s.drapeau(en != nullptr && !e.ecrivain && !e.chemin);
  s.cle("duree"), s.nombre(e.freq > 0 ? static_cast<double>(e.trames) / e.freq : 0.0);
  s.cle("freq"), s.entier(e.freq);
  s.cle("canaux"), s.entier(e.canaux);
  s.cle("perdus"), s.nombre(perdus);
  // A finished recording is still "actif": the slot is freed only by arreter, which the caller
  // must still request.
  s.cle("fini"), s.drapeau(en != nullptr && (e.fil_fini || e.raison || e.erreur));
  s.cle("raison");
  if (e.raison || e.erreur) s.texte(e.raison ? *e.raison : *e.erreur); else s.nul();
  s.cle("chemin"), s.texte(e.chemin.value_or(""));
  s.cle("dossier"), s.texte(e.dossier);
  s.cle("hors_choix"), s.drapeau(e.hors_choix);
  s.fin_objet();
}

// Under g_verrou_slot.
Reponse etat_du_slot() {
  SortieJson s;
  ecrire_etat(s, g_slot ? &*g_slot : nullptr);
  return Reponse::json(s.prendre());
}

// The page states its format, so its file is made at once and a failure is answered here. The
// engine's format is not known yet; its file waits for the first samples, and a failure then shows
// in the state.
Reponse demarrer(const std::string& nom, const std::optional<FormatPage>& page, const std::optional<std::string>& vers) {
  auto d = dossier_enregistrements_choisi(vers);
  if (!d.ok()) return Reponse::echec(d.erreur().message);
  std::lock_guard l(g_verrou_slot);
  // Tested under the lock that is held until the slot is filled, so two starts at once can't both
  // succeed.
  if (g_slot) return Reponse::echec("Un enregistrement est déjà en cours.");
  auto e = std::make_shared<Enregistreur>();
  e->dossier = d->chemin;
  e->hors_choix = d->hors_choix;
  e->nom = nom_enregistrement(nom);
  e->page = page.has_value();
  auto arret = std::make_shared<std::atomic<bool>>(false);
  if (page) {
    if (page->freq < 8000 || page->freq > 384000 || (page->canaux != 1 && page->canaux != 2))
      return Reponse::echec("Format du son de la page inattendu.");
    {
      // Nobody else knows this recording yet; the lock keeps to the rule creer_wav states.
      std::lock_guard le(e->verrou);
      if (auto r = creer_wav(*e, page->freq, page->canaux); !r.ok()) return Reponse::echec(r.erreur().message);
    }
    g_slot = EnCours{e, arret, {}};
    return etat_du_slot();
  }
  AnneauEnregistrement& a = anneau_enregistrement();
  // The tap is cut before the ring is reset and switched on last. Moving the read position up to
  // the write position discards what an earlier recording left, and the cleared marks keep its
  // format change or losses out of this one.
  couper_prise(a);
  a.lecture.store(a.ecriture.load());
  a.cle_format.store(0);
  a.format_change.store(false);
  a.perdus.store(0);
  a.en_service.store(true, std::memory_order_release);
  try {
    std::thread fil(fil_ecriture, e, arret);
    g_slot = EnCours{e, arret, std::move(fil)};
  } catch (const std::system_error& x) {
    // The slot has not been filled, so a later start is possible; without the cut the tap would go
    // on with no reader.
    couper_prise(a);
    return Reponse::echec(std::string("Fil d'écriture impossible : ") + x.what());
  }
  return etat_du_slot();
}

}  // namespace

// Makes a file name without extension from the user's text: "Mix: live?" becomes "Mix- live-", and
// a name of only dots or spaces becomes "Enregistrement".
std::string nom_enregistrement(const std::string& nom) {
  std::string r;
  for (std::size_t i = 0; i < nom.size();) {
    const auto c = static_cast<unsigned char>(nom[i]);
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < nom.size() && static_cast<unsigned char>(nom[i + 1]) <= 0x9F) {
      r += '-', i += 2;
      continue;
    }
    // Control characters are tested before strchr, which would also match a NUL against the end of
    // its list. Other bytes pass unchanged, so accented letters survive.
    r += (c < 32 || c == 127 || std::strchr("\\/:*?\"<>|", c) != nullptr) ? '-' : static_cast<char>(c);
    ++i;
  }
  while (!r.empty() && (r.back() == '.' || r.back() == ' ')) r.pop_back();
  // 120 characters, counted as code points.
  std::size_t n = 0, i = 0;
  // Each turn passes one byte and the continuation bytes after it, so valid UTF-8 is not cut
  // inside a character: 130 "é" of two bytes each leave i at 240.
  for (; i < r.size() && n < 120; ++n) {
    ++i;
    while (i < r.size() && (static_cast<unsigned char>(r[i]) & 0xC0) == 0x80) ++i;
  }
  r.resize(i);
  return r.empty() ? "Enregistrement" : r;
}

namespace {

// The result of a stop, copied out under the recording's lock so that the answer can be written
// after it is released.
struct Fini {
  std::string chemin;
  double duree = 0;
  std::uint64_t octets = 0;
  std::uint32_t freq = 0;
  std::uint16_t canaux = 0;
  double perdus = 0;
  std::optional<std::string> raison;
  std::string dossier;
  bool hors_choix = false;
};

Resultat<Fini> arreter() {
  std::optional<EnCours> en;
  {
    std::lock_guard l(g_verrou_slot);
    if (!g_slot) return erreur(kAucun);
    // The slot is emptied before the join: a second stop finds nothing, and state requests don't
    // wait for the writer thread.
    en = std::move(g_slot);
    g_slot.reset();
  }
  en->arret->store(true, std::memory_order_release);
  // Joined before `verrou` is taken, because the thread needs that lock to finish. A page
  // recording has no thread to join.
  if (en->fil.joinable()) en->fil.join();
  AnneauEnregistrement& a = anneau_enregistrement();
  if (!en->e->page) couper_prise(a);
  Enregistreur& e = *en->e;
  std::lock_guard l(e.verrou);
  Fini f;
  f.perdus = !e.page && e.freq > 0 ? static_cast<double>(a.perdus.load()) / e.freq : 0.0;
  // Sound came but the file could not be made: that is what the user needs to hear.
  if (!e.ecrivain && e.erreur) return erreur(*e.erreur);
  if (!e.ecrivain)
    return erreur("Rien n'est sorti d'Ulma pendant l'enregistrement : lancez la lecture, puis enregistrez.");
  // The file is finished even after a write error; that error is answered further down, and the
  // file is left in place.
  auto t = wav_terminer(std::move(e.ecrivain));
  if (!t.ok()) {
    // A file that not even the header reached (a disk full from the start) holds nothing.
    std::error_code ec;
    if (e.chemin && fs::file_size(*e.chemin, ec) < 58 && !ec) fs::remove(*e.chemin, ec);
    return std::move(t).prendre_erreur();
  }
  if (e.erreur) return erreur(*e.erreur);
  f.chemin = *e.chemin;
  f.duree = e.freq > 0 ? static_cast<double>(t->trames) / e.freq : 0.0;
  f.octets = t->octets;
  f.freq = e.freq;
  f.canaux = e.canaux;
  f.raison = e.raison;
  f.dossier = e.dossier;
  f.hors_choix = e.hors_choix;
  return f;
}

void ecrire_json(SortieJson& s, const Fini& f) {
  const fs::path p(f.chemin);
  s.debut_objet();
  s.cle("chemin"), s.texte(f.chemin);
  s.cle("nom"), s.texte(p.filename().string());
  s.cle("dossier"), s.texte(p.parent_path().string());
  s.cle("duree"), s.nombre(f.duree);
  s.cle("octets"), s.entier(f.octets);
  s.cle("freq"), s.entier(f.freq);
  s.cle("canaux"), s.entier(f.canaux);
  s.cle("perdus"), s.nombre(f.perdus);
  s.cle("raison");
  if (f.raison) s.texte(*f.raison); else s.nul();
  s.cle("hors_choix"), s.drapeau(f.hors_choix);
  s.fin_objet();
}

Reponse commande_demarrer(Appel& appel) {
  const auto& a = appel.args();
  return avec(a.texte("nom"), a.option("page", lecture_json::format_page), a.texte_option("vers"), demarrer);
}

Reponse commande_etat(Appel&) {
  std::lock_guard l(g_verrou_slot);
  return etat_du_slot();
}

Reponse commande_page(Appel& appel) {
  const auto* octets = std::get_if<Octets>(&appel.args().corps());
  if (octets == nullptr) return Reponse::echec("Échantillons attendus en octets bruts.");
  std::vector<float> x(octets->size() / 4);
  // Copied because the bytes may not be aligned for floats; up to three bytes after the last whole
  // sample are ignored.
  if (!x.empty()) std::memcpy(x.data(), octets->data(), x.size() * 4);  // little-endian host
  // Held during the write, so arreter can't take the recording away in the middle of a block.
  std::lock_guard l(g_verrou_slot);
  if (!g_slot) return Reponse::echec(kAucun);
  if (!g_slot->e->page) return Reponse::echec("L'enregistrement en cours vient du moteur.");
  Enregistreur& e = *g_slot->e;
  std::lock_guard le(e.verrou);
  // After a limit or an error the samples are dropped and the answer is still a success; the page
  // learns of the end from "fini" in the state.
  if (!e.raison && !e.erreur) ajouter(e, x);
  return Reponse::nul();
}

Reponse commande_arreter(Appel&) { return repondre(arreter()); }

Reponse commande_enregistrement_dossier(Appel& appel) {
  return avec(appel.args().texte_option("vers"), [](const std::optional<std::string>& vers) -> Reponse {
    auto d = dossier_enregistrements_choisi(vers);
    if (!d.ok()) return Reponse::echec(d.erreur().message);
    return repondre_json(d->chemin);
  });
}

constexpr LigneCommande kLignesEnregistrement[] = {
    {"enregistrement_demarrer", Mode::Immediat, commande_demarrer},
    {"enregistrement_etat", Mode::Immediat, commande_etat},
    {"enregistrement_dossier", Mode::Immediat, commande_enregistrement_dossier},
    {"enregistrement_page", Mode::Tache, commande_page},
    {"enregistrement_arreter", Mode::Bloquant, commande_arreter},
};
static_assert(lignes_conformes(kLignesEnregistrement), "the recording rows name commands of the table with their modes");

}  // namespace

// With no recording running, the error from arreter is simply discarded. Exceptions stop here so
// that main can go on to its exit.
void enregistrement_finir_en_cours() noexcept {
  try {
    (void)arreter();
  } catch (...) {
  }
}

std::span<const LigneCommande> commandes_enregistrement() { return kLignesEnregistrement; }

}  // namespace ulma
