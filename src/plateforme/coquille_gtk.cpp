#include <glib-unix.h>
#include <time.h>
#include <unistd.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>
#include <string_view>

#include "commandes/aiguillage.h"
#include "commun/configuration.h"
#include "coquille/accueil_commandes.h"
#include "coquille/pont.h"
#include "coquille/rendu.h"
#include "plateforme/clavier.h"
#include "plateforme/coquille.h"
#include "plateforme/fenetre.h"
#include "plateforme/fenetre_gtk.h"
#include "plateforme/pont_socket.h"

namespace ulma {

namespace {

struct Coquille {
  const ParametresCoquille* p = nullptr;
  GtkApplication* application = nullptr;
  GtkWidget* fenetre = nullptr;
  WebKitWebView* vue = nullptr;
  std::unique_ptr<Fenetre> fenetre_appel;
};

Coquille g_coquille;  // user-interface thread only

// Closures handed to the main loop and not yet run. When the loop has ended, posting is
// refused and the ones still waiting are dropped unrun, which closes their callers'
// channels: no thread stays waiting on work that can no longer run.
struct PosteUi {
  std::mutex mutex;  // guards ferme and en_attente
  bool ferme = false;
  std::vector<std::shared_ptr<std::function<void()>>> en_attente;
};
PosteUi g_poste;

// On the user-interface thread, once its loop has ended.
void fermer_poste_ui() {
  std::vector<std::shared_ptr<std::function<void()>>> restes;
  {
    std::lock_guard v(g_poste.mutex);
    g_poste.ferme = true;
    restes.swap(g_poste.en_attente);
  }
  for (auto& place : restes) *place = nullptr;  // the closure goes, its channel closes
}

constexpr std::string_view kAdressePage = "ulma://localhost/Ulma.html";

bool commence_par(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A DRM render node this process may open (a hardware OpenGL driver can be loaded).
bool noeud_rendu_drm() {
  GDir* d = g_dir_open("/dev/dri", 0, nullptr);
  if (d == nullptr) return false;
  bool trouve = false;
  while (const char* nom = g_dir_read_name(d)) {
    if (!commence_par(nom, "renderD")) continue;
    const std::string chemin = std::string("/dev/dri/") + nom;
    if (access(chemin.c_str(), R_OK | W_OK) == 0) {
      trouve = true;
      break;
    }
  }
  g_dir_close(d);
  return trouve;
}

void finir(WebKitURISchemeRequest* req, guint statut, const char* type, GBytes* corps) {
  GInputStream* flux = g_memory_input_stream_new_from_bytes(corps);
  WebKitURISchemeResponse* rep = webkit_uri_scheme_response_new(flux, static_cast<gint64>(g_bytes_get_size(corps)));
  webkit_uri_scheme_response_set_status(rep, statut, nullptr);
  webkit_uri_scheme_response_set_content_type(rep, type);
  // The headers given here replace the response's: the content type must be among them,
  // or the page sees none (and cannot tell a binary reply).
  SoupMessageHeaders* entetes = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(entetes, "Content-Type", type);
  soup_message_headers_append(entetes, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(rep, entetes);
  webkit_uri_scheme_request_finish_with_response(req, rep);
  g_object_unref(rep);
  g_object_unref(flux);
}

void finir_texte(WebKitURISchemeRequest* req, guint statut, std::string texte) {
  GBytes* b = g_bytes_new(texte.data(), texte.size());
  finir(req, statut, "text/plain; charset=utf-8", b);
  g_bytes_unref(b);
}

void finir_reponse(WebKitURISchemeRequest* req, Reponse&& r) {
  switch (r.genre) {
    case Reponse::Genre::Json: {
      GBytes* b = g_bytes_new(r.texte.data(), r.texte.size());
      finir(req, 200, "application/json", b);
      g_bytes_unref(b);
      break;
    }
    case Reponse::Genre::Binaire: {
      auto* o = new Octets(std::move(r.octets));
      GBytes* b = g_bytes_new_with_free_func(o->data(), o->size(), [](gpointer p) { delete static_cast<Octets*>(p); }, o);
      finir(req, 200, "application/octet-stream", b);
      g_bytes_unref(b);
      break;
    }
    case Reponse::Genre::Echec: finir_texte(req, 500, std::move(r.texte)); break;
  }
}

// Reads the whole request body (empty when there is none).
Octets lire_corps(WebKitURISchemeRequest* req) {
  Octets o;
  GInputStream* flux = webkit_uri_scheme_request_get_http_body(req);
  if (flux == nullptr) return o;
  std::uint8_t tampon[65536];
  for (;;) {
    const gssize n = g_input_stream_read(flux, tampon, sizeof tampon, nullptr, nullptr);
    if (n <= 0) break;
    o.insert(o.end(), tampon, tampon + n);
  }
  g_object_unref(flux);
  return o;
}

void traiter_commande(WebKitURISchemeRequest* req, std::string nom) {
  DemandeCommande d;
  d.nom = std::move(nom);
  const char* methode = webkit_uri_scheme_request_get_http_method(req);
  d.methode = methode != nullptr ? methode : "";
  if (SoupMessageHeaders* entetes = webkit_uri_scheme_request_get_http_headers(req)) {
    if (const char* o = soup_message_headers_get_one(entetes, "Origin")) d.origine = o;
    if (const char* t = soup_message_headers_get_one(entetes, "Content-Type")) d.type = t;
  }
  WebKitWebView* vue = webkit_uri_scheme_request_get_web_view(req);
  const char* adresse_vue = vue != nullptr ? webkit_web_view_get_uri(vue) : nullptr;
  d.vue_de_la_page = vue != nullptr && vue == g_coquille.vue;
  d.adresse_vue = adresse_vue != nullptr ? adresse_vue : "";
  d.fenetre = g_coquille.fenetre_appel.get();

  // The answer may come from any thread; it is delivered on the main context.
  g_object_ref(req);
  auto repondu = std::make_shared<std::atomic<bool>>(false);
  Repondeur repondre = [req, repondu](Reponse reponse) {
    if (repondu->exchange(true)) return;
    if (g_main_context_is_owner(g_main_context_default())) {
      finir_reponse(req, std::move(reponse));
      g_object_unref(req);
      return;
    }
    poster_sur_ui([req, reponse = std::move(reponse)]() mutable {
      finir_reponse(req, std::move(reponse));
      g_object_unref(req);
    });
  };
  const auto refus = accueillir_commande(std::move(d), [req] { return lire_corps(req); }, g_coquille.p->commandes,
                                         std::move(repondre));
  if (refus) {
    repondu->store(true);
    finir_texte(req, refus->statut, refus->texte);
    g_object_unref(req);
  }
}

// The About box's data, made at build time from the linked program, lies beside it.
void servir_apropos(WebKitURISchemeRequest* req) {
  gchar* programme = g_file_read_link("/proc/self/exe", nullptr);
  gchar* dossier = programme != nullptr ? g_path_get_dirname(programme) : nullptr;
  gchar* chemin = dossier != nullptr ? g_build_filename(dossier, "apropos.json", nullptr) : nullptr;
  gchar* texte = nullptr;
  gsize taille = 0;
  const bool lu = chemin != nullptr && g_file_get_contents(chemin, &texte, &taille, nullptr);
  g_free(chemin);
  g_free(dossier);
  g_free(programme);
  if (!lu) {
    finir_texte(req, 404, "Introuvable.");
    return;
  }
  GBytes* b = g_bytes_new_take(texte, taille);
  finir(req, 200, "application/json", b);
  g_bytes_unref(b);
}

void sur_requete_ulma(WebKitURISchemeRequest* req, gpointer) {
  const std::string_view adresse = webkit_uri_scheme_request_get_uri(req);
  const std::string_view chemin = webkit_uri_scheme_request_get_path(req);
  if (!commence_par(adresse, "ulma://localhost/")) {
    finir_texte(req, 404, "Introuvable.");
    return;
  }
  // The page percent-encodes the command name: the name as sent is the decoded one.
  gchar* decode = g_uri_unescape_string(std::string(chemin).c_str(), nullptr);
  std::optional<std::string> nom = commande_du_chemin(decode != nullptr ? std::string_view(decode) : chemin);
  g_free(decode);
  if (nom) {
    traiter_commande(req, std::move(*nom));
    return;
  }
  if (chemin == "/" || chemin == "/Ulma.html") {
    auto page = g_coquille.p->page();
    if (!page) {
      finir_texte(req, 500, "Page endommagée.");
      return;
    }
    auto* s = new std::string(std::move(*page));
    GBytes* b = g_bytes_new_with_free_func(s->data(), s->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, s);
    finir(req, 200, "text/html; charset=utf-8", b);
    g_bytes_unref(b);
    return;
  }
  if (chemin == "/apropos.json") {
    servir_apropos(req);
    return;
  }
  finir_texte(req, 404, "Introuvable.");
}

// The web-process extensions' folder: ULMA_EXTENSIONS_WEB when set, else "extensions-web"
// beside the program.
std::string dossier_extensions_web() {
  if (const char* d = std::getenv("ULMA_EXTENSIONS_WEB"); d != nullptr) return d;
  gchar* programme = g_file_read_link("/proc/self/exe", nullptr);
  gchar* dossier = programme != nullptr ? g_path_get_dirname(programme) : nullptr;
  std::string r = dossier != nullptr ? std::string(dossier) + "/extensions-web" : std::string();
  g_free(dossier);
  g_free(programme);
  return r;
}

// Navigation stays on the page's origin; new windows are never opened.
gboolean sur_decision(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(d);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* a = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
    WebKitURIRequest* rq = webkit_navigation_action_get_request(a);
    const std::string_view uri = webkit_uri_request_get_uri(rq);
    const bool permise = commence_par(uri, "ulma://localhost/") || uri == "about:blank" || uri == "about:srcdoc";
    if (!permise) {
      webkit_policy_decision_ignore(d);
      return TRUE;
    }
  }
  return FALSE;
}

WebKitWebView* sur_creer_vue(WebKitAutomationSession*, gpointer) { return g_coquille.vue; }

void sur_automatisation(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Ulma");
  const auto& v = g_coquille.p->configuration->version_lue;
  webkit_application_info_set_version(info, v.majeur, v.mineur, v.correctif);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(sur_creer_vue), nullptr);
}

WebKitWebView* creer_vue() {
  const ParametresCoquille& p = *g_coquille.p;
  // The command socket serves the window's calls; without it the scheme serves them all.
  std::optional<std::string> socket;
  std::optional<AdressesPontSocket> adresses;
  if (auto a = demarrer_pont_socket({p.commandes, g_coquille.fenetre_appel.get(), p.commande_sur_ui}); a.ok()) {
    adresses = *a;
    socket = adresses->web;
  }
  const std::string script_pont = p.script_pont ? p.script_pont(std::move(socket), etiquettes_clavier()) : std::string();
  WebKitWebsiteDataManager* donnees =
      webkit_website_data_manager_new("base-data-directory", p.dossier_donnees_vue.c_str(), "base-cache-directory",
                                      p.dossier_cache_vue.c_str(), nullptr);
  WebKitWebContext* contexte = webkit_web_context_new_with_website_data_manager(donnees);
  g_object_unref(donnees);
  webkit_web_context_register_uri_scheme(contexte, "ulma", sur_requete_ulma, nullptr, nullptr);
  // The web process's own client of the command socket, loaded from the extensions'
  // folder, is told the unix socket and the token here, never by the page.
  if (adresses && !adresses->local.empty()) {
    const std::string dossier = dossier_extensions_web();
    webkit_web_context_set_web_extensions_directory(contexte, dossier.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(
        contexte, g_variant_new("(ss)", adresses->local.c_str(), adresses->jeton.c_str()));
  }
  // "pt_PT.UTF-8" → "pt-PT", so navigator.languages and Intl follow the desktop.
  std::vector<std::string> langues;
  for (const auto& nom : p.langues) {
    std::string l = nom.substr(0, nom.find_first_of(".@"));
    for (char& c : l) {
      if (c == '_') c = '-';
    }
    if (!l.empty() && std::find(langues.begin(), langues.end(), l) == langues.end()) langues.push_back(l);
  }
  if (!langues.empty()) {
    std::vector<const gchar*> noms;
    for (const auto& l : langues) noms.push_back(l.c_str());
    noms.push_back(nullptr);
    webkit_web_context_set_preferred_languages(contexte, noms.data());
  }
  WebKitSecurityManager* securite = webkit_web_context_get_security_manager(contexte);
  webkit_security_manager_register_uri_scheme_as_secure(securite, "ulma");
  if (p.automatisation) {
    webkit_web_context_set_automation_allowed(contexte, TRUE);
    g_signal_connect(contexte, "automation-started", G_CALLBACK(sur_automatisation), nullptr);
  }

  WebKitUserContentManager* contenu = webkit_user_content_manager_new();
  const gchar* permis[] = {"ulma://localhost/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(script_pont.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, permis, nullptr);
  webkit_user_content_manager_add_script(contenu, script);
  webkit_user_script_unref(script);

  WebKitSettings* reglages = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(reglages, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(reglages, p.automatisation);
  webkit_settings_set_enable_webaudio(reglages, TRUE);
  webkit_settings_set_enable_webgl(reglages, TRUE);
  // Over a software OpenGL the accelerated compositing composites the whole window on the
  // CPU (llvmpipe) at every change on screen, however small: a moving play head costs as
  // much as a new page. Painted without it, only the changed strip is painted again, and
  // WebGL canvases still reach the screen (read back into the painted page).
  if (opengl_logiciel(std::getenv("LIBGL_ALWAYS_SOFTWARE"), std::getenv("GALLIUM_DRIVER"), noeud_rendu_drm())) {
    webkit_settings_set_hardware_acceleration_policy(reglages, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  webkit_settings_set_enable_media(reglages, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(reglages, FALSE);

  // Playback starts from orders that are no user gesture (the mailbox, the remote, the
  // shortcuts): media may start without one.
  WebKitWebsitePolicies* politiques = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  auto* vue = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexte, "user-content-manager",
                                           contenu, "settings", reglages, "website-policies", politiques,
                                           "is-controlled-by-automation", p.automatisation ? TRUE : FALSE, nullptr));
  g_object_unref(politiques);
  g_object_unref(reglages);
  g_object_unref(contenu);
  g_object_unref(contexte);
  g_signal_connect(vue, "decide-policy", G_CALLBACK(sur_decision), nullptr);
  return vue;
}

void ramener_fenetre() {
  if (g_coquille.fenetre == nullptr) return;
  gtk_window_deiconify(GTK_WINDOW(g_coquille.fenetre));
  gtk_widget_show(g_coquille.fenetre);
  gtk_window_present(GTK_WINDOW(g_coquille.fenetre));
}

// The close steps, then the end of the process with 0: nothing waits on the main loop's
// return, which a nested loop (a modal dialog), a hold on the application or busy
// workers could put off.
[[noreturn]] void finir_processus() {
  if (g_coquille.p->fermeture) g_coquille.p->fermeture();
  std::fflush(nullptr);
  std::_Exit(0);
}

gboolean sur_demande_fermeture(GtkWidget*, GdkEvent*, gpointer) {
  if (g_coquille.p->fermeture) g_coquille.p->fermeture();
  return FALSE;  // the close goes on
}

// However the window goes (its close button, the window manager, the view's close
// request), the process ends with it.
void sur_destruction(GtkWidget*, gpointer) {
  g_coquille.fenetre = nullptr;
  finir_processus();
}

// The view asks to be closed: window.close() in the page, or the automation driver
// closing its browsing context at the end of a session. The window closes.
void sur_fermeture_vue(WebKitWebView*, gpointer) {
  if (g_coquille.fenetre != nullptr) gtk_widget_destroy(g_coquille.fenetre);
}

// The end of the session (SIGTERM, SIGHUP, or the session bus gone).
gboolean sur_fin_de_session(gpointer) { finir_processus(); }

void sur_fin_annoncee(GApplication*, gpointer) {
  if (g_coquille.p->fermeture) g_coquille.p->fermeture();
}

// ---- files dropped from other programs --------------------------------------
// The view's own drop handling is WebKit's; a drag of files from another program
// (`text/uri-list`, no source widget of ours) is taken here instead, before WebKit's
// handlers, and handed to the page as mailbox messages with the dropped paths. A drag
// out of our own view that comes back is left to WebKit (the page ignores it).

bool depot_externe(GdkDragContext* contexte) {
  if (gtk_drag_get_source_widget(contexte) != nullptr) return false;
  for (GList* l = gdk_drag_context_list_targets(contexte); l != nullptr; l = l->next) {
    if (GDK_POINTER_TO_ATOM(l->data) == gdk_atom_intern_static_string("text/uri-list")) return true;
  }
  return false;
}

bool g_depot_dedans = false;  // UI thread: "depot:entre" was sent for the drag over the view

void poster_depot(std::string message) {
  if (g_coquille.p->depot) g_coquille.p->depot(std::move(message));
}

gboolean sur_depot_mouvement(GtkWidget*, GdkDragContext* contexte, gint, gint, guint temps, gpointer) {
  if (!depot_externe(contexte)) return FALSE;
  if (!g_depot_dedans) {
    g_depot_dedans = true;
    poster_depot("depot:entre");
  }
  gdk_drag_status(contexte, GDK_ACTION_COPY, temps);
  return TRUE;
}

void sur_depot_sortie(GtkWidget* vue, GdkDragContext* contexte, guint, gpointer) {
  if (!depot_externe(contexte)) return;
  if (g_depot_dedans) {
    g_depot_dedans = false;
    poster_depot("depot:sort");
  }
  g_signal_stop_emission_by_name(vue, "drag-leave");
}

gboolean sur_depot_lache(GtkWidget* vue, GdkDragContext* contexte, gint, gint, guint temps, gpointer) {
  if (!depot_externe(contexte)) return FALSE;
  gtk_drag_get_data(vue, contexte, gdk_atom_intern_static_string("text/uri-list"), temps);
  return TRUE;
}

void sur_depot_donnees(GtkWidget* vue, GdkDragContext* contexte, gint, gint, GtkSelectionData* donnees, guint,
                       guint temps, gpointer) {
  if (!depot_externe(contexte)) return;
  g_signal_stop_emission_by_name(vue, "drag-data-received");
  gchar** uris = gtk_selection_data_get_uris(donnees);
  std::string liste = "[";
  bool premier = true;
  for (gchar** u = uris; u != nullptr && *u != nullptr; ++u) {
    gchar* chemin = g_filename_from_uri(*u, nullptr, nullptr);  // local files only
    if (chemin == nullptr) continue;
    if (!premier) liste += ',';
    ajouter_chaine_json(liste, chemin, true);
    premier = false;
    g_free(chemin);
  }
  liste += ']';
  g_strfreev(uris);
  gtk_drag_finish(contexte, !premier, FALSE, temps);
  g_depot_dedans = false;
  if (!premier) poster_depot("depot:" + liste);
}

// The desktop's dark setting: the colour scheme of the desktop's settings when it
// says one, else a theme name ending in "-dark" or ":dark", else GTK's own preference.
bool bureau_sombre(std::string_view schema, std::string_view theme, bool prefere_sombre) {
  if (schema == "prefer-dark") return true;
  if (schema == "prefer-light") return false;
  auto finit = [&](std::string_view f) {
    if (theme.size() < f.size()) return false;
    return std::equal(f.begin(), f.end(), theme.end() - static_cast<std::ptrdiff_t>(f.size()),
                      [](char a, char b) { return g_ascii_tolower(a) == b; });
  };
  return finit("-dark") || finit(":dark") || prefere_sombre;
}

struct Apparence {
  GSettings* interface = nullptr;  // null without the desktop's schema
  int dernier = -1;                 // last state posted: -1 none yet, 0 light, 1 dark
};
Apparence g_apparence;  // user-interface thread only

std::string texte_reglage(GSettings* s, const char* cle) {
  GSettingsSchema* schema = nullptr;
  g_object_get(s, "settings-schema", &schema, nullptr);
  const bool a = schema != nullptr && g_settings_schema_has_key(schema, cle);
  if (schema != nullptr) g_settings_schema_unref(schema);
  if (!a) return {};
  gchar* v = g_settings_get_string(s, cle);
  std::string r = v != nullptr ? v : "";
  g_free(v);
  return r;
}

// Posts "apparence:sombre" or "apparence:clair" when the state differs from the last posted.
void publier_apparence() {
  std::string schema, theme;
  if (g_apparence.interface != nullptr) {
    schema = texte_reglage(g_apparence.interface, "color-scheme");
    theme = texte_reglage(g_apparence.interface, "gtk-theme");
  }
  gboolean prefere = FALSE;
  gchar* nom = nullptr;
  if (GtkSettings* gs = gtk_settings_get_default()) g_object_get(gs, "gtk-application-prefer-dark-theme", &prefere, "gtk-theme-name", &nom, nullptr);
  // GTK's own theme (XSETTINGS on X11) counts as well as the desktop's settings.
  const std::string gtk = nom != nullptr ? nom : "";
  g_free(nom);
  const bool sombre = bureau_sombre(schema, theme, prefere != FALSE) || (schema != "prefer-light" && bureau_sombre({}, gtk, false));
  const int etat = sombre ? 1 : 0;
  if (etat == g_apparence.dernier) return;
  g_apparence.dernier = etat;
  poster_depot(etat == 1 ? "apparence:sombre" : "apparence:clair");
}

void sur_apparence(gpointer, gpointer, gpointer) { publier_apparence(); }

// Follows the desktop's interface settings and GTK's own theme while the window lives.
void suivre_apparence() {
  if (GSettingsSchemaSource* source = g_settings_schema_source_get_default()) {
    if (GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)) {
      g_settings_schema_unref(schema);
      g_apparence.interface = g_settings_new("org.gnome.desktop.interface");
      g_signal_connect(g_apparence.interface, "changed", G_CALLBACK(sur_apparence), nullptr);
    }
  }
  if (GtkSettings* gs = gtk_settings_get_default()) {
    g_signal_connect(gs, "notify::gtk-theme-name", G_CALLBACK(sur_apparence), nullptr);
    g_signal_connect(gs, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(sur_apparence), nullptr);
  }
  publier_apparence();
}

void accepter_depots(WebKitWebView* vue) {
  g_signal_connect(vue, "drag-motion", G_CALLBACK(sur_depot_mouvement), nullptr);
  g_signal_connect(vue, "drag-leave", G_CALLBACK(sur_depot_sortie), nullptr);
  g_signal_connect(vue, "drag-drop", G_CALLBACK(sur_depot_lache), nullptr);
  g_signal_connect(vue, "drag-data-received", G_CALLBACK(sur_depot_donnees), nullptr);
}

// ---- keys ---------------------------------------------------------------------
// X gives Shift + Tab as ISO_Left_Tab, a key the view names "Unidentified" (only its code
// and key code stay Tab's): rewritten to Tab, the Shift held, before the view reads it, so
// the page's key handlers see "Tab" with Shift as for the plain key. Keys handed to the
// view by other routes (synthesised ones) may still come unnamed: the page also reads Tab
// by its code.
gboolean sur_touche(GtkWidget*, GdkEventKey* e, gpointer) {
  if (e->keyval == GDK_KEY_ISO_Left_Tab) e->keyval = GDK_KEY_Tab;
  return FALSE;
}

void lire_touches(WebKitWebView* vue) {
  g_signal_connect(vue, "key-press-event", G_CALLBACK(sur_touche), nullptr);
  g_signal_connect(vue, "key-release-event", G_CALLBACK(sur_touche), nullptr);
}

// The page goes to the view whole, under its own address (same origin, same storage):
// served through the scheme, the view reads a response back in 8 KB pieces, each a trip
// through both processes' main loops, which took seconds for the page while the view's
// processes start on a busy machine. A reload goes through the scheme.
void charger_page(WebKitWebView* vue) {
  auto page = g_coquille.p->page();
  if (!page) {
    webkit_web_view_load_uri(vue, std::string(kAdressePage).c_str());  // answers "Page endommagée."
    return;
  }
  auto* s = new std::string(std::move(*page));
  GBytes* b = g_bytes_new_with_free_func(s->data(), s->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, s);
  webkit_web_view_load_bytes(vue, b, "text/html", "utf-8", std::string(kAdressePage).c_str());
  g_bytes_unref(b);
}

void creer_fenetre(GtkApplication* app) {
  const ConfigurationFenetre& f = g_coquille.p->configuration->fenetre;
  GtkWidget* w = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(w), f.titre.c_str());
  gtk_window_set_default_size(GTK_WINDOW(w), f.largeur, f.hauteur);
  if (f.centree) gtk_window_set_position(GTK_WINDOW(w), GTK_WIN_POS_CENTER);
  gtk_window_set_icon_name(GTK_WINDOW(w), "com.brisvanestudios.ulma");
  g_coquille.fenetre = w;
  g_signal_connect(w, "delete-event", G_CALLBACK(sur_demande_fermeture), nullptr);
  g_signal_connect(w, "destroy", G_CALLBACK(sur_destruction), nullptr);
  g_coquille.fenetre_appel = std::make_unique<Fenetre>(GTK_WINDOW(w));
  g_coquille.vue = creer_vue();
  g_signal_connect(g_coquille.vue, "close", G_CALLBACK(sur_fermeture_vue), nullptr);
  accepter_depots(g_coquille.vue);
  lire_touches(g_coquille.vue);
  suivre_apparence();
  gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(g_coquille.vue));
  gtk_widget_show_all(w);
  charger_page(g_coquille.vue);
  if (g_coquille.p->mise_en_place) g_coquille.p->mise_en_place();
}

gint64 maintenant_boot() {
  timespec t{};
  clock_gettime(CLOCK_BOOTTIME, &t);
  return static_cast<gint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// This process's start, in nanoseconds of the boot clock (the kernel's record, so the
// loading of the libraries counts); the boot clock now when it cannot be read.
gint64 debut_du_processus() {
  std::ifstream f("/proc/self/stat");
  const std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const auto fin_nom = stat.rfind(')');
  const long tics = sysconf(_SC_CLK_TCK);
  if (fin_nom == std::string::npos || tics <= 0) return maintenant_boot();
  // After "pid (comm) ", the start time is the 22nd field of the line.
  std::size_t i = fin_nom + 2;
  for (int champ = 3; champ < 22 && i != std::string::npos; ++champ) {
    i = stat.find(' ', i);
    if (i != std::string::npos) ++i;
  }
  if (i == std::string::npos) return maintenant_boot();
  const long long debut = std::strtoll(stat.c_str() + i, nullptr, 10);
  return debut > 0 ? static_cast<gint64>(debut) * (1000000000 / tics) : maintenant_boot();
}

constexpr const char* kCleDebut = "ulma-debut";

// The application, with one addition to what a later launch sends to the first
// instance: when this launch started (the first instance groups launches by it).
struct ApplicationUlma {
  GtkApplication parent;
};
struct ApplicationUlmaClass {
  GtkApplicationClass parent_class;
};
G_DEFINE_TYPE(ApplicationUlma, application_ulma, GTK_TYPE_APPLICATION)

void ajouter_donnees_lancement(GApplication* app, GVariantBuilder* donnees) {
  G_APPLICATION_CLASS(application_ulma_parent_class)->add_platform_data(app, donnees);
  static const gint64 debut = debut_du_processus();
  g_variant_builder_add(donnees, "{sv}", kCleDebut, g_variant_new_int64(debut));
}

void application_ulma_init(ApplicationUlma*) {}
void application_ulma_class_init(ApplicationUlmaClass* k) {
  G_APPLICATION_CLASS(k)->add_platform_data = ajouter_donnees_lancement;
}

// How long before now the launch of `ligne` started; zero when it did not say.
std::chrono::nanoseconds age_du_lancement(GApplicationCommandLine* ligne) {
  GVariant* donnees = g_application_command_line_get_platform_data(ligne);
  if (donnees == nullptr) return {};
  gint64 debut = 0;
  const bool lu = g_variant_lookup(donnees, kCleDebut, "x", &debut);
  g_variant_unref(donnees);
  const gint64 age = maintenant_boot() - debut;
  return lu && debut > 0 && age > 0 ? std::chrono::nanoseconds(age) : std::chrono::nanoseconds::zero();
}

// Every launch arrives here: this instance's own (create the window) or, in the first
// instance, a later one's (bring the window forward, hand over its arguments).
int sur_ligne_de_commande(GApplication* app, GApplicationCommandLine* ligne, gpointer) {
  if (!g_application_command_line_get_is_remote(ligne)) {
    if (g_coquille.fenetre == nullptr) creer_fenetre(GTK_APPLICATION(app));
    return 0;
  }
  ramener_fenetre();
  gint n = 0;
  gchar** args = g_application_command_line_get_arguments(ligne, &n);
  std::vector<std::string> arguments;
  for (gint i = 1; i < n; ++i) arguments.emplace_back(args[i]);
  g_strfreev(args);
  const gchar* dossier = g_application_command_line_get_cwd(ligne);
  if (g_coquille.p->seconde_instance) {
    g_coquille.p->seconde_instance(std::move(arguments), dossier ? dossier : "", age_du_lancement(ligne));
  }
  return 0;
}

}  // namespace

bool poster_sur_ui(std::function<void()> f) {
  auto place = std::make_shared<std::function<void()>>(std::move(f));
  {
    std::lock_guard v(g_poste.mutex);
    if (g_poste.ferme) return false;
    g_poste.en_attente.push_back(place);
  }
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        const auto& place = *static_cast<std::shared_ptr<std::function<void()>>*>(p);
        std::function<void()> travail;
        {
          std::lock_guard v(g_poste.mutex);
          auto& l = g_poste.en_attente;
          const auto i = std::find(l.begin(), l.end(), place);
          if (i != l.end()) l.erase(i);
          travail = std::move(*place);
        }
        if (travail) travail();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<std::function<void()>>(std::move(place)),
      [](gpointer p) { delete static_cast<std::shared_ptr<std::function<void()>>*>(p); });
  return true;
}

Resultat<void> executer_coquille(const ParametresCoquille& p, int argc, char** argv) {
  g_coquille.p = &p;
  if (!gtk_init_check(nullptr, nullptr)) {
    return erreur("GTK : impossible d'ouvrir l'affichage (DISPLAY ou WAYLAND_DISPLAY).");
  }
  GApplicationFlags drapeaux = G_APPLICATION_HANDLES_COMMAND_LINE;
  if (!p.instance_unique) drapeaux = static_cast<GApplicationFlags>(drapeaux | G_APPLICATION_NON_UNIQUE);
  auto* app = GTK_APPLICATION(g_object_new(application_ulma_get_type(), "application-id",
                                           p.configuration->identifiant.c_str(), "flags", drapeaux, nullptr));
  g_coquille.application = app;
  g_object_set(app, "register-session", TRUE, nullptr);
  g_signal_connect(app, "command-line", G_CALLBACK(sur_ligne_de_commande), nullptr);
  g_signal_connect(app, "query-end", G_CALLBACK(sur_fin_annoncee), nullptr);
  g_unix_signal_add(SIGTERM, sur_fin_de_session, nullptr);
  g_unix_signal_add(SIGHUP, sur_fin_de_session, nullptr);
  // Registering tells whether another instance holds the claim; without a session bus
  // the registration still succeeds and this instance runs on its own.
  GError* e = nullptr;
  const bool inscrite = g_application_register(G_APPLICATION(app), nullptr, &e);
  if (e != nullptr) g_error_free(e);
  const bool seconde = inscrite && g_application_get_is_remote(G_APPLICATION(app));
  const int code = g_application_run(G_APPLICATION(app), argc, argv);
  fermer_poste_ui();
  g_object_unref(app);
  if (seconde) return {};  // a later launch: handed over, no window of its own
  if (code != 0) return erreur("GTK : l'application n'a pas pu démarrer (code " + std::to_string(code) + ").");
  if (g_coquille.fenetre_appel == nullptr) return erreur("GTK : la fenêtre n'a pas pu être créée.");
  return {};
}

}  // namespace ulma
