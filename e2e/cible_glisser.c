/* A drop target of the tests: a small window at the top left of the screen that takes a
 * drag of text/uri-list, as a file manager does. It prints "pret" once shown, then for
 * each drop one line "uri <address>" per address, in order, and "depose". */
#include <gtk/gtk.h>
#include <stdio.h>

static void recu(GtkWidget* w, GdkDragContext* c, gint x, gint y, GtkSelectionData* d, guint info, guint t, gpointer p) {
  (void)w, (void)x, (void)y, (void)info, (void)p;
  gchar** uris = gtk_selection_data_get_uris(d);
  for (gchar** u = uris; u != NULL && *u != NULL; u++) printf("uri %s\n", *u);
  g_strfreev(uris);
  puts("depose");
  fflush(stdout);
  gtk_drag_finish(c, TRUE, FALSE, t);
}

static gboolean montre(GtkWidget* w, GdkEvent* e, gpointer p) {
  (void)w, (void)e, (void)p;
  puts("pret");
  fflush(stdout);
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* f = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(f), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(f), 120, 120);
  gtk_window_move(GTK_WINDOW(f), 0, 0);
  GtkWidget* boite = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(f), boite);
  GtkTargetEntry cible = {(gchar*)"text/uri-list", 0, 0};
  gtk_drag_dest_set(boite, GTK_DEST_DEFAULT_ALL, &cible, 1, GDK_ACTION_COPY);
  g_signal_connect(boite, "drag-data-received", G_CALLBACK(recu), NULL);
  g_signal_connect(f, "map-event", G_CALLBACK(montre), NULL);
  g_signal_connect(f, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(f);
  gtk_main();
  return 0;
}
