#include <gio/gio.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "coquille/pont_socket.h"
#include "coquille/serveur_fichiers.h"
#include "plateforme/coquille.h"
#include "plateforme/pair_local.h"
#include "plateforme/pont_socket.h"

namespace ulma {

namespace {

// Larger than any JSON arguments the page sends; raw bodies go through the scheme.
constexpr guint64 kMessageMax = 64u << 20;

struct Serveur {
  ParametresPontSocket p;
  std::string jeton;
  SoupServer* soup = nullptr;
};

Serveur* g_serveur = nullptr;  // user-interface thread only; lives as long as the process

// A reference on a connection, for answers that arrive later from another thread.
struct Connexion {
  SoupWebsocketConnection* c;
  explicit Connexion(SoupWebsocketConnection* x) : c(SOUP_WEBSOCKET_CONNECTION(g_object_ref(x))) {}
  ~Connexion() { g_object_unref(c); }
  Connexion(const Connexion&) = delete;
  Connexion& operator=(const Connexion&) = delete;
};

std::optional<sockaddr_in> adresse_ipv4(GSocketAddress* a) {
  sockaddr_in s{};
  if (a == nullptr || !g_socket_address_to_native(a, &s, sizeof s, nullptr) || s.sin_family != AF_INET) {
    return std::nullopt;
  }
  return s;
}

// Before the upgrade: the token, the page's origin, and the peer's user. A refusal sets
// its status, and libsoup then answers without upgrading.
void sur_requete(SoupServer*, SoupServerMessage* msg, const char* chemin, GHashTable*, gpointer) {
  PoigneeSocket p;
  p.chemin = chemin != nullptr ? chemin : "";
  if (const char* o = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Origin")) {
    p.origine = o;
  }
  const auto locale = adresse_ipv4(soup_server_message_get_local_address(msg));
  const auto pair = adresse_ipv4(soup_server_message_get_remote_address(msg));
  if (locale && pair) {
    if (const auto uid = uid_pair_tcp(*locale, *pair)) p.uid_pair = static_cast<unsigned>(*uid);
  }
  if (const auto refus = accueillir_socket(p, g_serveur->jeton, static_cast<unsigned>(::geteuid()))) {
    soup_server_message_set_status(msg, refus->statut, nullptr);
    soup_server_message_set_response(msg, "text/plain; charset=utf-8", SOUP_MEMORY_COPY, refus->texte.data(),
                                     refus->texte.size());
  }
}

void envoyer(SoupWebsocketConnection* c, std::string texte, std::optional<Octets> binaire) {
  if (soup_websocket_connection_get_state(c) != SOUP_WEBSOCKET_STATE_OPEN) return;
  // A text frame must be UTF-8, or the page's end fails the connection: invalid bytes
  // (a file name in an error text) become U+FFFD, as the scheme's text() would read them.
  gchar* valide = g_utf8_make_valid(texte.data(), static_cast<gssize>(texte.size()));
  GBytes* t = g_bytes_new_take(valide, std::strlen(valide));
  soup_websocket_connection_send_message(c, SOUP_WEBSOCKET_DATA_TEXT, t);
  g_bytes_unref(t);
  if (!binaire) return;
  auto* o = new Octets(std::move(*binaire));
  GBytes* b = g_bytes_new_with_free_func(o->data(), o->size(), [](gpointer x) { delete static_cast<Octets*>(x); }, o);
  soup_websocket_connection_send_message(c, SOUP_WEBSOCKET_DATA_BINARY, b);
  g_bytes_unref(b);
}

void sur_message(SoupWebsocketConnection* c, gint type, GBytes* message, gpointer) {
  gsize taille = 0;
  const auto* donnees = static_cast<const char*>(g_bytes_get_data(message, &taille));
  const bool lu = type == SOUP_WEBSOCKET_DATA_TEXT &&
                  traiter_message_socket(
                      std::string_view(donnees != nullptr ? donnees : "", taille), g_serveur->p.fenetre,
                      g_serveur->p.commandes, [connexion = std::make_shared<Connexion>(c)](std::string texte,
                                                                                            std::optional<Octets> binaire) {
                        if (g_main_context_is_owner(g_main_context_default())) {
                          envoyer(connexion->c, std::move(texte), std::move(binaire));
                          return;
                        }
                        poster_sur_ui([connexion, texte = std::move(texte), binaire = std::move(binaire)]() mutable {
                          envoyer(connexion->c, std::move(texte), std::move(binaire));
                        });
                      });
  // The page sends only request frames: anything else ends the connection (the page
  // then goes back to the scheme).
  if (!lu) soup_websocket_connection_close(c, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, nullptr);
}

void sur_fermee(SoupWebsocketConnection* c, gpointer) { g_object_unref(c); }

void sur_connexion(SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* c, gpointer) {
  g_object_ref(c);  // released when it closes
  soup_websocket_connection_set_max_incoming_payload_size(c, kMessageMax);
  g_signal_connect(c, "message", G_CALLBACK(sur_message), nullptr);
  g_signal_connect(c, "closed", G_CALLBACK(sur_fermee), nullptr);
}

}  // namespace

Resultat<std::string> demarrer_pont_socket(ParametresPontSocket p) {
  if (g_serveur != nullptr) return erreur("Serveur déjà démarré.");
  auto* sv = new Serveur{std::move(p), jeton_aleatoire(), nullptr};
  sv->soup = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr));
  // Answers are audio and peaks: compressing them costs more than the loopback saves.
  soup_server_remove_websocket_extension(sv->soup, SOUP_TYPE_WEBSOCKET_EXTENSION_DEFLATE);
  soup_server_add_handler(sv->soup, nullptr, sur_requete, nullptr, nullptr);
  soup_server_add_websocket_handler(sv->soup, nullptr, nullptr, nullptr, sur_connexion, nullptr, nullptr);
  GInetAddress* boucle = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* adresse = g_inet_socket_address_new(boucle, 0);
  g_object_unref(boucle);
  GError* e = nullptr;
  const bool ecoute = soup_server_listen(sv->soup, adresse, static_cast<SoupServerListenOptions>(0), &e);
  g_object_unref(adresse);
  if (!ecoute) {
    std::string texte = e != nullptr ? e->message : "écoute impossible";
    if (e != nullptr) g_error_free(e);
    g_object_unref(sv->soup);
    delete sv;
    return erreur(std::move(texte));
  }
  guint port = 0;
  GSList* uris = soup_server_get_uris(sv->soup);
  if (uris != nullptr) port = static_cast<guint>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  g_serveur = sv;
  return "ws://127.0.0.1:" + std::to_string(port) + "/" + sv->jeton;
}

}  // namespace ulma
