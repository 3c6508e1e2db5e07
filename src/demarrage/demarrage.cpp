#include "demarrage/demarrage.h"

#include <sched.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "atelier/video.h"
#include "coquille/boite_aux_lettres.h"
#include "bibliotheque/fichiers.h"
#include "commandes/aiguillage.h"
#include "coquille/page.h"
#include "coquille/pont.h"
#include "demarrage/commandes_programme.h"
#include "commun/configuration.h"
#include "commun/erreur_fatale.h"
#include "demarrage/identite.h"
#include "demarrage/migration.h"
#include "demarrage/ouverture.h"
#include "coquille/fermeture.h"
#include "coquille/serveur_fichiers.h"
#include "metadonnees/metadonnees.h"
#include "metadonnees/pochette.h"
#include "moteur/moteur.h"
#include "telecommande/telecommande.h"
#include "plateforme/bureau.h"
#include "plateforme/coquille.h"
#include "plateforme/dossiers_systeme.h"
#include "plateforme/fils.h"

namespace ulma {

namespace {
constexpr std::size_t kPileConfiguration = 8u << 20;  // 8 MiB

// The logical processors this process may run on: its CPU affinity, which the web view's
// own count ignores; 0 when unknown.
unsigned processeurs_utilisables() {
  cpu_set_t s;
  if (sched_getaffinity(0, sizeof s, &s) != 0) return 0;
  return static_cast<unsigned>(CPU_COUNT(&s));
}

// The desktop's view of a new track: its album and artist tags, and its picture written
// into the cache folder (the desktop reads art by address). Only the current track's
// picture is kept there; a file is named after its path and size, so that a desktop that
// caches by address never shows another track's picture under it.
FicheBureau fiche_bureau(CacheMetadonnees& cache, const std::string& chemin) {
  FicheBureau f;
  auto fiches = metadonnees(cache, {chemin});
  if (!fiches.empty()) {
    f.album = fiches.front().album;
    f.artiste = fiches.front().artiste;
  }
  namespace fs = std::filesystem;
  const fs::path dossier = fs::path(dossier_cache_utilisateur()) / kIdentifiant / "pochettes";
  std::error_code e;
  const auto p = lire_pochette(chemin);
  const auto taille = fs::file_size(chemin, e);
  char nom[32];
  std::snprintf(nom, sizeof nom, "%016zx", std::hash<std::string>{}(chemin + "\n" + std::to_string(e ? 0 : taille)));
  const fs::path cible = p ? dossier / (nom + extension_pochette(*p)) : fs::path();
  for (const auto& ancien : fs::directory_iterator(dossier, e)) {
    if (ancien.path() != cible) fs::remove(ancien.path(), e);
  }
  if (!p) return f;
  fs::create_directories(dossier, e);
  std::ofstream o(cible, std::ios::binary | std::ios::trunc);
  o.write(reinterpret_cast<const char*>(p->octets.data()), static_cast<std::streamsize>(p->octets.size()));
  if (o.good()) f.image = cible.string();
  return f;
}
}  // namespace

int demarrer_application(int argc, char** argv) {
  installer_crochet_panique();

  std::optional<Configuration> configuration;
  if (!executer_sur_fil_pile(kPileConfiguration, [&] { configuration = contexte_genere(); })) {
    echec_interne("unable to create thread with 8MiB stack");
  }

  // Arguments starting with "-" are options of the program, never files to open.
  bool automatisation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") automatisation = true;
  }

  const Services services = creer_services();
  const bool officielle = identite_officielle(*configuration);
  std::shared_ptr<RelaisOuverture> relais;
  if (officielle) {
    char dossier[PATH_MAX];
    const std::string travail = ::getcwd(dossier, sizeof dossier) != nullptr ? dossier : "";
    std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    stocker_ouverture_lancement(ouverture_depuis_lancement(arguments, travail));
    migrer_donnees(dossier_config_utilisateur());
    migrer_donnees(dossier_donnees_utilisateur());
    relais = std::make_shared<RelaisOuverture>(
        [boite = services.boite](const Ouverture& o) { poster_ouverture(*boite, o); });
  }

  Environnement env;
  env.moteur = services.moteur;
  env.boite = services.boite;
  env.metadonnees = services.metadonnees;
  env.configuration = &*configuration;
  env.poster_ui = poster_sur_ui;
  env.essais = automatisation;
  installer_environnement(std::move(env));
  installer_commandes_programme();
  a_la_fermeture(vider_corbeille_attente);
  // An export still being written when the window closes is incomplete: nothing of it stays.
  a_la_fermeture(video_abandonner);

  ParametresCoquille p;
  p.configuration = &*configuration;
  p.automatisation = automatisation;
  p.dossier_donnees_vue = dossier_donnees_locales() + "/webview";
  p.dossier_cache_vue = dossier_cache_utilisateur() + "/" + kIdentifiant + "/webview";
  std::optional<std::string> base_fichiers;
  if (auto base = demarrer_serveur_fichiers(); base.ok()) base_fichiers = *base;
  p.langues = langues_du_bureau();
  p.script_pont = [version = configuration->version, base_fichiers, langues = p.langues](
                      std::optional<std::string> socket, std::vector<std::pair<std::string, std::string>> touches) {
    return script_pont({version, base_fichiers, langues, std::move(socket), std::move(touches), processeurs_utilisables()});
  };
  p.page = page_html;
  p.commandes = [](Requete&& r, Repondeur rep) { return aiguiller_commande(std::move(r), std::move(rep)); };
  p.commande_sur_ui = commande_immediate;

  p.instance_unique = officielle;
  p.seconde_instance = [relais](std::vector<std::string> arguments, std::string travail,
                                std::chrono::nanoseconds age) {
    if (relais) relais->transmettre(chemins_depuis_arguments(arguments, travail), age);
  };
  p.fermeture = executer_fermeture;
  p.depot = [boite = services.boite](std::string message) { boite->poster_message(message); };
  p.mise_en_place = [&services, officielle, &configuration] {
    ParametresBureau b;
    b.nom = officielle ? std::string("ulma") : "ulma.instance" + std::to_string(::getpid());
    b.identite = configuration->nom.value_or("Ulma");
    b.fichier_bureau = configuration->identifiant;
    b.ordre = [boite = services.boite](std::string_view o) { boite->poster_message(o); };
    // The volume the user set (the page's last reported state, in percent), not the
    // engine's gain that follows it on a curve.
    b.volume = [] {
      const Json e = Json::parse(etat_page(), nullptr, false);
      return e.is_object() && e.contains("volume") && e["volume"].is_number() ? e["volume"].get<double>() / 100.0 : 1.0;
    };
    b.fiche = [cache = services.metadonnees](const std::string& chemin) { return fiche_bureau(*cache, chemin); };
    bureau_demarrer(std::move(b));
  };

  auto r = executer_coquille(p, argc, argv);
  if (!r.ok()) {
    dialogue_echec_demarrage(r.erreur().message);
    return 1;
  }
  return 0;
}

}  // namespace ulma
