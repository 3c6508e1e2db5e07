/* A drag source of the tests: a small window at the top left of the screen whose
 * whole surface drags the files named on the command line as text/uri-list, as a
 * file manager does. It prints "pret" once shown and "fini" when a drag ends.
 * With "--cible" alone it is a drop target instead: for each drop, one line
 * "uri <address>" per address, in order, then "depose". With "--gestionnaire" alone it
 * stands for the desktop's file manager on the session bus (org.freedesktop.FileManager1):
 * it prints "pret" once it owns the name, then "<method> <address>" for each address
 * it is asked to show. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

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

static const gchar INTERFACE[] =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "<method name='ShowItemProperties'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

static void appele(GDBusConnection* c, const gchar* de, const gchar* chemin, const gchar* interface,
                   const gchar* methode, GVariant* args, GDBusMethodInvocation* inv, gpointer p) {
  (void)c, (void)de, (void)chemin, (void)interface, (void)p;
  GVariantIter* adresses = NULL;
  const gchar* jeton = NULL;
  g_variant_get(args, "(as&s)", &adresses, &jeton);
  const gchar* a = NULL;
  while (g_variant_iter_next(adresses, "&s", &a)) printf("%s %s\n", methode, a);
  g_variant_iter_free(adresses);
  fflush(stdout);
  g_dbus_method_invocation_return_value(inv, NULL);
}

static void connecte(GDBusConnection* c, const gchar* nom, gpointer p) {
  (void)nom, (void)p;
  static const GDBusInterfaceVTable table = {appele, NULL, NULL, {0}};
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(INTERFACE, NULL);
  g_dbus_connection_register_object(c, "/org/freedesktop/FileManager1", info->interfaces[0], &table, NULL, NULL, NULL);
  g_dbus_node_info_unref(info);
}

static void acquis(GDBusConnection* c, const gchar* nom, gpointer p) {
  (void)c, (void)nom, (void)p;
  puts("pret");
  fflush(stdout);
}

static void perdu(GDBusConnection* c, const gchar* nom, gpointer p) {
  (void)c, (void)nom, (void)p;
  puts("nom refuse");
  fflush(stdout);
  exit(1);
}

int main(int argc, char** argv) {
  if (argc == 2 && g_strcmp0(argv[1], "--gestionnaire") == 0) {
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE, connecte, acquis,
                   perdu, NULL, NULL);
    g_main_loop_run(g_main_loop_new(NULL, FALSE));
    return 0;
  }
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
