/*
 * Recognises tracker modules, loads them with libopenmpt and renders them to 16-bit stereo in the
 * background. `module_genre` decides the kind from the file's first bytes, and `charger` reads the
 * file and builds the player, for both `module_ouvrir` and `module_infos`. Opening then asks the
 * list of renders for the one keyed by the file's bytes and returns a source reading from it. The
 * player passes to the thread that runs `module_rendre`, which fills the render block by block up
 * to a total fixed beforehand from the song's duration.
 */
#include "formats/modules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <libopenmpt/libopenmpt.hpp>
#include <new>
#include <system_error>
#include <vector>

#include "formats/est_audio.h"
#include "formats/mtm.h"
#include "plateforme/fils.h"

namespace ulma {

namespace {

std::string minuscules(std::string_view s) {
  std::string r(s);
  // Through unsigned char, because `tolower` is undefined for negative values, which bytes above
  // 0x7F may be.
  for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

bool est_chiffre(char c) { return c >= '0' && c <= '9'; }

// Stops at `max` bytes without an error, so a longer file comes back cut. A short read at the end
// of the file is kept, and the next one, of 0 bytes, ends the loop.
Resultat<std::vector<std::uint8_t>> lire_fichier(const std::string& chemin, std::size_t max) {
  std::ifstream f(chemin, std::ios::binary);
  if (!f) return erreur(std::string("Impossible d'ouvrir le module : ") + std::strerror(errno));
  std::vector<std::uint8_t> o;
  std::uint8_t t[65536];
  while (o.size() < max) {
    f.read(reinterpret_cast<char*>(t), static_cast<std::streamsize>(std::min(sizeof t, max - o.size())));
    const auto n = static_cast<std::size_t>(f.gcount());
    o.insert(o.end(), t, t + n);
    if (n == 0) break;
  }
  if (f.bad()) return erreur("Lecture du module interrompue");
  return o;
}

std::string nom_nettoye(std::string s) {
  auto blanc = [](unsigned char c) { return c == 0 || std::isspace(c); };
  while (!s.empty() && blanc(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && blanc(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

struct Charge {
  std::unique_ptr<openmpt::module> module;
  // For an MTM too these are the original bytes, not the converted XM.
  std::vector<std::uint8_t> octets;  // the file as read (the render key is over them)
  double duree = 0;
};

Resultat<Charge> charger(const std::string& chemin, GenreModule g) {
  auto lu = lire_fichier(chemin, kOctetsMaxChanson);
  if (!lu.ok()) return std::move(lu).prendre_erreur();
  Charge c;
  c.octets = std::move(*lu);
  std::vector<std::uint8_t> image;
  const std::vector<std::uint8_t>* a_charger = &c.octets;
  // The engine is given an XM image in place of an MTM. The image may die with this function,
  // since libopenmpt does not need the data once the module is built.
  if (g == GenreModule::Mtm) {
    auto xm = mtm_vers_xm(c.octets);
    if (!xm.ok()) return std::move(xm).prendre_erreur();
    image = std::move(*xm);
    a_charger = &image;
  }
  try {
    c.module = std::make_unique<openmpt::module>(*a_charger);
  } catch (const std::exception& e) {
    return erreur("Module " + std::string(nom_genre(g)) +
                  " abîmé : " + e.what());
  }
  c.duree = c.module->get_duration_seconds();
  // Also keeps infinities and NaN away from the rounding in `images_de`.
  if (!std::isfinite(c.duree) || c.duree <= 0) return erreur("Module vide : aucune ligne à jouer");
  return c;
}

// 2.5 s make 120,000 frames; the 30-minute cap makes 86,400,000 at most.
std::uint64_t images_de(double duree) {
  return static_cast<std::uint64_t>(std::llround(std::min(duree, kDureeMaxModule) * kFrequenceModule));
}

// The body of "ulma-module": renders until the total, or until nobody but the list of
// renders holds the render.
void module_rendre(std::shared_ptr<openmpt::module> m, std::shared_ptr<RenduPartage<std::int16_t>> r) {
  // The engine mixes in floats; its own 16-bit output adds dither, which costs about as
  // much as the mixing: the floats are rounded here instead.
  std::vector<float> mixe;
  std::vector<std::int16_t> bloc;
  try {
    mixe.resize(kBlocRendu * 2);
    bloc.resize(kBlocRendu * 2);
  } catch (const std::bad_alloc&) {
    // Taken off the list before it is ended, since this thread will never fill it.
    rendus_modules().retirer(r);
    r->terminer(true);
    return;
  }
  bool fin_chanson = false;
  while (r->rendues() < r->total() && !rendus_modules().retirer_si_abandonne(r)) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlocRendu, r->total() - r->rendues()));
    std::size_t fait = 0;
    if (!fin_chanson) {
      try {
        fait = m->read_interleaved_stereo(static_cast<std::int32_t>(kFrequenceModule), n, mixe.data());
      } catch (const std::bad_alloc&) {
        rendus_modules().retirer(r);
        r->terminer(true);
        return;
      } catch (const std::exception&) {
        // An engine error in mid-song counts as its end: what was rendered stays, and silence
        // follows.
        fait = 0;
      }
      // Fewer frames than asked for means the song is over; the engine is not called again, and
      // the remaining blocks are silent up to the total.
      if (fait < n) fin_chanson = true;
    }
    // Rounded to the nearest, ties to even, as nearbyint in the default rounding mode:
    // adding and taking away 1.5 × 2^23 leaves the float an integer (exact below 2^22),
    // in a loop the compiler vectorises where a call per sample cost a tenth of the render.
    constexpr float kArrondi = 12582912.0f;
    for (std::size_t i = 0; i < fait * 2; ++i) {
      // 0.5 becomes 16384; 1.0 would be 32768, one too many for 16 bits, and is held at 32767.
      const float v = std::clamp(mixe[i] * 32768.0f, -32768.0f, 32767.0f);
      bloc[i] = static_cast<std::int16_t>((v + kArrondi) - kArrondi);
    }
    // `bloc` is reused from one turn to the next: without this, the samples of the previous block
    // would sound again after the end.
    std::fill(bloc.begin() + static_cast<std::ptrdiff_t>(fait * 2), bloc.begin() + static_cast<std::ptrdiff_t>(n * 2), 0);
    if (!r->ajouter(bloc.data(), n)) {
      rendus_modules().retirer(r);
      break;
    }
  }
  r->terminer();
}

class SourceModule : public SourceRendu<std::int16_t> {
 public:
  using SourceRendu::SourceRendu;
};

}  // namespace

// Indexed by the enum's value, so the table must keep the order of `GenreModule`; the same goes
// for `codec_genre`.
std::string_view nom_genre(GenreModule g) {
  static constexpr std::string_view k[] = {"MOD", "XM", "S3M", "IT", "MTM"};
  return k[static_cast<int>(g)];
}

std::string_view codec_genre(GenreModule g) {
  static constexpr std::string_view k[] = {"ProTracker", "FastTracker 2", "Scream Tracker 3",
                                           "Impulse Tracker", "MultiTracker"};
  return k[static_cast<int>(g)];
}

ListeRendus<std::int16_t>& rendus_modules() {
  static auto* l = new ListeRendus<std::int16_t>;  // never destroyed: render threads may outlive exit
  return *l;
}

// Tries the signatures at their fixed offsets first, then the tagless MOD layout, and lets the
// extension settle the doubtful kinds. The 1084 bytes read reach just past the MOD tag, 4 bytes at
// 1080.
std::optional<GenreModule> module_genre(const std::string& chemin) {
  const std::string ext = minuscules(extension(chemin));
  std::ifstream f(chemin, std::ios::binary);
  if (!f) return std::nullopt;
  char t[1084] = {};
  f.read(t, sizeof t);
  const auto n = static_cast<std::size_t>(f.gcount());
  if (f.bad()) return std::nullopt;
  std::optional<GenreModule> g;
  // Checks the length first, so a file too short for a signature does not match it.
  auto egal = [&](std::size_t o, std::string_view s) { return n >= o + s.size() && std::memcmp(t + o, s.data(), s.size()) == 0; };
  if (n >= 17 && egal(0, "Extended Module: ")) {
    g = GenreModule::Xm;
  } else if (egal(0, "IMPM")) {
    g = GenreModule::It;
  } else if (n >= 4 && egal(0, "MTM") && static_cast<unsigned char>(t[3]) == 0x10) {
    g = GenreModule::Mtm;
  } else if (n >= 48 && egal(44, "SCRM") && t[29] == 16) {
    g = GenreModule::S3m;
  } else if (n >= 1084) {
    const std::string_view tag(t + 1080, 4);
    static constexpr std::string_view kTags[] = {"M.K.", "M!K!", "M&K!", "N.T.", "NSMS",
                                                 "FLT4", "FLT8", "FEST", "EXO4", "EXO8",
                                                 "CD81", "OCTA", "OKTA", "LARD", "PATT"};
    bool mod = std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
    // Tags that carry a channel count: "6CHN" here, "16CH" or "16CN" next, then "TDZ3".
    mod = mod || (est_chiffre(tag[0]) && tag.substr(1) == "CHN");
    mod = mod || (est_chiffre(tag[0]) && est_chiffre(tag[1]) && (tag.substr(2) == "CH" || tag.substr(2) == "CN"));
    mod = mod || (tag.substr(0, 3) == "TDZ" && est_chiffre(tag[3]));
    if (mod) g = GenreModule::Mod;
  }
  // Old MODs with 15 samples have no tag, so the extension is required and the layout must be
  // plausible: a 20-byte title, then 15 records of 30 bytes, each with a 22-byte name and a volume
  // of at most 64 at its byte 25. The song length follows at 20 + 15 × 30 = 470; with one more
  // byte and the 128-byte order table, that makes 600.
  if (!g && ext == "mod" && n >= 600) {
    auto imprimable = [&](std::size_t o, std::size_t l) {
      for (std::size_t i = o; i < o + l; ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c != 0 && (c < 32 || c > 126)) return false;
      }
      return true;
    };
    bool ok = imprimable(0, 20);
    for (int s = 0; ok && s < 15; ++s) {
      const std::size_t o = 20 + static_cast<std::size_t>(s) * 30;
      ok = imprimable(o, 22) && static_cast<unsigned char>(t[o + 25]) <= 64;
    }
    const auto longueur = static_cast<unsigned char>(t[470]);
    if (ok && longueur >= 1 && longueur <= 128) g = GenreModule::Mod;
  }
  if (!g) return std::nullopt;
  const bool ext_module = ext == "xm" || ext == "it" || ext == "mod" || ext == "s3m" || ext == "mtm";
  // The MOD and S3M marks lie inside the file, at 1080 and 44, where other data may hold the same
  // bytes; the XM, IT and MTM ones open the file and suffice by themselves.
  if (!ext_module && (*g == GenreModule::Mod || *g == GenreModule::S3m)) return std::nullopt;
  return g;
}

Resultat<ModuleOuvert> module_ouvrir(const std::string& chemin, GenreModule g) {
  auto c = charger(chemin, g);
  if (!c.ok()) return std::move(c).prendre_erreur();
  ModuleOuvert o;
  o.images = images_de(c->duree);
  if (auto t = nom_nettoye(c->module->get_metadata("title")); !t.empty()) o.titre = std::move(t);
  const std::string_view octets(reinterpret_cast<const char*>(c->octets.data()), c->octets.size());
  // Made from the content and its length, not the path: copies of one file under different names
  // share a key.
  const std::uint64_t cle = hachage_rendu({longueur_le(c->octets.size()), octets});
  std::shared_ptr<openmpt::module> joueur(std::move(c->module));
  auto r = rendus_modules().partager(
      cle, o.images, kRendusGardesParGenre, "Module trop long pour la mémoire disponible",
      [&](const std::shared_ptr<RenduPartage<std::int16_t>>& nouveau) -> Resultat<void> {
        // The render keeps this callback, so a strong pointer to itself in it would keep it alive
        // forever.
        std::weak_ptr<RenduPartage<std::int16_t>> faible = nouveau;
        // Opening starts no thread: it is launched when the callback runs, and the player waits in
        // the capture until then.
        nouveau->poser_demarrage([joueur, faible] {
          auto rendu = faible.lock();
          if (!rendu) return;
          try {
            lancer_fil_nomme("ulma-module", [joueur, rendu]() mutable { module_rendre(std::move(joueur), std::move(rendu)); })
                .detach();
          } catch (const std::system_error&) {
            // The callback has no way to return an error, so the render is ended as it stands.
            rendu->terminer();
          }
        });
        return {};
      });
  if (!r.ok()) return std::move(r).prendre_erreur();
  o.images = (*r)->total();
  // The inverse of the scaling in `module_rendre`: a sample of 16384 is read as 0.5.
  o.source = std::make_unique<SourceModule>(std::move(*r), 1.0f / 32768.0f);
  return o;
}

// Loads the whole module to learn its duration but renders nothing; a load error gives no facts
// rather than a message.
std::optional<InfoModule> module_infos(const std::string& chemin) {
  auto g = module_genre(chemin);
  if (!g) return std::nullopt;
  auto c = charger(chemin, *g);
  if (!c.ok()) return std::nullopt;
  InfoModule i{*g};
  i.images = images_de(c->duree);
  // From the capped frame count, so a 40-minute song is given as 1800 s, the length that is really
  // played.
  i.duree = static_cast<double>(i.images) / kFrequenceModule;
  if (auto t = nom_nettoye(c->module->get_metadata("title")); !t.empty()) i.titre = std::move(t);
  i.pistes = static_cast<std::uint16_t>(std::min<std::int32_t>(c->module->get_num_channels(), 65535));
  return i;
}

}  // namespace ulma
