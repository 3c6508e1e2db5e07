#include <gtk/gtk.h>

#include "formats/est_audio.h"
#include "plateforme/dialogues.h"
#include "plateforme/fenetre_gtk.h"
#include "plateforme/racines_systeme.h"

namespace ulma {

namespace {

// The calling window as the owner, while it still has its native window.
GtkWindow* proprietaire(Fenetre* f) {
  if (f == nullptr || f->fenetre == nullptr || !GTK_IS_WINDOW(f->fenetre)) return nullptr;
  if (gtk_widget_get_window(GTK_WIDGET(f->fenetre)) == nullptr) return nullptr;
  return f->fenetre;
}

GtkFileChooserNative* creer(GtkFileChooserAction action, Fenetre* avec, const std::string& titre,
                            const std::string& depart, bool plusieurs) {
  // Already initialised in the window shell (a no-op then); a caller without the shell
  // gets GTK set up on this thread, or the dialog fails to show and reads as a cancel.
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  GtkFileChooserNative* d =
      gtk_file_chooser_native_new(titre.empty() ? nullptr : titre.c_str(), proprietaire(avec), action, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(d), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(d), plusieurs);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(d), TRUE);
  if (!depart.empty() && est_dossier(depart)) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), depart.c_str());
  }
  return d;
}

// Runs the dialog `d` (may be null) and releases it: the chosen path, or nothing.
std::optional<std::string> un_chemin(GtkFileChooserNative* d) {
  std::optional<std::string> r;
  if (d == nullptr) return r;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(d)) == GTK_RESPONSE_ACCEPT) {
    if (char* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
      r = f;
      g_free(f);
    }
  }
  g_object_unref(d);
  return r;
}

}  // namespace

std::string motif_toutes_casses(std::string_view extension) {
  std::string m = "*.";
  for (char c : extension) {
    if (c >= 'a' && c <= 'z') {
      m += '[';
      m += c;
      m += static_cast<char>(c - 'a' + 'A');
      m += ']';
    } else {
      m += c;
    }
  }
  return m;
}

std::vector<std::string> choisir_fichiers_audio(Fenetre* avec, const std::string& titre, const std::string& depart) {
  std::vector<std::string> r;
  GtkFileChooserNative* d = creer(GTK_FILE_CHOOSER_ACTION_OPEN, avec, titre, depart, true);
  if (d == nullptr) return r;
  GtkFileFilter* filtre = gtk_file_filter_new();
  gtk_file_filter_set_name(filtre, "Audio");
  for (auto e : kExtensionsAudio) gtk_file_filter_add_pattern(filtre, motif_toutes_casses(e).c_str());
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(d), filtre);  // takes the floating reference
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(d)) == GTK_RESPONSE_ACCEPT) {
    GSList* fichiers = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
    for (GSList* l = fichiers; l != nullptr; l = l->next) r.emplace_back(static_cast<char*>(l->data));
    g_slist_free_full(fichiers, g_free);
  }
  g_object_unref(d);
  return r;
}

std::optional<std::string> choisir_dossier(Fenetre* avec, const std::string& titre, const std::string& depart) {
  return un_chemin(creer(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, avec, titre, depart, false));
}

std::optional<std::string> choisir_soundfont(Fenetre* avec, const std::string& titre) {
  GtkFileChooserNative* d = creer(GTK_FILE_CHOOSER_ACTION_OPEN, avec, titre, "", false);
  if (d == nullptr) return std::nullopt;
  GtkFileFilter* filtre = gtk_file_filter_new();
  gtk_file_filter_set_name(filtre, "SoundFont (*.sf2)");
  gtk_file_filter_add_pattern(filtre, motif_toutes_casses("sf2").c_str());
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(d), filtre);
  return un_chemin(d);
}

}  // namespace ulma
