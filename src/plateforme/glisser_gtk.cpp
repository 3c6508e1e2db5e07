#include <gtk/gtk.h>

#include <memory>

#include "plateforme/fenetre_gtk.h"
#include "plateforme/glisser.h"

namespace ulma {

namespace {

// The drag running now; user-interface thread only.
struct Glisse {
  std::vector<std::string> uris;
  std::function<void(bool)> fin;
  std::function<void(int)> touches;
  int tenues = -1;           // the modifier keys last told, -1 before the first
  guint lecteur = 0;         // the source that reads the modifier keys while the drag runs
  GtkWidget* vue = nullptr;  // the window's view, which had the press that started the drag
};
std::unique_ptr<Glisse> g_glisse;
// The source of our drags: an invisible widget of our own, so that the view's own drag
// handlers never see a drag they did not start.
GtkWidget* g_source = nullptr;

// The press that started the drag went to the view, its release to the drag: the view is
// handed a release of that button where the pointer now is. Without it the view keeps the
// button held down, and the page sees no hover and no pointer event until the next click.
void relacher(GtkWidget* vue) {
  GdkWindow* w = vue != nullptr ? gtk_widget_get_window(vue) : nullptr;
  if (w == nullptr) return;
  GdkDevice* pointeur = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(vue)));
  if (pointeur == nullptr) return;
  double x = 0;
  double y = 0;
  GdkModifierType etat{};
  gdk_window_get_device_position_double(w, pointeur, &x, &y, &etat);
  gint rx = 0;
  gint ry = 0;
  gdk_window_get_root_coords(w, static_cast<gint>(x), static_cast<gint>(y), &rx, &ry);
  GdkEvent* e = gdk_event_new(GDK_BUTTON_RELEASE);
  e->button.window = GDK_WINDOW(g_object_ref(w));
  e->button.send_event = TRUE;
  e->button.time = GDK_CURRENT_TIME;
  e->button.x = x;
  e->button.y = y;
  e->button.x_root = rx;
  e->button.y_root = ry;
  e->button.state = static_cast<GdkModifierType>(etat | GDK_BUTTON1_MASK);
  e->button.button = 1;
  gdk_event_set_device(e, pointeur);
  gtk_widget_event(vue, e);
  gdk_event_free(e);
}

void terminer(bool ici = false) {
  auto g = std::move(g_glisse);
  if (g == nullptr) return;
  if (g->lecteur != 0) g_source_remove(g->lecteur);
  if (g->vue != nullptr) {
    relacher(g->vue);
    g_object_unref(g->vue);
  }
  if (g->fin) g->fin(ici);
}

// The server's state of the modifier keys (the pointer's query carries it), whichever
// window has the keyboard.
gboolean lire_touches(gpointer) {
  if (!g_glisse) return G_SOURCE_REMOVE;
  GdkDisplay* d = gdk_display_get_default();
  GdkDevice* pointeur = d != nullptr ? gdk_seat_get_pointer(gdk_display_get_default_seat(d)) : nullptr;
  if (pointeur == nullptr) return G_SOURCE_CONTINUE;
  GdkModifierType etat{};
  gdk_window_get_device_position(gdk_get_default_root_window(), pointeur, nullptr, nullptr, &etat);
  const int tenues = ((etat & GDK_CONTROL_MASK) != 0 ? kToucheCtrl : 0) | ((etat & GDK_SHIFT_MASK) != 0 ? kToucheMaj : 0);
  if (tenues != g_glisse->tenues) {
    g_glisse->tenues = tenues;
    if (g_glisse->touches) g_glisse->touches(tenues);
  }
  return G_SOURCE_CONTINUE;
}

void sur_debut(GtkWidget*, GdkDragContext* contexte, gpointer) {
  gtk_drag_set_icon_name(contexte, "audio-x-generic", 0, 0);
}

void sur_donnees(GtkWidget*, GdkDragContext*, GtkSelectionData* donnees, guint, guint, gpointer) {
  if (!g_glisse) return;
  std::vector<gchar*> liste;
  for (auto& u : g_glisse->uris) liste.push_back(u.data());
  liste.push_back(nullptr);
  gtk_selection_data_set_uris(donnees, liste.data());
}

// Dropped on this window: the drop was taken (an action chosen) by a window whose top level
// is the view's.
bool depose_ici(GdkDragContext* c) {
  if (!g_glisse || g_glisse->vue == nullptr || gdk_drag_context_get_selected_action(c) == 0) return false;
  GdkWindow* dest = gdk_drag_context_get_dest_window(c);
  GdkWindow* vue = gtk_widget_get_window(g_glisse->vue);
  return dest != nullptr && vue != nullptr && gdk_window_get_toplevel(dest) == gdk_window_get_toplevel(vue);
}

void sur_fin(GtkWidget*, GdkDragContext* c, gpointer) { terminer(depose_ici(c)); }

GtkWidget* source() {
  if (g_source == nullptr) {
    g_source = gtk_invisible_new();
    gtk_widget_realize(g_source);
    g_signal_connect(g_source, "drag-begin", G_CALLBACK(sur_debut), nullptr);
    g_signal_connect(g_source, "drag-data-get", G_CALLBACK(sur_donnees), nullptr);
    g_signal_connect(g_source, "drag-end", G_CALLBACK(sur_fin), nullptr);
  }
  return g_source;
}

GdkWindow* fenetre_gdk(Fenetre* f) {
  if (f == nullptr || f->fenetre == nullptr) return nullptr;
  return gtk_widget_get_window(GTK_WIDGET(f->fenetre));
}

}  // namespace

void glisser_depuis(Fenetre* f, std::vector<std::string> chemins, std::function<void(bool)> fin,
                    std::function<void(int)> touches) {
  terminer();  // a drag the system never ended is over now
  auto g = std::make_unique<Glisse>();
  if (f != nullptr && f->fenetre != nullptr) {
    if (GtkWidget* vue = gtk_bin_get_child(GTK_BIN(f->fenetre))) g->vue = GTK_WIDGET(g_object_ref(vue));
  }
  for (const auto& c : chemins) {
    if (gchar* u = g_filename_to_uri(c.c_str(), nullptr, nullptr)) {
      g->uris.emplace_back(u);
      g_free(u);
    }
  }
  g->fin = std::move(fin);
  g->touches = std::move(touches);
  g_glisse = std::move(g);
  GtkTargetList* cibles = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_uri_targets(cibles, 0);
  GdkDragContext* c = gtk_drag_begin_with_coordinates(source(), cibles, GDK_ACTION_COPY, 1, nullptr, -1, -1);
  gtk_target_list_unref(cibles);
  if (c == nullptr) return terminer();
  if (!g_glisse) return;
  // Only while a drag runs, which a hand holds: a few reads a second cost nothing.
  g_glisse->lecteur = g_timeout_add(50, lire_touches, nullptr);
  lire_touches(nullptr);
}

void fenetre_abaisser(Fenetre* f) {
  if (GdkWindow* w = fenetre_gdk(f)) gdk_window_lower(w);
}

void fenetre_relever(Fenetre* f) {
  if (GdkWindow* w = fenetre_gdk(f)) {
    gdk_window_raise(w);
    gtk_window_present(f->fenetre);
  }
}

}  // namespace ulma
