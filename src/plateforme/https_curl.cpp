#include <curl/curl.h>
#include <gio/gio.h>

#include "plateforme/https.h"

namespace ulma {

namespace {

constexpr std::size_t kCorpsMax = 1 << 20;  // a version document is a few bytes

std::size_t recevoir(char* d, std::size_t t, std::size_t n, void* corps) {
  auto* s = static_cast<std::string*>(corps);
  if (s->size() + t * n > kCorpsMax) return 0;  // too long: the transfer fails
  s->append(d, t * n);
  return t * n;
}

}  // namespace

std::optional<std::string> https_get(const std::string& adresse, const std::string& fichier_ca, long secondes) {
  CURL* c = curl_easy_init();
  if (c == nullptr) return std::nullopt;
  std::string corps;
  curl_easy_setopt(c, CURLOPT_URL, adresse.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!fichier_ca.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, fichier_ca.c_str());
  curl_easy_setopt(c, CURLOPT_TIMEOUT, secondes);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, recevoir);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &corps);
  const CURLcode r = curl_easy_perform(c);
  long statut = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &statut);
  curl_easy_cleanup(c);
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
