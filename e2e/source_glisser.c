/* A drag source of the tests: a small window at the top left of the screen whose
 * whole surface drags the files named on the command line as text/uri-list, as a
 * file manager does. It prints "pret" once shown and "fini" when a drag ends.
 * With "--cible" alone it is a drop target instead: for each drop, one line
 * "uri <address>" per address, in order, then "depose". */
#include <gtk/gtk.h>
#include <stdio.h>

static gchar** uris;

static void donner(GtkWidget* w, GdkDragContext* c, GtkSelectionData* d, guint info, guint t, gpointer p) {
  (void)w, (void)c, (void)info, (void)t, (void)p;
  gtk_selection_data_set_uris(d, uris);
}

static void fin(GtkWidget* w, GdkDragContext* c, gpointer p) {
  (void)w, (void)c, (void)p;
  puts("fini");
  fflush(stdout);
}

static void recu(GtkWidget* w, GdkDragContext* c, gint x, gint y, GtkSelectionData* d, guint info, guint t, gpointer p) {
  (void)w, (void)x, (void)y, (void)info, (void)p;
  gchar** recues = gtk_selection_data_get_uris(d);
  for (gchar** u = recues; u != NULL && *u != NULL; u++) printf("uri %s\n", *u);
  g_strfreev(recues);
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
  uris = g_new0(gchar*, argc);
  for (int i = 1; i < argc; i++) uris[i - 1] = g_filename_to_uri(argv[i], NULL, NULL);
  GtkWidget* f = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(f), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(f), 120, 120);
  gtk_window_move(GTK_WINDOW(f), 0, 0);
  GtkWidget* boite = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(f), boite);
  GtkTargetEntry cible = {(gchar*)"text/uri-list", 0, 0};
  if (argc == 2 && g_strcmp0(argv[1], "--cible") == 0) {
    gtk_drag_dest_set(boite, GTK_DEST_DEFAULT_ALL, &cible, 1, GDK_ACTION_COPY);
    g_signal_connect(boite, "drag-data-received", G_CALLBACK(recu), NULL);
  } else {
    gtk_drag_source_set(boite, GDK_BUTTON1_MASK, &cible, 1, GDK_ACTION_COPY);
    g_signal_connect(boite, "drag-data-get", G_CALLBACK(donner), NULL);
    g_signal_connect(boite, "drag-end", G_CALLBACK(fin), NULL);
  }
  g_signal_connect(f, "map-event", G_CALLBACK(montre), NULL);
  g_signal_connect(f, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(f);
  gtk_main();
  return 0;
}
