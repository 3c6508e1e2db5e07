// The head of an HTTP/1.x request as our loopback servers read it (the local-file
// server, and the remote control's): the request line and the header fields, nothing
// else of the protocol. Pure: no socket, no allocation beyond the record.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ulma {

struct RequeteHttp {
  std::string methode;
  std::string cible;  // the request target as sent: "/TOKEN/…?query"
  std::vector<std::pair<std::string, std::string>> entetes;  // in order, values without surrounding blanks
  std::optional<std::string_view> entete(std::string_view nom) const;  // first one, any case
};

// Where the head ends in what has arrived: the offset just past its blank line
// ("\r\n\r\n"), or nothing while it has not arrived whole.
std::optional<std::size_t> fin_tete_http(std::string_view recu);

// One request head without its blank line: "METHOD TARGET HTTP/1.x", then header lines
// "Name: value" separated by CRLF. Nothing when it is malformed (the server answers 400):
// no two spaces in the request line, a version other than HTTP/1.x, a header line
// without a name and a colon.
std::optional<RequeteHttp> analyser_tete_http(std::string_view tete);

}  // namespace ulma
