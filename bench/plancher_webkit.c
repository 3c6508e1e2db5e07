// bench/plancher_webkit.c: a bare WebKitGTK window with the web view settings of the
// program, loading small inline pages, each drawing what a playing player must at least
// show, so that the CPU of a web view's rendering updates can be measured without the
// page of the program. Built and measured by bench/plancher.sh.
//
//   plancher_webkit PAGE...   pages: statique minuterie temps tete_div tete_canvas
//                             tete_canvas_bande tete_canvas_plein spectre
// Loads the first page; at each SIGUSR1 loads the next one, and after the last one
// quits; prints "page NAME" on standard output once a page has loaded. SIGTERM quits.
//
// The settings tried against each other come from the environment:
//   PLANCHER_ACCELERATION   never, ondemand or always (the hardware acceleration policy);
//                           unset: never when OpenGL is software, as the program does
//   PLANCHER_FOND           a colour ("#202020", "rgba(0,0,0,0)") for the view's background
//   PLANCHER_DEFILEMENT_DOUX 0 or 1: smooth scrolling
//   PLANCHER_CACHE_PAGE     0 or 1: the page cache
//   PLANCHER_RGBA           1: the window gets an RGBA visual (translucent window)
//   PLANCHER_LARGEUR, PLANCHER_HAUTEUR  the window's size (1280 × 720)
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static char** g_pages;
static int g_nombre;
static int g_courante = -1;
static WebKitWebView* g_vue;

// The style and the parts every page shares: a dark player with a time text, a waveform
// canvas of 1542 × 254 pixels (drawn once, kept in an offscreen copy) and a small
// spectrum canvas. One timer at 10 Hz drives every change, so that the changes of one
// tick reach the screen in one rendering update: the time changes at every 10th tick,
// the play head at every 2nd one, the spectrum at each one.
static const char* kDebut =
    "<!doctype html><html><head><meta charset=utf-8><style>"
    "html,body{margin:0;background:#16181c;color:#d8dce4;font:14px sans-serif;overflow:hidden}"
    "#barre{height:40px;display:flex;align-items:center;gap:16px;padding:0 12px;background:#1e2127}"
    "#temps{font-variant-numeric:tabular-nums}"
    "#cadre{position:relative;margin:12px;width:1256px;height:254px;overflow:hidden;background:#101215}"
    "#onde{position:absolute;left:0;top:0;width:1542px;height:254px}"
    "#tete{position:absolute;left:0;top:0;width:2px;height:254px;background:#ffcc33}"
    "#spectre{width:60px;height:24px}"
    "</style></head><body>"
    "<div id=barre><b>Ulma</b><span id=titre>sinus.flac</span><span id=temps>0:00 / 2:00</span>"
    "<canvas id=spectre width=60 height=24></canvas></div>"
    "<div id=cadre><canvas id=onde width=1542 height=254></canvas><div id=tete hidden></div></div>"
    "<p style='margin:12px'>Liste de lecture, bibliothèque et réglages : rien ne bouge ici.</p>"
    "<script>"
    "const L=1542,H=254,onde=document.getElementById('onde'),c=onde.getContext('2d');"
    "const copie=document.createElement('canvas');copie.width=L;copie.height=H;"
    "{const g=copie.getContext('2d');g.fillStyle='#101215';g.fillRect(0,0,L,H);g.fillStyle='#3d7bd9';"
    "for(let x=0;x<L;x++){const a=(0.35+0.3*Math.abs(Math.sin(x/37))*Math.abs(Math.sin(x/211)))*H/2;"
    "g.fillRect(x,H/2-a,1,2*a);}}"
    "c.drawImage(copie,0,0);"
    "const temps=document.getElementById('temps'),tete=document.getElementById('tete');"
    "const sp=document.getElementById('spectre').getContext('2d');"
    "let tic=0,x=0;const fmt=s=>Math.floor(s/60)+':'+String(s%60).padStart(2,'0');"
    "function position(){return Math.floor((tic/10)/120*L)%L;}"
    "function texte(){temps.textContent=fmt(Math.floor(tic/10)%120)+' / 2:00';}"
    // Only the strips of the old and the new head are painted again.
    "function teteCanvas(){const n=position();for(const p of [x,n]){c.save();c.beginPath();"
    "c.rect(p-1,0,4,H);c.clip();c.drawImage(copie,0,0);c.restore();}"
    "c.fillStyle='#ffcc33';c.fillRect(n,0,2,H);x=n;}"
    // The same strips, each copied by a source rectangle, with no clip.
    "function teteCanvasBande(){const n=position();for(const p of [x,n]){const g=Math.max(0,p-1);"
    "c.drawImage(copie,g,0,4,H,g,0,4,H);}c.fillStyle='#ffcc33';c.fillRect(n,0,2,H);x=n;}"
    "function teteCanvasPleine(){const n=position();c.drawImage(copie,0,0);c.fillStyle='#ffcc33';"
    "c.fillRect(n,0,2,H);x=n;}"
    "function teteDiv(){tete.style.left=position()+'px';}"
    "function spectre(){sp.fillStyle='#1e2127';sp.fillRect(0,0,60,24);sp.fillStyle='#5fd38d';"
    "for(let i=0;i<32;i++){const h=2+Math.floor(20*Math.abs(Math.sin(tic*0.7+i*0.9)));"
    "sp.fillRect(i*2-4+2,24-h,1,h);}}"
    "</script>";

// What each page does at a tick (tic counts tenths of a second).
static const char* script_de(const char* page) {
  if (strcmp(page, "statique") == 0) return "";
  if (strcmp(page, "minuterie") == 0) return "setInterval(()=>{tic++;},100);";
  if (strcmp(page, "temps") == 0) return "setInterval(()=>{tic++;if(tic%10==0)texte();},100);";
  if (strcmp(page, "tete_div") == 0)
    return "tete.hidden=false;setInterval(()=>{tic++;if(tic%10==0)texte();if(tic%2==0)teteDiv();},100);";
  if (strcmp(page, "tete_canvas") == 0)
    return "setInterval(()=>{tic++;if(tic%10==0)texte();if(tic%2==0)teteCanvas();},100);";
  if (strcmp(page, "tete_canvas_bande") == 0)
    return "setInterval(()=>{tic++;if(tic%10==0)texte();if(tic%2==0)teteCanvasBande();},100);";
  if (strcmp(page, "tete_canvas_plein") == 0)
    return "setInterval(()=>{tic++;if(tic%10==0)texte();if(tic%2==0)teteCanvasPleine();},100);";
  if (strcmp(page, "spectre") == 0)
    return "setInterval(()=>{tic++;if(tic%10==0)texte();if(tic%2==0)teteCanvasBande();spectre();},100);";
  return NULL;
}

static void charger_suivante(void) {
  ++g_courante;
  if (g_courante >= g_nombre) {
    gtk_main_quit();
    return;
  }
  const char* script = script_de(g_pages[g_courante]);
  gchar* html = g_strdup_printf("%s<script>%s</script></body></html>", kDebut, script);
  webkit_web_view_load_html(g_vue, html, "http://plancher.localhost/");
  g_free(html);
}

static void sur_chargement(WebKitWebView* vue, WebKitLoadEvent e, gpointer d) {
  (void)vue;
  (void)d;
  if (e != WEBKIT_LOAD_FINISHED) return;
  printf("page %s\n", g_pages[g_courante]);
  fflush(stdout);
}

static gboolean sur_usr1(gpointer d) {
  (void)d;
  charger_suivante();
  return G_SOURCE_CONTINUE;
}

static gboolean sur_term(gpointer d) {
  (void)d;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

// The program's own rule: software OpenGL when LIBGL_ALWAYS_SOFTWARE is set, Gallium is
// a software driver, or no DRM render node can be opened.
static gboolean opengl_logiciel(void) {
  const char* t = getenv("LIBGL_ALWAYS_SOFTWARE");
  if (t != NULL && *t != '\0' && strcmp(t, "0") != 0 && strcmp(t, "false") != 0) return TRUE;
  const char* g = getenv("GALLIUM_DRIVER");
  if (g != NULL && (strcmp(g, "llvmpipe") == 0 || strcmp(g, "softpipe") == 0 || strcmp(g, "swrast") == 0))
    return TRUE;
  GDir* dir = g_dir_open("/dev/dri", 0, NULL);
  if (dir == NULL) return TRUE;
  gboolean noeud = FALSE;
  for (const char* nom; (nom = g_dir_read_name(dir)) != NULL;) {
    if (strncmp(nom, "renderD", 7) != 0) continue;
    gchar* chemin = g_strconcat("/dev/dri/", nom, NULL);
    if (access(chemin, R_OK | W_OK) == 0) noeud = TRUE;
    g_free(chemin);
  }
  g_dir_close(dir);
  return !noeud;
}

static int entier(const char* nom, int defaut) {
  const char* v = getenv(nom);
  return v != NULL && *v != '\0' ? atoi(v) : defaut;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s PAGE...\n", argv[0]);
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    if (script_de(argv[i]) == NULL) {
      fprintf(stderr, "plancher_webkit: unknown page %s\n", argv[i]);
      return 2;
    }
  }
  g_pages = argv + 1;
  g_nombre = argc - 1;
  gtk_init(&argc, &argv);

  WebKitSettings* reglages = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(reglages, FALSE);
  webkit_settings_set_enable_webaudio(reglages, TRUE);
  webkit_settings_set_enable_webgl(reglages, TRUE);
  webkit_settings_set_enable_media(reglages, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(reglages, FALSE);
  const char* acc = getenv("PLANCHER_ACCELERATION");
  if (acc != NULL && strcmp(acc, "always") == 0) {
    webkit_settings_set_hardware_acceleration_policy(reglages, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  } else if (acc != NULL && strcmp(acc, "ondemand") == 0) {
    webkit_settings_set_hardware_acceleration_policy(reglages, WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND);
  } else if ((acc != NULL && strcmp(acc, "never") == 0) || (acc == NULL && opengl_logiciel())) {
    webkit_settings_set_hardware_acceleration_policy(reglages, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  if (getenv("PLANCHER_DEFILEMENT_DOUX") != NULL)
    webkit_settings_set_enable_smooth_scrolling(reglages, entier("PLANCHER_DEFILEMENT_DOUX", 1) != 0);
  if (getenv("PLANCHER_CACHE_PAGE") != NULL)
    webkit_settings_set_enable_page_cache(reglages, entier("PLANCHER_CACHE_PAGE", 1) != 0);

  g_vue = WEBKIT_WEB_VIEW(webkit_web_view_new_with_settings(reglages));
  g_object_unref(reglages);
  const char* fond = getenv("PLANCHER_FOND");
  if (fond != NULL && *fond != '\0') {
    GdkRGBA c;
    if (gdk_rgba_parse(&c, fond)) webkit_web_view_set_background_color(g_vue, &c);
  }
  g_signal_connect(g_vue, "load-changed", G_CALLBACK(sur_chargement), NULL);

  GtkWidget* fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(fenetre), "plancher");
  gtk_window_set_default_size(GTK_WINDOW(fenetre), entier("PLANCHER_LARGEUR", 1280), entier("PLANCHER_HAUTEUR", 720));
  if (entier("PLANCHER_RGBA", 0) != 0) {
    GdkVisual* v = gdk_screen_get_rgba_visual(gtk_widget_get_screen(fenetre));
    if (v != NULL) {
      gtk_widget_set_visual(fenetre, v);
      gtk_widget_set_app_paintable(fenetre, TRUE);
    }
  }
  g_signal_connect(fenetre, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(fenetre), GTK_WIDGET(g_vue));
  gtk_widget_show_all(fenetre);

  g_unix_signal_add(SIGUSR1, sur_usr1, NULL);
  g_unix_signal_add(SIGTERM, sur_term, NULL);
  charger_suivante();
  gtk_main();
  return 0;
}
