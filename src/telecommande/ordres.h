// The remote control's request handling: one request's bytes in, its answer out, and
// the mailbox message of an accepted order. Pure: no socket, no lock, no clock.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ulma {

inline constexpr int kPortTelecommande = 48777;
inline constexpr int kVersionProtocole = 2;

// The 50 order names in the order `info` lists them: plain, toggles, extended, with values.
extern const std::array<std::string_view, 50> kOrdresTelecommande;

struct ReponseTelecommande {
  int statut = 200;
  std::string corps;
  // The text to post to the page when the request is an accepted order.
  std::optional<std::string> message;
};

struct ContexteTelecommande {
  std::string_view etat;        // the page's last reported state; empty before the first
  std::string_view executable;  // the program's path, empty when unknown
};

// One request as read (at most the first 8,192 bytes, a head without its blank line
// included): the answer's status and body, and the order's message when accepted.
ReponseTelecommande traiter_requete_telecommande(std::string_view recu, const ContexteTelecommande& c);

// The value of `nom` in a query ("a=1&b=2"), percent-decoded; a "\0" for a bad escape
// or a value that is not UTF-8; nothing when absent.
std::optional<std::string> parametre_requete(std::string_view requete, std::string_view nom);

// An optional "-", 1 to 6 digits, optionally "." and 1 to `decimales` digits, within
// [min, max]: the value, or nothing.
std::optional<double> nombre_valide(std::string_view texte, int decimales, double min, double max);

bool id_visualisation_valide(std::string_view id);

// An order and its query → the message ("t:…" or a plain order), or the refusal (400 with
// its text), or 404 for a name outside the vocabulary.
ReponseTelecommande ordre_parametre(std::string_view nom, std::string_view requete);

// "HTTP/1.1 {status}\r\n…\r\n\r\n{body}".
std::string ecrire_reponse_http(const ReponseTelecommande& r);

}  // namespace ulma
