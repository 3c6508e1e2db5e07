// The calling window of a request, as the platform layer holds it (private to
// src/plateforme/). The window commands and the dialogs reach GTK through it.
#pragma once

#include <gtk/gtk.h>

namespace ulma {

class Fenetre {
 public:
  explicit Fenetre(GtkWindow* w) : fenetre(w) {}
  GtkWindow* fenetre;  // user-interface thread only; null once the window is destroyed
};

}  // namespace ulma
