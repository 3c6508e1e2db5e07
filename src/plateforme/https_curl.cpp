/*
 * Makes blocking HTTPS requests with libcurl and opens addresses through GIO. Both requests use a
 * fresh handle, set up by regler_https, and collect the body in a local string through a write
 * callback. They differ in what counts as failure: https_get drops anything but a complete 2xx
 * answer, while https_post_json returns whatever status came and fails only when the transfer did.
 */
#include <curl/curl.h>
#include <gio/gio.h>

#include <algorithm>

#include "plateforme/https.h"

namespace ulma {

namespace {

constexpr std::size_t kCorpsMax = 1 << 20;  // a version document is a few bytes

std::size_t recevoir(char* d, std::size_t t, std::size_t n, void* corps) {
  auto* s = static_cast<std::string*>(corps);
  // libcurl takes a count other than the one it offered as a write error, so https_get returns
  // nothing rather than a cut body.
  if (s->size() + t * n > kCorpsMax) return 0;  // too long: the transfer fails
  s->append(d, t * n);
  return t * n;
}

constexpr std::size_t kReponseMax = 64 * 1024;  // a report service answers a few fields

std::size_t recevoir_court(char* d, std::size_t t, std::size_t n, void* corps) {
  auto* s = static_cast<std::string*>(corps);
  // Keeps what still fits and drops the rest: with 65,000 bytes held, a block of 1,000 adds 536.
  // The full count is still returned, so the transfer goes on and the status is kept.
  s->append(d, std::min(t * n, kReponseMax - std::min(kReponseMax, s->size())));
  return t * n;
}

// HTTPS only, certificate and host checked (against `fichier_ca` alone when given), no signals.
void regler_https(CURL* c, const std::string& adresse, const std::string& fichier_ca, long secondes) {
  curl_easy_setopt(c, CURLOPT_URL, adresse.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!fichier_ca.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, fichier_ca.c_str());
  // Bounds the whole transfer, connection included; libcurl reads 0 as no limit.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, secondes);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
}

}  // namespace

Resultat<ReponseHttps> https_post_json(const std::string& adresse, const std::string& json, const std::string& fichier_ca,
                                       long secondes) {
  CURL* c = curl_easy_init();
  if (c == nullptr) return Erreur{"client HTTPS indisponible"};
  ReponseHttps r;
  char erreur[CURL_ERROR_SIZE] = {};
  curl_slist* entetes = curl_slist_append(nullptr, "Content-Type: application/json");
  regler_https(c, adresse, fichier_ca, secondes);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, entetes);
  // libcurl keeps this pointer without copying, so `json` must stay unchanged until the transfer
  // ends. Setting it also makes the request a POST.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, json.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json.size()));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erreur);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, recevoir_court);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.corps);
  const CURLcode e = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.statut);
  curl_easy_cleanup(c);
  // The handle refers to the list during the transfer, so it is freed only afterwards.
  curl_slist_free_all(entetes);
  // The buffer can stay empty on some failures; the code's general text then replaces it.
  if (e != CURLE_OK) return Erreur{erreur[0] != '\0' ? erreur : curl_easy_strerror(e)};
  return r;
}

std::optional<std::string> https_get(const std::string& adresse, const std::string& fichier_ca, long secondes) {
  CURL* c = curl_easy_init();
  if (c == nullptr) return std::nullopt;
  std::string corps;
  regler_https(c, adresse, fichier_ca, secondes);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, recevoir);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &corps);
  const CURLcode r = curl_easy_perform(c);
  long statut = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &statut);
  curl_easy_cleanup(c);
  // Redirects are not followed, as libcurl does so only on request: a 301 gives nothing.
  if (r != CURLE_OK || statut < 200 || statut > 299) return std::nullopt;
  return corps;
}

Resultat<void> ouvrir_adresse_bureau(const std::string& adresse) {
  GError* e = nullptr;
  if (g_app_info_launch_default_for_uri(adresse.c_str(), nullptr, &e)) return {};
  std::string t = "Ouverture de l’adresse : ";
  t += e != nullptr ? e->message : "?";
  if (e != nullptr) g_error_free(e);
  return Erreur{t};
}

}  // namespace ulma
