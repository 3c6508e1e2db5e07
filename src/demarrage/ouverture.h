// Open requests: files and folders named on the command line of the launch, or handed
// over by a later launch to the running instance, reduced to one `Ouverture`.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commun/json_sortie.h"

namespace ulma {

struct Ouverture {
  std::vector<std::string> fichiers;  // existing audio files, in argument order, no duplicates
  std::optional<std::string> dossier;  // the first file's folder, else the first folder argument
};

void ecrire_json(SortieJson& s, const Ouverture& o);

// Existing audio files and existing folders, each without duplicates.
struct Lot {
  std::vector<std::string> fichiers;
  std::vector<std::string> dossiers;
};

// The path of a "file:///" (or "FILE:///") URL, percent-decoded, its leading "/" kept.
// Nothing when the text is not such a URL, or when it decodes to a NUL byte.
std::optional<std::string> url_fichier_vers_chemin(std::string_view texte);

// Two paths name the same place when their components are equal ("a/./b" = "a//b" = "a/b").
bool memes_chemins(std::string_view a, std::string_view b);

// The argument rules (trim, outer quotes, options, file URLs, relative paths, the disk).
Lot chemins_depuis_arguments(const std::vector<std::string>& arguments, const std::string& dossier_travail);
std::optional<Ouverture> ouverture_depuis_chemins(const Lot& lot);
std::optional<Ouverture> ouverture_depuis_lancement(const std::vector<std::string>& arguments,
                                                    const std::string& dossier_travail);

// "ouvrir:" followed by the compact JSON of the request.
std::string message_ouvrir(const Ouverture& o);

// The launch request, kept until the page takes it once.
void stocker_ouverture_lancement(std::optional<Ouverture> o);
std::optional<Ouverture> prendre_ouverture_demandee();

// The relay of later launches. A group is the launches that started within 300 ms of
// its first one, each counted from its own start when its hand-over tells how long ago
// that was (from its arrival otherwise): they are merged and handed to the sink once,
// from a thread "ulma-ouverture". A group is delivered 300 ms after its first batch
// arrived plus that first launch's own start-up time, so that a launch started at the end
// of the window still arrives in time when its start-up takes up to twice as long.
class RelaisOuverture : public std::enable_shared_from_this<RelaisOuverture> {
 public:
  using Puits = std::function<void(const Ouverture&)>;
  explicit RelaisOuverture(Puits puits, std::chrono::milliseconds delai = std::chrono::milliseconds(300))
      : puits_(std::move(puits)), delai_(delai) {}

  // `age`: how long before now the launch started (zero when unknown).
  void transmettre(Lot lot, std::chrono::nanoseconds age = {});

 private:
  using Instant = std::chrono::steady_clock::time_point;
  struct Groupe {
    Instant debut;  // the start of the group's first launch
    Lot lot;
  };

  void fil(std::shared_ptr<Groupe> groupe, Instant echeance);
  std::optional<Lot> prendre(const std::shared_ptr<Groupe>& groupe);

  Puits puits_;
  std::chrono::milliseconds delai_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Groupe>> en_attente_;  // under mutex_: the groups not yet taken
};

class BoiteAuxLettres;
struct LigneCommande;

// Posts "ouvrir:…" to the mailbox.
void poster_ouverture(BoiteAuxLettres& boite, const Ouverture& o);

// ouverture_demandee.
std::span<const LigneCommande> commandes_ouverture();

}  // namespace ulma
