/*
 * Turns the text of one request into an answer and, for an accepted order, the message to post to
 * the page. traiter_requete_telecommande checks the headers, then the method, then the path:
 * state, info and plain orders are settled there, and other names go to ordre_parametre, which
 * reads the query with parametre_requete and checks numbers with nombre_valide. A refusal leaves
 * `message` empty, so the caller has nothing to post. ecrire_reponse_http turns the result into
 * bytes. No function here keeps state between calls; the views they pass around point into the
 * caller's text or a local copy.
 */
#include "telecommande/ordres.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "commun/json_sortie.h"
#include "commun/texte.h"
#include "commun/utf8.h"

namespace ulma {

namespace {

// Posted under their bare name, without the "t:" prefix of the other groups; the two volume orders
// also get a step, as in "volume/haut:5".
constexpr std::array<std::string_view, 8> kSimples{"lecture",   "pause",   "basculer",    "stop",
                                                   "precedent", "suivant", "volume/haut", "volume/bas"};
// `v` is optional: "muet" alone posts "t:muet", with v=1 it posts "t:muet:1".
constexpr std::array<std::string_view, 12> kBascules{"muet",       "boucle",    "aleatoire",   "enchainer",
                                                     "garder",     "attenuation", "normaliser", "crossfeed",
                                                     "enregistrer", "scene",     "scene/fenetre", "coeur"};
// Posted as "t:" and the name; whatever query comes with them is not looked at.
constexpr std::array<std::string_view, 20> kEtendus{
    "debut",          "vitesse/haut",     "vitesse/bas",     "vitesse/fin-haut", "vitesse/fin-bas",
    "vitesse/normale", "viz/suivante",    "viz/precedente",  "ecoute/suivant",   "ecoute/precedent",
    "repere",          "repere/suivant",  "repere/precedent", "ab",              "ab/effacer",
    "liste/suivant",   "liste/precedent", "jouer",           "note/suivante",    "sommeil/suivant"};
// This table only feeds the published list. Acceptance is decided by the branches of
// ordre_parametre, so a name added here without a branch there would be announced and then
// answered with 404.
constexpr std::array<std::string_view, 10> kAvecValeur{"avancer", "reculer", "aller", "volume",  "vitesse",
                                                       "viz",     "ecoute",  "note",  "sommeil", "tranche"};

template <std::size_t N>
bool dans(const std::array<std::string_view, N>& t, std::string_view n) {
  return std::find(t.begin(), t.end(), n) != t.end();
}

constexpr std::string_view kCorps403 = R"({"erreur":"en-tete X-Ulma: 1 et hote 127.0.0.1 obligatoires"})";
constexpr std::string_view kCorps405 = R"({"erreur":"GET ou POST seulement"})";
constexpr std::string_view kCorps404 = R"({"erreur":"commande inconnue"})";
constexpr std::string_view kCorpsOk = R"({"ok":true})";

// The text goes through the JSON writer because it is not a fixed body; that call also supplies
// the quotes around it.
ReponseTelecommande refus(std::string_view texte) {
  return {400, R"({"erreur":)" + ecrire_chaine_json(texte) + "}", std::nullopt};
}
// A filled `message` is what tells the caller that there is an order to post.
ReponseTelecommande accepte(std::string message) { return {200, std::string(kCorpsOk), std::move(message)}; }

// The parsed value in its shortest decimal form ("50.0" → "50").
std::string nombre_court(double v) {
  std::string s;
  ajouter_nombre_json(s, v);
  return s;
}

// Returns a narrower view of the same characters, valid as long as they are. "\n" counts as blank
// because lines are split at "\r\n" only, so a lone line feed can remain inside one.
std::string_view rogner_ascii(std::string_view s) {
  const auto blanc = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blanc(s.front())) s.remove_prefix(1);
  while (!s.empty() && blanc(s.back())) s.remove_suffix(1);
  return s;
}

bool hote_accepte(std::string_view valeur) {
  const auto h = valeur.substr(0, valeur.find(':'));
  return h == "127.0.0.1" || egal_sans_casse_ascii(h, "localhost");
}

std::string info_json(const ContexteTelecommande& c) {
  SortieJson s;
  s.debut_objet();
  s.cle("application");
  s.texte("Ulma");
  s.cle("version");
  s.texte("1.5.3");
  s.cle("exe");
  s.texte(c.executable);
  s.cle("port");
  s.entier(kPortTelecommande);
  s.cle("telecommande");
  s.entier(kVersionProtocole);
  s.cle("ordres");
  s.debut_tableau();
  for (auto o : kOrdresTelecommande) s.texte(o);
  s.fin_tableau();
  s.fin_objet();
  return s.prendre();
}

}  // namespace

// The four tables laid end to end, 8 + 12 + 20 + 10 = 50. The size is written by hand here and in
// the header: an extra name without a larger size would write past the end of `t`, a missing one
// would leave an empty entry in the list.
const std::array<std::string_view, 50> kOrdresTelecommande = [] {
  std::array<std::string_view, 50> t{};
  std::size_t k = 0;
  for (auto o : kSimples) t[k++] = o;
  for (auto o : kBascules) t[k++] = o;
  for (auto o : kEtendus) t[k++] = o;
  for (auto o : kAvecValeur) t[k++] = o;
  return t;
}();

// Goes through the "&" parts from the left and returns the first whose name matches exactly; later
// duplicates are ignored. The name is compared undecoded, a part without "=" is skipped, and "v="
// gives an empty string, which differs from absent. A "+" stays a "+".
std::optional<std::string> parametre_requete(std::string_view requete, std::string_view nom) {
  while (true) {
    const auto amp = requete.find('&');
    const auto partie = requete.substr(0, amp);
    const auto egal = partie.find('=');
    if (egal != std::string_view::npos && partie.substr(0, egal) == nom) {
      const auto brut = partie.substr(egal + 1);
      std::string v;
      v.reserve(brut.size());
      for (std::size_t i = 0; i < brut.size(); ++i) {
        if (brut[i] != '%') {
          v.push_back(brut[i]);
          continue;
        }
        // Both digits must exist: in "%41" the test is 2 < 3, giving 4 and 1, so 4 * 16 + 1 = 65,
        // "A". In "%4" it is 2 < 2, so both become -1.
        const int h = i + 2 < brut.size() ? valeur_hex(brut[i + 1]) : -1;
        const int l = i + 2 < brut.size() ? valeur_hex(brut[i + 2]) : -1;
        // A lone "\0" rather than nothing, so that a malformed value is not mistaken for an absent
        // one: for a toggle, absence is accepted while "\0" fails the 0-or-1 test and gives 400.
        if (h < 0 || l < 0) return std::string(1, '\0');
        v.push_back(static_cast<char>(h * 16 + l));
        i += 2;
      }
      // Checked once the whole value is decoded, because one character may be spread over several
      // escapes.
      if (!utf8_valide(v)) return std::string(1, '\0');
      return v;
    }
    if (amp == std::string_view::npos) return std::nullopt;
    requete.remove_prefix(amp + 1);
  }
}

// Checks the shape by hand before converting, because from_chars alone would also take forms such
// as "1e3" or "inf". The bounds are inclusive.
std::optional<double> nombre_valide(std::string_view t, int decimales, double min, double max) {
  std::size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  const std::size_t debut = i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  const std::size_t chiffres = i - debut;
  if (chiffres < 1 || chiffres > 6) return std::nullopt;
  if (i < t.size()) {
    // With `decimales` at 0 even "5.0" is refused, though its value is whole.
    if (t[i] != '.' || decimales == 0) return std::nullopt;
    const std::size_t d0 = ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    const std::size_t n = i - d0;
    // A point needs digits after it, and nothing may follow them: with one decimal allowed, "50.5"
    // passes, while "50.", "50.25" and "50.5x" do not.
    if (n < 1 || n > static_cast<std::size_t>(decimales) || i != t.size()) return std::nullopt;
  }
  double v = 0;
  const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc{} || fin != t.data() + t.size() || !std::isfinite(v) || v < min || v > max) return std::nullopt;
  return v == 0 ? 0.0 : v;  // "-0" is written "0"
}

// Checks the form only, not that such a visualisation exists. Either "u:" and 1 to 40 ASCII
// letters, digits, "-" or "_", or 1 to 16 lowercase letters. The accepted id is copied unchanged
// into the message, as in "t:viz:u:abc".
bool id_visualisation_valide(std::string_view id) {
  if (id.starts_with("u:")) {
    const auto r = id.substr(2);
    return !r.empty() && r.size() <= 40 && std::all_of(r.begin(), r.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
  }
  return !id.empty() && id.size() <= 16 && std::all_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Tries the toggles, then the orders without a value, then those with one. Plain orders are not
// known here: "lecture" passed directly would get 404, so the caller must test them first.
ReponseTelecommande ordre_parametre(std::string_view nom, std::string_view q) {
  const std::string ordre(nom);
  if (dans(kBascules, nom)) {
    const auto v = parametre_requete(q, "v");
    if (!v) return accepte("t:" + ordre);
    if (*v != "0" && *v != "1") return refus("v : 0 ou 1");
    return accepte("t:" + ordre + ":" + *v);
  }
  if (dans(kEtendus, nom)) return accepte("t:" + ordre);
  // The parameters with a required value: name, decimals, bounds, texts.
  struct Valeur {
    std::string_view ordre, param;
    int decimales;
    double min, max;
    std::string_view obligatoire, hors;
  };
  // The bounds are repeated in the refusal texts, so the two must be changed together. A number is
  // rewritten before posting: aller with pct=50.0 gives "t:aller:50".
  static constexpr Valeur kValeurs[] = {
      {"aller", "pct", 1, 0, 100, "pct obligatoire", "pct : de 0 à 100"},
      {"volume", "v", 1, 0, 100, "v obligatoire", "v : de 0 à 100"},
      {"vitesse", "ct", 0, -1200, 1200, "ct obligatoire", "ct : entier de -1200 à 1200"},
      {"note", "n", 0, 0, 5, "n obligatoire", "n : de 0 à 5"},
  };
  // Kept out of the table above because `s` may be missing: the order is then posted without a
  // number.
  if (nom == "avancer" || nom == "reculer") {
    const auto s = parametre_requete(q, "s");
    if (!s) return accepte("t:" + ordre);
    const auto n = nombre_valide(*s, 0, 1, 600);
    if (!n) return refus("s : entier de 1 à 600");
    return accepte("t:" + ordre + ":" + nombre_court(*n));
  }
  for (const auto& v : kValeurs) {
    if (nom != v.ordre) continue;
    const auto p = parametre_requete(q, v.param);
    if (!p) return refus(v.obligatoire);
    const auto n = nombre_valide(*p, v.decimales, v.min, v.max);
    if (!n) return refus(v.hors);
    return accepte("t:" + ordre + ":" + nombre_court(*n));
  }
  if (nom == "viz") {
    const auto id = parametre_requete(q, "id");
    if (!id) return refus("id obligatoire");
    if (!id_visualisation_valide(*id)) return refus("id : visualisation inconnue");
    return accepte("t:viz:" + *id);
  }
  if (nom == "ecoute") {
    const auto m = parametre_requete(q, "mode");
    if (!m) return refus("mode obligatoire");
    static constexpr std::array<std::string_view, 6> kModes{"stereo", "mono", "gauche", "droite", "mid", "side"};
    if (!dans(kModes, *m)) return refus("mode : stereo, mono, gauche, droite, mid ou side");
    return accepte("t:ecoute:" + *m);
  }
  if (nom == "sommeil") {
    const auto m = parametre_requete(q, "min");
    if (!m) return refus("min obligatoire");
    static constexpr std::array<std::string_view, 6> kMinutes{"0", "15", "30", "60", "90", "piste"};
    if (!dans(kMinutes, *m)) return refus("min : 0, 15, 30, 60, 90 ou piste");
    return accepte("t:sommeil:" + *m);
  }
  // n=3 with boucle=1 gives "t:tranche:3:1"; boucle=0 gives "t:tranche:3", the same message as no
  // boucle at all.
  if (nom == "tranche") {
    const auto p = parametre_requete(q, "n");
    if (!p) return refus("n obligatoire");
    const auto n = nombre_valide(*p, 0, 1, 15);
    if (!n) return refus("n : de 1 à 15");
    const auto b = parametre_requete(q, "boucle");
    if (b && *b != "0" && *b != "1") return refus("boucle : 0 ou 1");
    return accepte("t:tranche:" + nombre_court(*n) + (b && *b == "1" ? ":1" : ""));
  }
  return {404, std::string(kCorps404), std::nullopt};
}

// The header check comes first, so a request without the right headers gets 403 whatever its
// method or path, even for the state and info.
ReponseTelecommande traiter_requete_telecommande(std::string_view recu, const ContexteTelecommande& c) {
  // This copy must live until the end of the function: the lines, method, path and query below are
  // all views into it.
  const std::string texte = utf8_remplace(recu);
  std::vector<std::string_view> lignes;
  for (std::string_view r = texte;;) {
    const auto fin = r.find("\r\n");
    // Pushed before the end test, so there is at least one line even for empty input and lignes[0]
    // exists.
    lignes.push_back(r.substr(0, fin));
    if (fin == std::string_view::npos) break;
    r.remove_prefix(fin + 2);
  }
  // The request line: words separated by white space.
  std::string_view methode, cible;
  {
    std::string_view l = lignes[0];
    // Takes the next word off `l`, or an empty one when nothing is left; a missing method then
    // fails the method test. The HTTP version, a third word, is not read.
    const auto mot = [&]() {
      l = rogner_ascii(l);
      const auto e = l.find_first_of(" \t\f\v");
      const auto m = l.substr(0, e);
      l.remove_prefix(e == std::string_view::npos ? l.size() : e);
      return m;
    };
    methode = mot();
    cible = mot();
  }
  bool cle = false, hote = false;
  // Stops at the first empty line, so a body is never searched for headers. A repeated header
  // overwrites the earlier verdict: the last one counts.
  for (std::size_t i = 1; i < lignes.size() && !lignes[i].empty(); ++i) {
    const auto dp = lignes[i].find(':');
    if (dp == std::string_view::npos) continue;
    const auto n = lignes[i].substr(0, dp);
    const auto v = rogner_ascii(lignes[i].substr(dp + 1));
    if (egal_sans_casse_ascii(n, "x-ulma")) cle = v == "1";
    if (egal_sans_casse_ascii(n, "host")) hote = hote_accepte(v);
  }
  if (!cle || !hote) return {403, std::string(kCorps403), std::nullopt};
  if (methode != "GET" && methode != "POST") return {405, std::string(kCorps405), std::nullopt};
  const auto qm = cible.find('?');
  std::string_view chemin = cible.substr(0, qm);
  const std::string_view requete = qm == std::string_view::npos ? std::string_view{} : cible.substr(qm + 1);
  while (chemin.starts_with('/')) chemin.remove_prefix(1);
  if (chemin == "etat") return {200, c.etat.empty() ? std::string(R"({"pret":false})") : std::string(c.etat), std::nullopt};
  if (chemin == "info") return {200, info_json(c), std::nullopt};
  if (dans(kSimples, chemin)) {
    std::string m(chemin);
    if (chemin == "volume/haut" || chemin == "volume/bas") {
      const auto p = parametre_requete(requete, "pas");
      // Unlike the other orders, a missing, malformed or out-of-range step is not refused but
      // replaced by 5: pas=3 posts "volume/haut:3", pas=50 posts "volume/haut:5".
      const auto n = p ? nombre_valide(*p, 0, 1, 20) : std::nullopt;
      m += ":" + (n ? nombre_court(*n) : std::string("5"));
    }
    return accepte(std::move(m));
  }
  return ordre_parametre(chemin, requete);
}

// A status outside the listed ones goes out as 503. Content-Length counts the bytes of the body,
// not its characters, and "Connection: close" announces that one connection carries one answer.
std::string ecrire_reponse_http(const ReponseTelecommande& r) {
  std::string_view statut;
  switch (r.statut) {
    case 200: statut = "200 OK"; break;
    case 400: statut = "400 Bad Request"; break;
    case 403: statut = "403 Forbidden"; break;
    case 404: statut = "404 Not Found"; break;
    case 405: statut = "405 Method Not Allowed"; break;
    default: statut = "503 Service Unavailable"; break;
  }
  std::string s = "HTTP/1.1 ";
  s += statut;
  s += "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: ";
  s += std::to_string(r.corps.size());
  s += "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  s += r.corps;
  return s;
}

}  // namespace ulma
