// The policy for one command request reaching the shell, whatever carries it (WebKit's
// scheme handler today, the remote-control server later): who may call, how the body is
// read, and what a request that no command takes is answered. Pure: the transport hands
// over what it saw and sends what it is told.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commandes/requete.h"

namespace ulma {

// What the transport saw of the request.
struct DemandeCommande {
  std::string nom;                      // the command name, percent-decoded
  std::string_view methode;             // "POST" expected
  std::optional<std::string_view> origine;  // the Origin header, when sent
  std::string_view type;                // the Content-Type header ("" when absent)
  bool vue_de_la_page = false;          // sent by the shell's own web view
  std::string_view adresse_vue;         // the address of that view's document
  Fenetre* fenetre = nullptr;           // the calling window
};

// A refusal to send as it stands: an HTTP status and a plain UTF-8 text.
struct Refus {
  unsigned statut = 500;
  std::string texte;
  bool operator==(const Refus&) const = default;
};

// Takes the request or refuses it:
//  405 "POST attendu." for another method;
//  403 "Origine refusée." unless it comes from the shell's view and from the page (by its
//      Origin, or, without one, by the view's document; without an Origin the content
//      type must also be the bridge's own, which a no-cors request cannot send);
//  400 "invalid JSON payload: …" for a JSON body that does not parse;
//  404 "Command {} not found" when `commandes` does not take it.
// The body is read (`lire_corps`) only once the caller is accepted: raw bytes for
// application/octet-stream, else JSON (an empty body is the empty object). A taken request
// is answered through `repondre`, later and from any thread; a refusal never is.
std::optional<Refus> accueillir_commande(DemandeCommande demande, const std::function<Octets()>& lire_corps,
                                         const std::function<bool(Requete&&, Repondeur)>& commandes,
                                         Repondeur repondre);

}  // namespace ulma
