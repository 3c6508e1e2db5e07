// The page's fastest way to the commands, loaded by WebKit into its web process: a client
// of the command socket (the same handshake, token and frames) over the shell's abstract
// unix socket, read on the web process's main loop. Answers reach the page without going
// through WebKit's network process, and a binary answer becomes an ArrayBuffer over the
// very memory it was read into.
//
// Offered only to the top frame of a document of the page's origin, as the hidden global
// `__ulmaVoieLocale(rappels)` (configurable, not enumerable, for the bridge's script to
// take at document start): it opens one connection and returns `{send(texte), close()}`;
// `rappels.ouverte()` once the handshake is answered, `rappels.message(d)` with each
// frame (a string for text, an ArrayBuffer for binary), `rappels.fermee()` once at the
// end. The socket's name and the run's token come from the shell in the extension's
// initialisation data (a "(ss)" variant), never from the page.
#include <fcntl.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kPrefixePage = "ulma://localhost/";
constexpr std::uint64_t kTrameMax = 1ull << 31;  // larger than any answer the back end sends
constexpr int kDelaiEcritureS = 30;

std::string g_nom;    // of the abstract socket, without its leading NUL
std::string g_jeton;  // this run's token

struct Voie {
  guint64 numero = 0;
  guint64 page = 0;
  int fd = -1;
  guint source = 0;
  JSCContext* contexte = nullptr;
  JSCValue* rappels = nullptr;
  bool ouverte = false;    // the handshake was answered
  bool finie = false;      // closed; freed by whoever holds it last
  bool en_lecture = false; // inside the read callback, which frees it when finished
  std::vector<std::uint8_t> tampon;
  std::size_t debut = 0;
  std::size_t fin = 0;
  // The payload of a frame larger than what was buffered, read straight into its own
  // memory: a binary one into its ArrayBuffer (JavaScript's own memory: an ArrayBuffer
  // over memory of ours crashes the web process).
  std::uint8_t* charge = nullptr;
  JSCValue* tableau = nullptr;
  std::size_t longueur = 0;
  std::size_t recu = 0;
};

std::map<guint64, Voie*> g_voies;  // open connections, by number (web process main thread only)
guint64 g_prochaine = 1;

void appeler(Voie* v, const char* methode, JSCValue* valeur) {
  if (v->rappels == nullptr) return;
  JSCValue* r = valeur != nullptr
                    ? jsc_value_object_invoke_method(v->rappels, methode, JSC_TYPE_VALUE, valeur, G_TYPE_NONE)
                    : jsc_value_object_invoke_method(v->rappels, methode, G_TYPE_NONE);
  if (r != nullptr) g_object_unref(r);
  jsc_context_clear_exception(v->contexte);
}

void liberer(Voie* v) {
  if (v->tableau != nullptr) {
    g_object_unref(v->tableau);
  } else {
    g_free(v->charge);
  }
  if (v->rappels != nullptr) g_object_unref(v->rappels);
  if (v->contexte != nullptr) g_object_unref(v->contexte);
  delete v;
}

// Ends the connection once: the page hears `fermee` unless its document went (`avertir`
// false). Frees the connection unless the read callback runs, which then does.
void finir(Voie* v, bool avertir) {
  if (v->finie) return;
  v->finie = true;
  g_voies.erase(v->numero);
  if (v->source != 0 && !v->en_lecture) g_source_remove(v->source);
  v->source = 0;
  ::shutdown(v->fd, SHUT_RDWR);
  ::close(v->fd);
  v->fd = -1;
  if (avertir) appeler(v, "fermee", nullptr);
  if (!v->en_lecture) liberer(v);
}

// A new ArrayBuffer of `n` bytes and where its bytes are.
JSCValue* nouveau_tableau(JSCContext* c, std::size_t n, std::uint8_t*& octets) {
  JSCValue* vue = jsc_value_new_typed_array(c, JSC_TYPED_ARRAY_UINT8, n);
  JSCValue* tableau = jsc_value_typed_array_get_buffer(vue);
  g_object_unref(vue);
  gsize taille = 0;
  octets = static_cast<std::uint8_t*>(jsc_value_array_buffer_get_data(tableau, &taille));
  return tableau;
}

// A whole binary frame, its bytes in `tableau` (taken).
void livrer_tableau(Voie* v, JSCValue* tableau) {
  appeler(v, "message", tableau);
  g_object_unref(tableau);
}

// One whole frame from the back end, its payload in `donnees` (taken: g_free).
void livrer(Voie* v, std::uint8_t code, std::uint8_t* donnees, std::size_t n) {
  if (code == 0x2) {
    std::uint8_t* octets = nullptr;
    JSCValue* t = nouveau_tableau(v->contexte, n, octets);
    if (n > 0) std::memcpy(octets, donnees, n);
    g_free(donnees);
    livrer_tableau(v, t);
  } else if (code == 0x1) {
    GBytes* b = g_bytes_new_take(donnees, n);
    JSCValue* s = jsc_value_new_string_from_bytes(v->contexte, b);
    g_bytes_unref(b);
    appeler(v, "message", s);
    g_object_unref(s);
  } else if (code == 0x8) {
    g_free(donnees);
    finir(v, true);
  } else {
    g_free(donnees);  // pong and pings: the back end sends neither
  }
}

// Reads what the socket holds into the buffer; false at the end of the connection.
// `vide` tells that nothing was there to read.
bool remplir(Voie* v, bool& vide) {
  vide = false;
  if (v->debut > 0) {
    std::memmove(v->tampon.data(), v->tampon.data() + v->debut, v->fin - v->debut);
    v->fin -= v->debut;
    v->debut = 0;
  }
  if (v->tampon.size() - v->fin < (16 << 10)) v->tampon.resize(std::max<std::size_t>(v->tampon.size() * 2, 256 << 10));
  for (;;) {
    const ssize_t r = ::recv(v->fd, v->tampon.data() + v->fin, v->tampon.size() - v->fin, MSG_DONTWAIT);
    if (r > 0) {
      v->fin += static_cast<std::size_t>(r);
      return true;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      vide = true;
      return true;
    }
    return false;
  }
}

// Takes what the buffer holds: the handshake's answer, then whole frames; a frame larger
// than the buffer moves to its own memory. False when the connection must end.
bool analyser(Voie* v) {
  while (!v->finie && v->charge == nullptr) {
    const std::uint8_t* p = v->tampon.data() + v->debut;
    const std::size_t n = v->fin - v->debut;
    if (!v->ouverte) {
      const std::string_view t(reinterpret_cast<const char*>(p), n);
      const auto f = t.find("\r\n\r\n");
      if (f == std::string_view::npos) return n < (16 << 10);
      if (t.substr(0, 13) != "HTTP/1.1 101 ") return false;  // refused: the token, the peer
      v->debut += f + 4;
      v->ouverte = true;
      appeler(v, "ouverte", nullptr);
      continue;
    }
    if (n < 2) return true;
    const std::uint8_t code = p[0] & 0x0F;
    if ((p[0] & 0x80) == 0 || (p[1] & 0x80) != 0) return false;  // the back end never fragments nor masks
    std::uint64_t longueur = p[1] & 0x7F;
    std::size_t tete = 2;
    if (longueur == 126) {
      if (n < 4) return true;
      longueur = (std::uint64_t{p[2]} << 8) | p[3];
      tete = 4;
    } else if (longueur == 127) {
      if (n < 10) return true;
      longueur = 0;
      for (int i = 0; i < 8; ++i) longueur = (longueur << 8) | p[2 + i];
      tete = 10;
    }
    if (longueur > kTrameMax) return false;
    const std::size_t l = static_cast<std::size_t>(longueur);
    const std::size_t deja = std::min(l, n - tete);
    if (deja < l && code != 0x1 && code != 0x2) return false;  // only data frames are long
    if (deja < l && code == 0x2) {
      v->tableau = nouveau_tableau(v->contexte, l, v->charge);
      std::memcpy(v->charge, p + tete, deja);
    } else {
      auto* donnees = static_cast<std::uint8_t*>(g_malloc(l > 0 ? l : 1));
      std::memcpy(donnees, p + tete, deja);
      if (deja == l) {
        v->debut += tete + deja;
        livrer(v, code, donnees, l);
        continue;
      }
      v->charge = donnees;
    }
    v->debut += tete + deja;
    v->longueur = l;
    v->recu = deja;
  }
  return true;
}

gboolean sur_lisible(gint, GIOCondition, gpointer donnees) {
  const auto numero = static_cast<guint64>(reinterpret_cast<std::uintptr_t>(donnees));
  const auto i = g_voies.find(numero);
  if (i == g_voies.end()) return G_SOURCE_REMOVE;
  Voie* v = i->second;
  v->en_lecture = true;
  bool continuer = true;
  for (int tours = 0; continuer && !v->finie && tours < 64; ++tours) {
    if (v->charge != nullptr) {
      const ssize_t r = ::recv(v->fd, v->charge + v->recu, v->longueur - v->recu, MSG_DONTWAIT);
      if (r > 0) {
        v->recu += static_cast<std::size_t>(r);
        if (v->recu == v->longueur) {
          std::uint8_t* c = v->charge;
          JSCValue* t = v->tableau;
          v->charge = nullptr;
          v->tableau = nullptr;
          if (t != nullptr) {
            livrer_tableau(v, t);
          } else {
            livrer(v, 0x1, c, v->longueur);
          }
        }
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      finir(v, true);
      break;
    }
    bool vide = false;
    if (!remplir(v, vide) || !analyser(v)) {
      finir(v, true);
      break;
    }
    if (vide) break;
  }
  v->en_lecture = false;
  if (v->finie) {
    liberer(v);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// Writes all of `morceaux`, waiting on the socket (the back end reads every connection
// on a thread of its own, so it waits only on a full buffer, never on an answer).
bool tout_ecrire(int fd, iovec* morceaux, int n) {
  while (n > 0) {
    msghdr m{};
    m.msg_iov = morceaux;
    m.msg_iovlen = static_cast<std::size_t>(n);
    const ssize_t w = ::sendmsg(fd, &m, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    auto reste = static_cast<std::size_t>(w);
    while (n > 0 && reste >= morceaux->iov_len) {
      reste -= morceaux->iov_len;
      ++morceaux;
      --n;
    }
    if (n > 0) {
      morceaux->iov_base = static_cast<std::uint8_t*>(morceaux->iov_base) + reste;
      morceaux->iov_len -= reste;
    }
  }
  return true;
}

Voie* voie_de(gpointer donnees) {
  const auto i = g_voies.find(static_cast<guint64>(reinterpret_cast<std::uintptr_t>(donnees)));
  return i == g_voies.end() ? nullptr : i->second;
}

// send(texte): one text frame, masked with a zero key as a client's frames must be.
void envoyer(JSCValue* texte, gpointer donnees) {
  JSCContext* c = jsc_context_get_current();
  Voie* v = voie_de(donnees);
  if (v == nullptr || !v->ouverte) {
    jsc_context_throw(c, "connexion fermée");
    return;
  }
  gchar* s = jsc_value_to_string(texte);
  const std::size_t n = std::strlen(s);
  std::uint8_t tete[14];
  std::size_t t = 0;
  tete[t++] = 0x81;
  if (n < 126) {
    tete[t++] = static_cast<std::uint8_t>(0x80 | n);
  } else if (n <= 0xFFFF) {
    tete[t++] = 0x80 | 126;
    tete[t++] = static_cast<std::uint8_t>(n >> 8);
    tete[t++] = static_cast<std::uint8_t>(n);
  } else {
    tete[t++] = 0x80 | 127;
    for (int i = 7; i >= 0; --i) tete[t++] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(n) >> (8 * i));
  }
  for (int i = 0; i < 4; ++i) tete[t++] = 0;
  iovec morceaux[2] = {{tete, t}, {s, n}};
  const bool ecrit = tout_ecrire(v->fd, morceaux, 2);
  g_free(s);
  if (!ecrit) {
    jsc_context_throw(c, "connexion fermée");
    // the page hears the end from the main loop, not inside its own call
    const guint64 numero = v->numero;
    g_idle_add(
        [](gpointer d) -> gboolean {
          if (Voie* w = voie_de(d)) finir(w, true);
          return G_SOURCE_REMOVE;
        },
        reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(numero)));
  }
}

void fermer(gpointer donnees) {
  if (Voie* v = voie_de(donnees)) finir(v, false);
}

// __ulmaVoieLocale(rappels): connects and sends the handshake; the answer comes on the
// main loop. Throws when the socket cannot be reached.
JSCValue* ouvrir(JSCValue* rappels, gpointer donnees_page) {
  JSCContext* c = jsc_context_get_current();
  // Connected without waiting (a full backlog would hold the page's thread): a refusal
  // leaves the page on its other ways.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path + 1, g_nom.data(), std::min(g_nom.size(), sizeof a.sun_path - 1));
  const auto t = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + g_nom.size());
  const timeval delai{kDelaiEcritureS, 0};
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &delai, sizeof delai);
  const std::string poignee = "GET /" + g_jeton +
                              " HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: dWxtYS1wb250LWxvY2FsZQ==\r\nSec-WebSocket-Version: 13\r\n"
                              "Origin: ulma://localhost\r\n\r\n";
  iovec morceau{const_cast<char*>(poignee.data()), poignee.size()};
  const bool connecte = fd >= 0 && !g_nom.empty() && ::connect(fd, reinterpret_cast<sockaddr*>(&a), t) == 0 &&
                        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
  if (!connecte || !tout_ecrire(fd, &morceau, 1)) {
    if (fd >= 0) ::close(fd);
    jsc_context_throw(c, "connexion impossible");
    return nullptr;
  }
  auto* v = new Voie;
  v->numero = g_prochaine++;
  v->page = static_cast<guint64>(reinterpret_cast<std::uintptr_t>(donnees_page));
  v->fd = fd;
  v->contexte = JSC_CONTEXT(g_object_ref(c));
  v->rappels = JSC_VALUE(g_object_ref(rappels));
  g_voies[v->numero] = v;
  gpointer cle = reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(v->numero));
  v->source = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), sur_lisible, cle);

  JSCValue* objet = jsc_value_new_object(c, nullptr, nullptr);
  JSCValue* f_envoyer = jsc_value_new_function(c, "send", G_CALLBACK(envoyer), cle, nullptr, G_TYPE_NONE, 1, JSC_TYPE_VALUE);
  JSCValue* f_fermer = jsc_value_new_function(c, "close", G_CALLBACK(fermer), cle, nullptr, G_TYPE_NONE, 0);
  jsc_value_object_set_property(objet, "send", f_envoyer);
  jsc_value_object_set_property(objet, "close", f_fermer);
  g_object_unref(f_envoyer);
  g_object_unref(f_fermer);
  return objet;  // taken by the caller
}

void sur_fenetre_videe(WebKitScriptWorld* monde, WebKitWebPage* page, WebKitFrame* cadre, gpointer) {
  if (!webkit_frame_is_main_frame(cadre)) return;
  const guint64 id_page = webkit_web_page_get_id(page);
  // A new document in the page: the old one's connections go with it, unheard.
  std::vector<Voie*> anciennes;
  for (auto& [n, v] : g_voies) {
    if (v->page == id_page) anciennes.push_back(v);
  }
  for (Voie* v : anciennes) finir(v, false);
  const char* uri = webkit_frame_get_uri(cadre);
  if (uri == nullptr || std::string_view(uri).substr(0, kPrefixePage.size()) != kPrefixePage) return;
  JSCContext* c = webkit_frame_get_js_context_for_script_world(cadre, monde);
  JSCValue* global = jsc_context_get_global_object(c);
  JSCValue* f = jsc_value_new_function(c, "__ulmaVoieLocale", G_CALLBACK(ouvrir),
                                       reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(id_page)), nullptr,
                                       JSC_TYPE_VALUE, 1, JSC_TYPE_VALUE);
  jsc_value_object_define_property_data(global, "__ulmaVoieLocale", JSC_VALUE_PROPERTY_CONFIGURABLE, f);
  g_object_unref(f);
  g_object_unref(global);
  g_object_unref(c);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension*,
                                                                                const GVariant* donnees) {
  if (donnees == nullptr || !g_variant_is_of_type(const_cast<GVariant*>(donnees), G_VARIANT_TYPE("(ss)"))) return;
  const gchar* nom = nullptr;
  const gchar* jeton = nullptr;
  g_variant_get(const_cast<GVariant*>(donnees), "(&s&s)", &nom, &jeton);
  g_nom = nom;
  g_jeton = jeton;
  if (g_nom.empty() || g_jeton.empty()) return;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(sur_fenetre_videe), nullptr);
}
