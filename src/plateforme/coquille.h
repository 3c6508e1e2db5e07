// The desktop web-view shell: one GTK window with one WebKit view showing the page from
// the private scheme "ulma", and the transport of the page's command requests.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commandes/requete.h"
#include "commun/resultat.h"

namespace ulma {

struct Configuration;

struct ParametresCoquille {
  const Configuration* configuration = nullptr;
  // Started with --automation: the view can be driven by WebKitWebDriver.
  bool automatisation = false;
  // Persistent web-view data (local storage) and its cache.
  std::string dossier_donnees_vue;
  std::string dossier_cache_vue;
  // The bridge's script, given the address of the command socket when it runs and the
  // labels of the user's keyboard layout (physical key name, label), read once the
  // display is open.
  std::function<std::string(std::optional<std::string> adresse_socket,
                            std::vector<std::pair<std::string, std::string>> touches)>
      script_pont;
  // The desktop's languages (locale names), handed to the web view.
  std::vector<std::string> langues;
  std::function<std::optional<std::string>()> page;
  // Takes a request (true) or leaves it (false: answered "Command {} not found").
  std::function<bool(Requete&&, Repondeur)> commandes;
  // Whether a command must be handed to `commandes` on the user-interface thread.
  std::function<bool(std::string_view nom)> commande_sur_ui;
  // Run once on the user-interface thread, once the window exists.
  std::function<void()> mise_en_place;
  // One instance per user session: a later launch hands its arguments (program path
  // removed), working folder and how long before its arrival it started (zero when it
  // did not say) to `seconde_instance`, on the user-interface thread, after the window
  // was brought forward, and ends with 0 without a window.
  bool instance_unique = false;
  std::function<void(std::vector<std::string>, std::string, std::chrono::nanoseconds)> seconde_instance;
  // Files and folders dragged from another program over the view: "depot:entre" when the
  // drag comes in, "depot:sort" when it leaves, then "depot:" and the JSON list of the
  // dropped paths; also "apparence:sombre" or "apparence:clair" at start and whenever
  // the desktop's dark setting changes. Called on the user-interface thread.
  std::function<void(std::string)> depot;
  // Closing the window, its destruction and the end of the session (SIGTERM, SIGHUP,
  // the session manager) run this; the end of the session then exits with 0.
  std::function<void()> fermeture;
};

// Runs the shell on this thread until the window is closed. The shell's error text when
// it cannot start (no display, no window, no web view).
Resultat<void> executer_coquille(const ParametresCoquille& p, int argc, char** argv);

// Runs a closure on the user-interface thread (the GLib main context). False once the
// shell's loop has ended: the closure will never run. A closure still waiting when the
// loop ends is dropped without running.
bool poster_sur_ui(std::function<void()> f);

}  // namespace ulma
