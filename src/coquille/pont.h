// The bridge between page and back end, as the shell sees it: the script injected at
// document start into the page's top frame, and the checks on every command request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ulma {

// The page's origin: the only one allowed to call commands.
inline constexpr std::string_view kOriginePage = "ulma://localhost";
inline constexpr std::string_view kPrefixeIpc = "/ipc/";

struct ReglagesPont {
  std::string version;
  // Base of local-file addresses ("http://127.0.0.1:PORT/TOKEN"), when the server runs.
  std::optional<std::string> base_fichiers;
  // The desktop's languages, most wanted first ("pt_PT.UTF-8", "pt_PT", "pt"...).
  std::vector<std::string> langues;
  // Address of the command socket ("ws://127.0.0.1:PORT/TOKEN"), when it runs.
  std::optional<std::string> socket;
  // The labels of the user's keyboard layout by physical key ("KeyQ", "A").
  std::vector<std::pair<std::string, std::string>> touches;
  // Logical processors the process may run on (its CPU affinity); 0 when unknown.
  unsigned processeurs = 0;
};

// The script that defines `ulmaCoquille` (commands, local-file addresses, version, the
// command socket's address as `noyau.socket`, null without one, and as `noyau.locale` the
// web process's own opener of the socket, null unless its extension offered one).
std::string script_pont(const ReglagesPont& r);

// Whether a command request comes from the page: its Origin header must be the page's
// origin; without one, the document of the calling view must be the page.
bool requete_de_la_page(std::optional<std::string_view> origine, std::string_view adresse_vue);

// The command name of a request path "/ipc/<name>" (percent-decoding not needed: names
// are lower-case ASCII, anything else is no command); nothing for other paths.
std::optional<std::string> commande_du_chemin(std::string_view chemin);

}  // namespace ulma
