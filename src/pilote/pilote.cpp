// The test driver: the back end without the window. One request per line on standard
// input, one reply per line on standard output, in order.
//   request: {"commande":NAME,"arguments":{...}}  or  {"commande":NAME,"corps":BASE64}
//   reply:   {"ok":VALUE} | {"binaire":BASE64} | {"erreur":TEXT}
// The main thread plays the user-interface thread: it runs the immediate commands and
// whatever a dialog body posts there.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "commandes/aiguillage.h"
#include "commun/json_sortie.h"
#include "commun/base64.h"
#include "demarrage/commandes_programme.h"
#include "commun/configuration.h"
#include "commun/erreur_fatale.h"
#include "moteur/moteur.h"
#include "plateforme/fils.h"

namespace {

using namespace ulma;

class FileUi {
 public:
  void poster(std::function<void()> f) {
    {
      std::lock_guard v(m_);
      file_.push_back(std::move(f));
    }
    c_.notify_one();
  }
  // Runs posted closures until `fini` is set.
  void tourner(const bool& fini) {
    std::unique_lock v(m_);
    while (!fini) {
      c_.wait(v, [&] { return fini || !file_.empty(); });
      while (!file_.empty()) {
        auto f = std::move(file_.front());
        file_.pop_front();
        v.unlock();
        f();
        v.lock();
      }
    }
  }
  std::mutex& verrou() { return m_; }
  std::condition_variable& condition() { return c_; }

 private:
  std::mutex m_;  // guards file_
  std::condition_variable c_;
  std::deque<std::function<void()>> file_;
};

FileUi g_ui;

std::string encoder(const Reponse& r) {
  std::string s;
  switch (r.genre) {
    case Reponse::Genre::Json: return "{\"ok\":" + r.texte + "}";
    case Reponse::Genre::Binaire: return "{\"binaire\":\"" + base64_encoder(r.octets) + "\"}";
    case Reponse::Genre::Echec:
      s = "{\"erreur\":";
      ajouter_chaine_json(s, r.texte, true);
      return s + "}";
  }
  return s;
}

std::string traiter(const std::string& ligne) {
  Json j;
  try {
    j = Json::parse(ligne);
  } catch (const Json::exception& e) {  // a syntax error, or a number out of range ("1e999")
    return encoder(Reponse::echec(std::string("requête illisible : ") + e.what()));
  }
  if (!j.is_object() || !j.contains("commande") || !j["commande"].is_string()) {
    return encoder(Reponse::echec("requête illisible : \"commande\" manque"));
  }
  Requete r;
  r.nom = j["commande"].get<std::string>();
  if (j.contains("corps")) {
    if (!j["corps"].is_string()) return encoder(Reponse::echec("requête illisible : \"corps\" n'est pas un texte"));
    auto o = base64_decoder(j["corps"].get<std::string>());
    if (!o) return encoder(Reponse::echec("requête illisible : \"corps\" n'est pas du base64"));
    r.corps = std::move(*o);
  } else if (j.contains("arguments")) {
    r.corps = j["arguments"];
  }
  const std::string nom = r.nom;
  auto promesse = std::make_shared<std::promise<Reponse>>();
  auto futur = promesse->get_future();
  bool pris = false;
  bool fini = false;
  g_ui.poster([&] {
    pris = aiguiller_commande(std::move(r), [promesse](Reponse rep) { promesse->set_value(std::move(rep)); });
    {
      std::lock_guard v(g_ui.verrou());
      fini = true;
    }
  });
  g_ui.tourner(fini);
  if (!pris) return encoder(Reponse::echec(texte_commande_inconnue(nom)));
  // Wait for the answer while still serving the user-interface queue (dialog bodies).
  bool repondu = false;
  std::thread attente([&] {
    futur.wait();
    {
      std::lock_guard v(g_ui.verrou());
      repondu = true;
    }
    g_ui.condition().notify_one();
  });
  g_ui.tourner(repondu);
  attente.join();
  return encoder(futur.get());
}

}  // namespace

int main() {
  nommer_fil_courant("main");
  installer_crochet_panique();
  static const Configuration configuration = contexte_genere();
  const Services services = creer_services();
  Environnement env;
  env.moteur = services.moteur;
  env.boite = services.boite;
  env.metadonnees = services.metadonnees;
  env.configuration = &configuration;
  env.poster_ui = [](std::function<void()> f) {
    g_ui.poster(std::move(f));
    return true;
  };
  env.essais = true;
  installer_environnement(std::move(env));
  installer_commandes_programme();

  std::ios::sync_with_stdio(false);
  std::string ligne;
  while (std::getline(std::cin, ligne)) {
    if (ligne.empty()) continue;
    std::cout << traiter(ligne) << '\n' << std::flush;
  }
  return 0;
}
