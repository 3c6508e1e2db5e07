/*
 * Shows a message box by running the program again as a child process and reading the answer from
 * its exit code. `afficher_message` is the parent's side, `executer_boite_message` the child's.
 * Both must agree on the argument order, the style words and the codes: 10 for yes, 11 for no, 127
 * for a program that could not be run.
 */
#include "plateforme/boite_message.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "plateforme/boite_message_aide.h"

namespace ulma {

namespace {

bool affichage_present() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (w != nullptr && *w != '\0');
}

const char* nom_style(StyleMessage s) { return s == StyleMessage::Erreur ? "erreur" : "ouinon"; }

// Nobody can answer here, so a question counts as refused.
BoutonMessage sur_erreur_standard(const std::string& texte, const std::string& titre, StyleMessage style) {
  std::string t = titre + "\n" + texte + "\n";
  [[maybe_unused]] auto n = write(STDERR_FILENO, t.data(), t.size());
  return style == StyleMessage::Erreur ? BoutonMessage::Ok : BoutonMessage::Non;
}

BoutonMessage fil_boite_message(std::string texte, std::string titre, StyleMessage style) {
  const std::string& programme = programme_boite_message();
  if (!affichage_present() || programme.empty()) return sur_erreur_standard(texte, titre, style);
  const pid_t pid = fork();
  if (pid < 0) return sur_erreur_standard(texte, titre, style);
  if (pid == 0) {
    const char* args[] = {programme.c_str(), "--boite-message", nom_style(style), titre.c_str(), texte.c_str(),
                          nullptr};
    execv(programme.c_str(), const_cast<char* const*>(args));
    // `_exit` skips the exit handlers and buffered output copied from the parent.
    _exit(127);
  }
  int statut = 0;
  while (waitpid(pid, &statut, 0) < 0) {
  }
  // A child killed by a signal or never started showed no answer, so the text goes to standard
  // error.
  if (!WIFEXITED(statut) || WEXITSTATUS(statut) == 127) return sur_erreur_standard(texte, titre, style);
  switch (WEXITSTATUS(statut)) {
    case 10: return BoutonMessage::Oui;
    case 11: return BoutonMessage::Non;
    default: return BoutonMessage::Ok;
  }
}

}  // namespace

BoutonMessage afficher_message(const std::string& texte, const std::string& titre, StyleMessage style) {
  BoutonMessage resultat = BoutonMessage::Ok;
  // Capturing by reference holds because the thread is joined before the locals go.
  std::thread fil([&] { resultat = fil_boite_message(texte, titre, style); });
  fil.join();
  return resultat;
}

int executer_boite_message(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string_view style = argv[2];
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "%s\n%s\n", argv[3], argv[4]);
    return 2;
  }
  const bool oui_non = style == "ouinon";
  // The text goes through "%s", so a percent sign in it is printed as it is.
  GtkWidget* d = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, oui_non ? GTK_MESSAGE_WARNING : GTK_MESSAGE_ERROR,
                                        oui_non ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s", argv[4]);
  gtk_window_set_title(GTK_WINDOW(d), argv[3]);
  gtk_window_set_keep_above(GTK_WINDOW(d), TRUE);
  gtk_window_set_urgency_hint(GTK_WINDOW(d), TRUE);
  gtk_window_present(GTK_WINDOW(d));
  const int r = gtk_dialog_run(GTK_DIALOG(d));
  gtk_widget_destroy(d);
  if (!oui_non) return 0;
  // Closing the dialog without choosing counts as no.
  return r == GTK_RESPONSE_YES ? 10 : 11;
}

// A failure is dropped: the caller is not told.
void ouvrir_adresse(const std::string& adresse) {
  GError* e = nullptr;
  g_app_info_launch_default_for_uri(adresse.c_str(), nullptr, &e);
  if (e != nullptr) g_error_free(e);
}

}  // namespace ulma
