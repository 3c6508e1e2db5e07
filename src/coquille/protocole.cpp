/*
 * Turns one parsed request into a complete response: an empty refusal, or headers plus an open
 * descriptor and the byte span to send from it. `servir_fichier_protocole` checks the caller, then
 * the token, then the decoded path, and opens the file only after all three; `analyser_plage` then
 * picks the span from the size of the opened file. No body is read here: the descriptor travels
 * inside the move-only `ReponseHttp`, which closes it when destroyed.
 */
#include "coquille/protocole.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

#include "commun/texte.h"
#include "coquille/pont.h"
#include "formats/est_audio.h"

namespace ulma {

namespace {

bool blanc(char c) { return c == ' ' || c == '\t'; }

std::string_view rogner(std::string_view s) {
  while (!s.empty() && blanc(s.front())) s.remove_prefix(1);
  while (!s.empty() && blanc(s.back())) s.remove_suffix(1);
  return s;
}

// An optional "+", then one or more digits, within 64 bits.
std::optional<std::uint64_t> nombre(std::string_view s) {
  // `from_chars` rejects a leading "+", so one is dropped here; "++5" still fails.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // Overflow sets `ec`, and trailing text such as "12x" leaves `ptr` short of the end.
  if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

bool ascii_visible(std::string_view s) {
  for (char c : s) {
    const auto o = static_cast<unsigned char>(c);
    if (!(c == '\t' || (o >= 0x20 && o <= 0x7E))) return false;
  }
  return true;
}

// Refusals carry these too, so the page can read their status; its scripts see Content-Range only
// because it is exposed.
void cors(ReponseHttp& r) {
  r.entetes.emplace_back("Access-Control-Allow-Origin", std::string(kOriginePage));
  r.entetes.emplace_back("Access-Control-Allow-Headers", "*");
  r.entetes.emplace_back("Access-Control-Expose-Headers", "Content-Range, Content-Length, Accept-Ranges");
}

ReponseHttp vide(int statut) {
  ReponseHttp r;
  r.statut = statut;
  cors(r);
  return r;
}

}  // namespace

ReponseHttp::ReponseHttp(ReponseHttp&& o) noexcept
    : statut(o.statut), entetes(std::move(o.entetes)), fd(o.fd), debut(o.debut), longueur(o.longueur) {
  // The source gives up the descriptor, so that only one destructor closes it.
  o.fd = -1;
}

ReponseHttp& ReponseHttp::operator=(ReponseHttp&& o) noexcept {
  // Without this test, a self-move would close the descriptor it is meant to keep.
  if (this != &o) {
    if (fd >= 0) ::close(fd);
    statut = o.statut;
    entetes = std::move(o.entetes);
    fd = o.fd;
    debut = o.debut;
    longueur = o.longueur;
    o.fd = -1;
  }
  return *this;
}

ReponseHttp::~ReponseHttp() {
  if (fd >= 0) ::close(fd);
}

Plage analyser_plage(std::optional<std::string_view> entete, std::uint64_t taille) {
  using G = Plage::Genre;
  if (!entete || !ascii_visible(*entete)) return {};
  std::string_view v = rogner(*entete);
  if (v.substr(0, 6) != "bytes=") return {};
  v.remove_prefix(6);
  v = rogner(v.substr(0, v.find(',')));
  const auto tiret = v.find('-');
  if (tiret == std::string_view::npos) return {};
  const std::string_view gauche = rogner(v.substr(0, tiret));
  const std::string_view droite = rogner(v.substr(tiret + 1));
  // Suffix form, the last n bytes: for 2000 bytes "-500" gives 1500-1999, and for 200 bytes it
  // gives 0-199.
  if (gauche.empty()) {
    const auto n = nombre(droite);
    if (droite.empty() || !n) return {};
    if (taille == 0 || *n == 0) return {G::Insatisfiable, 0, 0};
    return {G::Partiel, *n > taille ? 0 : taille - *n, taille - 1};
  }
  const auto debut = nombre(gauche);
  if (!debut) return {};
  // Also catches each start on an empty file, so `taille - 1` below can't wrap.
  if (*debut >= taille) return {G::Insatisfiable, 0, 0};
  const auto n = nombre(droite);
  // With no end given the span is one window: "0-" on a 10 MiB file gives 0-4194303. The
  // comparison comes first because the sum could wrap past 64 bits.
  std::uint64_t fin = n ? *n : (*debut > UINT64_MAX - (kFenetreOuverte - 1) ? UINT64_MAX : *debut + kFenetreOuverte - 1);
  if (fin > taille - 1) fin = taille - 1;
  if (fin < *debut) return {};
  return {G::Partiel, *debut, fin};
}

std::string decoder_pourcent(std::string_view t) {
  std::string s;
  s.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    // An escape cut short by the end, as in "a%4", is copied as it stands. Decoding is a single
    // pass: "%2541" gives "%41".
    if (t[i] == '%' && i + 2 < t.size() && valeur_hex(t[i + 1]) >= 0 && valeur_hex(t[i + 2]) >= 0) {
      s.push_back(static_cast<char>(valeur_hex(t[i + 1]) * 16 + valeur_hex(t[i + 2])));
      i += 2;
    } else {
      s.push_back(t[i]);
    }
  }
  return s;
}

std::string_view type_mime_audio(std::string_view chemin) {
  std::string e(extension(chemin));
  // Lowered so that "MP3" and "mp3" match alike; the returned views point to literals and outlive
  // this copy.
  for (char& c : e) c = minuscule_ascii(c);
  if (e == "mp3") return "audio/mpeg";
  if (e == "wav") return "audio/wav";
  if (e == "flac") return "audio/flac";
  if (e == "ogg" || e == "oga" || e == "opus") return "audio/ogg";
  if (e == "m4a" || e == "mp4" || e == "aac") return "audio/mp4";
  if (e == "aif" || e == "aiff") return "audio/aiff";
  if (e == "webm") return "audio/webm";
  return "application/octet-stream";
}

ReponseHttp servir_fichier_protocole(const RequeteHttp& r, const ReglagesProtocole& reglages) {
  // Who may ask: this run's Host and, when the request names one, the page's origin.
  const auto hote = r.entete("Host");
  if (!hote || *hote != reglages.hote) return vide(403);
  if (const auto origine = r.entete("Origin"); origine && *origine != kOriginePage) return vide(403);
  // Answered before the token check: a preflight needs only the right Host and Origin.
  if (r.methode == "OPTIONS") return vide(204);

  std::string_view cible = r.cible;
  // The query is cut before decoding, so an encoded "%3F" stays part of the file name.
  cible = cible.substr(0, cible.find('?'));
  const std::string prefixe = "/" + reglages.jeton + "/";
  if (reglages.jeton.empty() || cible.substr(0, prefixe.size()) != prefixe) return vide(403);
  cible.remove_prefix(prefixe.size() - 1);  // keep the path's own leading "/"
  std::string chemin = decoder_pourcent(cible);
  // `open` stops at a NUL while `est_audio` gets the whole string: "/a.txt%00.mp3" would be
  // checked as one name and opened as another.
  if (chemin.find('\0') != std::string::npos) return vide(403);
  // Leading slashes become exactly one: "//m/a.mp3" gives "/m/a.mp3", and an empty path gives "/".
  const auto premier = chemin.find_first_not_of('/');
  chemin.erase(0, premier == std::string::npos ? chemin.size() : premier);
  chemin.insert(0, "/");

  if (!est_audio(chemin)) return vide(403);
  const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return vide(404);
  struct stat st;
  // Asked of the descriptor, not the path, so type and size belong to the file that is sent. A
  // directory opens read-only without error and is turned away here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return vide(404);
  }
  const std::uint64_t taille = static_cast<std::uint64_t>(st.st_size);
  const Plage p = analyser_plage(r.entete("Range"), taille);

  ReponseHttp rep;
  cors(rep);
  if (p.genre == Plage::Genre::Insatisfiable) {
    ::close(fd);
    rep.statut = 416;
    rep.entetes.emplace_back("Content-Range", "bytes */" + std::to_string(taille));
    return rep;
  }
  rep.entetes.emplace_back("Content-Type", std::string(type_mime_audio(chemin)));
  rep.entetes.emplace_back("Accept-Ranges", "bytes");
  // From here `rep` owns the descriptor; the earlier exits had to close it themselves.
  rep.fd = fd;
  if (p.genre == Plage::Genre::Partiel) {
    rep.statut = 206;
    rep.entetes.emplace_back("Content-Range", "bytes " + std::to_string(p.debut) + "-" + std::to_string(p.fin) +
                                                  "/" + std::to_string(taille));
    rep.debut = p.debut;
    // Both ends are inclusive: 0-499 is 500 bytes.
    rep.longueur = p.fin - p.debut + 1;
  } else {
    rep.statut = 200;
    rep.longueur = taille;
  }
  return rep;
}

}  // namespace ulma
