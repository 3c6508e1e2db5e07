/*
 * Sets the title, size, position and full-screen state of a GTK window, and describes the monitor
 * it is on. GTK counts in scaled units: fenetre_ecran multiplies what it reads by the monitor's
 * scale, and fenetre_placer divides the position by the window's scale on the way back. The inner
 * size is passed on undivided.
 */
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "plateforme/fenetre.h"
#include "plateforme/fenetre_gtk.h"

namespace ulma {

void fenetre_titre(Fenetre* f, const std::string& titre) { gtk_window_set_title(f->fenetre, titre.c_str()); }

std::optional<Ecran> fenetre_ecran(Fenetre* f) {
  GdkDisplay* affichage = gtk_widget_get_display(GTK_WIDGET(f->fenetre));
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(f->fenetre));
  GdkMonitor* m = nullptr;
  if (affichage != nullptr && gw != nullptr) m = gdk_display_get_monitor_at_window(affichage, gw);
  // A window not yet realized has no GdkWindow: the primary monitor, then the first one, stands
  // in.
  if (m == nullptr && affichage != nullptr) m = gdk_display_get_primary_monitor(affichage);
  if (m == nullptr && affichage != nullptr && gdk_display_get_n_monitors(affichage) > 0) {
    m = gdk_display_get_monitor(affichage, 0);
  }
  if (m == nullptr) return std::nullopt;
  Ecran e;
  e.echelle = gdk_monitor_get_scale_factor(m);
  const double s = e.echelle > 0 ? e.echelle : 1.0;
  GdkRectangle zone;
  gdk_monitor_get_workarea(m, &zone);
  e.zone_x = zone.x * s;
  e.zone_y = zone.y * s;
  e.zone_largeur = zone.width * s;
  e.zone_hauteur = zone.height * s;
  if (gw != nullptr) {
    GdkRectangle cadre;
    gdk_window_get_frame_extents(gw, &cadre);
    int l = 0, h = 0;
    gtk_window_get_size(f->fenetre, &l, &h);
    // What the frame adds around the content: 1010 around 1000 at scale 2 gives 20.
    e.cadre_largeur = std::max(0, cadre.width - l) * s;
    e.cadre_hauteur = std::max(0, cadre.height - h) * s;
  }
  return e;
}

void fenetre_placer(Fenetre* f, const Geometrie& g, bool maximise) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(f->fenetre));
  const int s = gw != nullptr ? std::max(1, gdk_window_get_scale_factor(gw)) : 1;
  gtk_window_resize(f->fenetre, std::max(1, static_cast<int>(std::lround(g.largeur))),
                    std::max(1, static_cast<int>(std::lround(g.hauteur))));
  // At scale 2, an x of 300 is handed to GTK as 150.
  gtk_window_move(f->fenetre, g.x / s, g.y / s);
  if (maximise) gtk_window_maximize(f->fenetre);
}

Resultat<void> fenetre_plein_ecran(Fenetre* f, bool plein) {
  if (plein) {
    gtk_window_fullscreen(f->fenetre);
  } else {
    gtk_window_unfullscreen(f->fenetre);
  }
  // GTK reports no outcome for either request, so this is a success in both cases.
  return {};
}

}  // namespace ulma
