/*
 * Builds the script that gives the page its access to the back end, and decides which requests
 * count as coming from that page. script_pont writes the settings as JSON and puts them in place
 * of a marker in the fixed script, which freezes them into window.ulmaCoquille. The two other
 * functions serve the request side: one checks the caller, the other extracts the command name
 * from the path.
 */
#include "coquille/pont.h"

#include <string>

#include "commun/json_sortie.h"

namespace ulma {

namespace {

// `invoquer` sends one POST to ulma://localhost/ipc/<command>: JSON arguments, or the raw
// bytes of a Uint8Array/ArrayBuffer. A 200 answer resolves with the parsed JSON or, for
// application/octet-stream, an ArrayBuffer; any other status rejects with the bare text.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (window.top !== window || window.ulmaCoquille) return;
  const R = __REGLAGES__;
  // The web process's own way to the command socket, when its extension offers it to
  // this document: taken out of the global scope before any of the page's scripts run.
  const locale = typeof window.__ulmaVoieLocale === 'function' ? window.__ulmaVoieLocale : null;
  delete window.__ulmaVoieLocale;
  const ipc = (c) => 'ulma://localhost/ipc/' + encodeURIComponent(String(c));
  const invoquer = async (commande, args, options) => {
    let corps, type;
    if (args instanceof Uint8Array || args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      corps = args; type = 'application/octet-stream';
    } else {
      corps = JSON.stringify(args === undefined ? {} : args); type = 'application/json';
    }
    let r;
    try {
      r = await fetch(ipc(commande), { method: 'POST', body: corps, headers: { 'Content-Type': type }, cache: 'no-store' });
    } catch (e) {
      throw 'IPC: ' + (e && e.message ? e.message : String(e));
    }
    if (!r.ok) throw await r.text();
    if ((r.headers.get('Content-Type') || '').startsWith('application/octet-stream')) return await r.arrayBuffer();
    const t = await r.text();
    return t === '' ? null : JSON.parse(t);
  };
  const adresseFichier = (chemin) => {
    if (R.fichiers === null) return null;
    return R.fichiers + String(chemin).split('/').map(encodeURIComponent).join('/');
  };
  const coquille = Object.freeze({
    noyau: Object.freeze({ invoquer, adresseFichier, socket: R.socket, locale }),
    application: Object.freeze({ version: () => Promise.resolve(R.version), langues: Object.freeze(R.langues.slice()), processeurs: R.processeurs }),
    clavier: Object.freeze(Object.assign(Object.create(null), R.touches)),
  });
  Object.defineProperty(window, 'ulmaCoquille', { value: coquille, writable: false, configurable: false, enumerable: false });
})();
)JS";

}  // namespace

// The keys written here are the ones the script reads from R, so a key renamed on one side must be
// renamed on the other. Texts go through ecrire_chaine_json, as the result is placed in the script
// as a JavaScript expression.
std::string script_pont(const ReglagesPont& r) {
  std::string reglages = "{\"version\":" + ecrire_chaine_json(r.version) + ",\"fichiers\":";
  // An absent base is written as null, not left out: adresseFichier compares with null strictly,
  // and undefined would pass that test.
  reglages += r.base_fichiers ? ecrire_chaine_json(*r.base_fichiers) : std::string("null");
  reglages += ",\"socket\":";
  reglages += r.socket ? ecrire_chaine_json(*r.socket) : std::string("null");
  reglages += ",\"langues\":[";
  for (std::size_t i = 0; i < r.langues.size(); ++i) {
    if (i > 0) reglages += ",";
    reglages += ecrire_chaine_json(r.langues[i]);
  }
  reglages += "],\"touches\":{";
  for (std::size_t i = 0; i < r.touches.size(); ++i) {
    if (i > 0) reglages += ",";
    reglages += ecrire_chaine_json(r.touches[i].first) + ":" + ecrire_chaine_json(r.touches[i].second);
  }
  reglages += "},\"processeurs\":";
  // Zero means unknown and reaches the page as null, so it cannot be taken for a count.
  reglages += r.processeurs > 0 ? std::to_string(r.processeurs) : std::string("null");
  reglages += "}";
  std::string s(kScript);
  const std::string marque = "__REGLAGES__";
  // Only the first marker is replaced, and the script holds exactly one. Without it, find would
  // return npos and replace would throw.
  s.replace(s.find(marque), marque.size(), reglages);
  return s;
}

bool requete_de_la_page(std::optional<std::string_view> origine, std::string_view adresse_vue) {
  // A header that is present decides alone: a request with another origin is refused even if the
  // view shows the page.
  if (origine) return *origine == kOriginePage;
  const std::string prefixe = std::string(kOriginePage) + "/";
  return adresse_vue.substr(0, prefixe.size()) == prefixe;
}

std::optional<std::string> commande_du_chemin(std::string_view chemin) {
  // substr shortens its count to what is there, so a path shorter than the prefix simply compares
  // unequal.
  if (chemin.substr(0, kPrefixeIpc.size()) != kPrefixeIpc) return std::nullopt;
  // The path "/ipc/" alone gives an empty name, not nothing.
  return std::string(chemin.substr(kPrefixeIpc.size()));
}

}  // namespace ulma
