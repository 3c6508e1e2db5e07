#include <gio/gio.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "coquille/pont_socket.h"
#include "coquille/serveur_fichiers.h"
#include "plateforme/coquille.h"
#include "plateforme/pair_local.h"
#include "plateforme/pont_socket.h"

namespace ulma {

namespace {

// Larger than any JSON arguments the page sends; raw bodies go through the scheme.
constexpr guint64 kMessageMax = 64u << 20;

struct Connexion;

// One answer waiting for the server's thread: a text frame, maybe then a binary one.
struct Envoi {
  std::shared_ptr<Connexion> connexion;
  std::string texte;
  std::optional<Octets> binaire;
};

struct Serveur {
  ParametresPontSocket p;
  std::string jeton;
  GMainContext* contexte = nullptr;  // the server's thread's; immutable once started
  SoupServer* soup = nullptr;        // server's thread only
  // Requests handed to the user-interface thread and not handed over yet: while there
  // are any, later ones follow them there, so that commands start in the page's order.
  std::atomic<unsigned> vers_ui{0};
  std::mutex mutex;
  std::vector<Envoi> a_envoyer;  // under mutex
  bool vidage_prevu = false;     // under mutex: a flush of a_envoyer is posted
};

Serveur* g_serveur = nullptr;  // set once before any connection; lives as long as the process

bool sur_le_fil_du_serveur() { return g_main_context_is_owner(g_serveur->contexte); }

// A reference on a connection, for answers that arrive later from another thread. The
// last reference may go on any thread: it is given back on the server's.
struct Connexion {
  SoupWebsocketConnection* c;
  explicit Connexion(SoupWebsocketConnection* x) : c(SOUP_WEBSOCKET_CONNECTION(g_object_ref(x))) {}
  ~Connexion() {
    if (sur_le_fil_du_serveur()) {
      g_object_unref(c);
      return;
    }
    g_main_context_invoke_full(
        g_serveur->contexte, G_PRIORITY_DEFAULT,
        [](gpointer x) -> gboolean {
          g_object_unref(x);
          return G_SOURCE_REMOVE;
        },
        c, nullptr);
  }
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

// The bytes of `o`, handed to GLib without a copy.
template <class T>
GBytes* sans_copie(T&& o) {
  auto* garde = new std::decay_t<T>(std::forward<T>(o));
  return g_bytes_new_with_free_func(
      garde->data(), garde->size(), [](gpointer x) { delete static_cast<std::decay_t<T>*>(x); }, garde);
}

// On the server's thread.
void envoyer(SoupWebsocketConnection* c, std::string texte, std::optional<Octets> binaire) {
  if (soup_websocket_connection_get_state(c) != SOUP_WEBSOCKET_STATE_OPEN) return;
  // A text frame must be UTF-8, or the page's end fails the connection: invalid bytes
  // (a file name in an error text) become U+FFFD, as the scheme's text() would read them.
  GBytes* t = nullptr;
  if (g_utf8_validate_len(texte.data(), texte.size(), nullptr)) {
    t = sans_copie(std::move(texte));
  } else {
    gchar* valide = g_utf8_make_valid(texte.data(), static_cast<gssize>(texte.size()));
    t = g_bytes_new_take(valide, std::strlen(valide));
  }
  soup_websocket_connection_send_message(c, SOUP_WEBSOCKET_DATA_TEXT, t);
  g_bytes_unref(t);
  if (!binaire) return;
  GBytes* b = sans_copie(std::move(*binaire));
  soup_websocket_connection_send_message(c, SOUP_WEBSOCKET_DATA_BINARY, b);
  g_bytes_unref(b);
}

// On the server's thread: every answer queued so far, in the order they came.
gboolean vider(gpointer) {
  std::vector<Envoi> lot;
  {
    std::lock_guard v(g_serveur->mutex);
    lot.swap(g_serveur->a_envoyer);
    g_serveur->vidage_prevu = false;
  }
  for (Envoi& e : lot) envoyer(e.connexion->c, std::move(e.texte), std::move(e.binaire));
  return G_SOURCE_REMOVE;
}

// From any thread. Answers that come while a flush is posted ride with it: one wake-up
// of the server's thread for all of them.
void envoyer_depuis(std::shared_ptr<Connexion> connexion, std::string texte, std::optional<Octets> binaire) {
  if (sur_le_fil_du_serveur()) {
    envoyer(connexion->c, std::move(texte), std::move(binaire));
    return;
  }
  bool reveiller = false;
  {
    std::lock_guard v(g_serveur->mutex);
    g_serveur->a_envoyer.push_back({std::move(connexion), std::move(texte), std::move(binaire)});
    reveiller = !std::exchange(g_serveur->vidage_prevu, true);
  }
  if (reveiller) g_main_context_invoke_full(g_serveur->contexte, G_PRIORITY_DEFAULT, vider, nullptr, nullptr);
}

void sur_message(SoupWebsocketConnection* c, gint type, GBytes* message, gpointer) {
  gsize taille = 0;
  const auto* donnees = static_cast<const char*>(g_bytes_get_data(message, &taille));
  const std::string_view texte(donnees != nullptr ? donnees : "", taille);
  const auto m = type == SOUP_WEBSOCKET_DATA_TEXT ? lire_message_socket(texte) : std::nullopt;
  // The page sends only request frames: anything else ends the connection (the page
  // then goes back to the scheme).
  if (!m) {
    soup_websocket_connection_close(c, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, nullptr);
    return;
  }
  Serveur& s = *g_serveur;
  EnvoiSocket envoi = [connexion = std::make_shared<Connexion>(c)](std::string t, std::optional<Octets> b) {
    envoyer_depuis(connexion, std::move(t), std::move(b));
  };
  if (s.vers_ui.load() == 0 && !(s.p.sur_ui && s.p.sur_ui(m->nom))) {
    traiter_message_socket(texte, s.p.fenetre, s.p.commandes, std::move(envoi));
    return;
  }
  ++s.vers_ui;
  auto repli = envoi;
  const bool pris = poster_sur_ui([trame = std::string(texte), envoi = std::move(envoi)]() mutable {
    traiter_message_socket(trame, g_serveur->p.fenetre, g_serveur->p.commandes, std::move(envoi));
    --g_serveur->vers_ui;
  });
  if (!pris) {
    --s.vers_ui;
    repli(std::to_string(m->id) + " e\nL'interface ne prend plus de travail : la fenêtre est fermée.", std::nullopt);
  }
}

void sur_fermee(SoupWebsocketConnection* c, gpointer) { g_object_unref(c); }

void sur_connexion(SoupServer*, SoupServerMessage* msg, const char*, SoupWebsocketConnection* c, gpointer) {
  g_object_ref(c);  // released when it closes
  // Requests and answers are single frames, each awaited: nothing to gain from holding
  // the tail of one back for the acknowledgement of the one before.
  if (GSocket* brut = soup_server_message_get_socket(msg)) g_socket_set_option(brut, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
  soup_websocket_connection_set_max_incoming_payload_size(c, kMessageMax);
  g_signal_connect(c, "message", G_CALLBACK(sur_message), nullptr);
  g_signal_connect(c, "closed", G_CALLBACK(sur_fermee), nullptr);
}

// On the server's thread, with its context pushed: listens, or says why it cannot.
Resultat<guint> ecouter(Serveur* sv) {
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
    sv->soup = nullptr;
    return erreur(std::move(texte));
  }
  guint port = 0;
  GSList* uris = soup_server_get_uris(sv->soup);
  if (uris != nullptr) port = static_cast<guint>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return port;
}

}  // namespace

Resultat<std::string> demarrer_pont_socket(ParametresPontSocket p) {
  if (g_serveur != nullptr) return erreur("Serveur déjà démarré.");
  auto* sv = new Serveur;
  sv->p = std::move(p);
  sv->jeton = jeton_aleatoire();
  sv->contexte = g_main_context_new();
  g_serveur = sv;
  std::promise<Resultat<guint>> promesse;
  auto port = promesse.get_future();
  // The thread serves until the process ends.
  std::thread([sv, promesse = std::move(promesse)]() mutable {
    g_main_context_push_thread_default(sv->contexte);
    auto r = ecouter(sv);
    const bool ok = r.ok();
    promesse.set_value(std::move(r));
    if (!ok) return;
    GMainLoop* boucle = g_main_loop_new(sv->contexte, FALSE);
    g_main_loop_run(boucle);
  }).detach();
  auto r = port.get();
  if (!r.ok()) return std::move(r).prendre_erreur();
  return "ws://127.0.0.1:" + std::to_string(*r) + "/" + sv->jeton;
}

}  // namespace ulma
