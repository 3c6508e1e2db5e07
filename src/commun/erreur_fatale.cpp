/*
 * Reports failures the program can't recover from, then ends it or lets the caller do so. Internal
 * failures and uncaught exceptions meet in crochet_panique, which builds a French text and shows
 * it, and the process is then aborted. Fatal signals take a separate path that writes to standard
 * error and shows no box. Start-up failures are apart from both: the desktop's language and the
 * error text choose the message, and control returns to the caller after the answer.
 */
#include "commun/erreur_fatale.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "plateforme/boite_message.h"
#include "plateforme/fils.h"

namespace ulma {

namespace {

// Restores the default SIGABRT action first, so a handler installed elsewhere can't intercept the
// abort. abort runs no destructors or atexit handlers, so nothing is flushed or saved on this
// path.
[[noreturn]] void finir_anormalement() {
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

// Rethrows the current exception to learn its type and recover a text from it. When terminate was
// called with no exception, or the type is none of those caught by name, the default message
// stays. An exception carries no source position, hence "inconnu" and 0.
void sur_terminate() {
  std::string message = "erreur inconnue";
  if (auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      message = x.what();
    } catch (const std::string& s) {
      message = s;
    } catch (const char* s) {
      message = s;
    } catch (...) {
    }
  }
  crochet_panique(message, "inconnu", 0);
  finir_anormalement();
}

// A fatal signal: only async-signal-safe work (a write), then the default action.
void sur_signal(int sig) {
  // The last name needs no test, because the handler is installed for these four signals only.
  const char* nom = sig == SIGSEGV ? "SIGSEGV" : sig == SIGBUS ? "SIGBUS" : sig == SIGFPE ? "SIGFPE" : "SIGILL";
  const char debut[] = "Ulma a rencontré une erreur interne et va se fermer.\n\nDétail technique : signal ";
  // The size leaves out the closing null byte of the array.
  [[maybe_unused]] auto a = write(STDERR_FILENO, debut, sizeof debut - 1);
  [[maybe_unused]] auto b = write(STDERR_FILENO, nom, std::strlen(nom));
  [[maybe_unused]] auto c = write(STDERR_FILENO, "\n", 1);
  // Without this reset, raise would lead back to this handler; with it, the process ends with the
  // original signal as its cause.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Cuts at the last "src/", so "/a/src/b/src/c.cpp" gives "src/c.cpp"; a name without it, such as
// "inconnu", is kept whole.
std::string_view depuis_src(std::string_view f) {
  const auto p = f.rfind("src/");
  return p == std::string_view::npos ? f : f.substr(p);
}

// The fixed wording of the start-up dialog in one language; the error text is added after libelle
// when the message is built.
struct Textes {
  const char* titre;
  const char* moteur_web;  // paragraph, two line feeds, the Yes line, one line feed, the No line
  const char* sans_fenetre;
  const char* libelle;
};

// The tables are function statics, so the returned reference stays valid for later use.
const Textes& textes(Langue l) {
  static const Textes fr{
      "Ulma ne peut pas démarrer",
      "Ulma a besoin de WebKitGTK, le moteur web du bureau, un composant libre de votre système. Il est fourni par "
      "presque toutes les distributions, mais il manque ou ne démarre pas sur ce PC.\n\n"
      "Oui : ouvrir la page du paquet dans votre navigateur. Installez « libwebkit2gtk-4.1-0 », puis relancez Ulma.\n"
      "Non : fermer.",
      "Ulma n'a pas pu ouvrir sa fenêtre.", "Détail technique :"};
  static const Textes en{
      "Ulma can't start",
      "Ulma needs WebKitGTK, the desktop's web engine, a free component of your system. Almost every distribution "
      "provides it, but it's missing or won't start on this PC.\n\n"
      "Yes: open the package's page in your browser. Install “libwebkit2gtk-4.1-0”, then start Ulma again.\n"
      "No: close.",
      "Ulma couldn't open its window.", "Technical details:"};
  static const Textes de{
      "Ulma kann nicht starten",
      "Ulma braucht WebKitGTK, die Web-Engine des Desktops, eine freie Komponente Ihres Systems. Fast jede "
      "Distribution liefert sie mit, sie fehlt aber auf diesem PC oder startet nicht.\n\n"
      "Ja: die Seite des Pakets im Browser öffnen. Installieren Sie „libwebkit2gtk-4.1-0“ und starten Sie Ulma neu.\n"
      "Nein: schließen.",
      "Ulma konnte sein Fenster nicht öffnen.", "Technische Details:"};
  static const Textes es{
      "Ulma no puede iniciarse",
      "Ulma necesita WebKitGTK, el motor web del escritorio, un componente libre de su sistema. Casi todas las "
      "distribuciones lo incluyen, pero falta o no arranca en este PC.\n\n"
      "Sí: abrir la página del paquete en su navegador. Instale «libwebkit2gtk-4.1-0» y vuelva a abrir Ulma.\n"
      "No: cerrar.",
      "Ulma no ha podido abrir su ventana.", "Detalle técnico:"};
  static const Textes ja{
      "Ulma を起動できません",
      "Ulma にはデスクトップの Web エンジンである無料コンポーネント「WebKitGTK」が必要です。ほぼすべてのディストリビ"
      "ューションに含まれていますが、この PC にはないか、起動できません。\n\n"
      "はい：ブラウザーでパッケージのページを開きます。「libwebkit2gtk-4.1-0」をインストールし、Ulma をもう一度起動してく"
      "ださい。\n"
      "いいえ：閉じます。",
      "Ulma のウィンドウを開けませんでした。", "技術的な詳細："};
  static const Textes pt{
      "O Ulma não consegue iniciar",
      "O Ulma precisa do WebKitGTK, o motor web da área de trabalho, um componente livre do seu sistema. Ele vem em "
      "quase todas as distribuições, mas está faltando ou não inicia neste PC.\n\n"
      "Sim: abrir a página do pacote no seu navegador. Instale “libwebkit2gtk-4.1-0” e abra o Ulma de novo.\n"
      "Não: fechar.",
      "O Ulma não conseguiu abrir a janela.", "Detalhe técnico:"};
  // English leaves the switch and shares the final return, which also covers a value outside the
  // enumeration.
  switch (l) {
    case Langue::Francais: return fr;
    case Langue::Allemand: return de;
    case Langue::Espagnol: return es;
    case Langue::Japonais: return ja;
    case Langue::Portugais: return pt;
    case Langue::Anglais: break;
  }
  return en;
}

}  // namespace

// The default for lieu is evaluated where the call is written, so the box names the caller's file
// and line and not this function's.
void echec_interne(std::string_view message, LieuSource lieu) {
  crochet_panique(message, lieu.file_name(), lieu.line());
  finir_anormalement();
}

// Both settings apply to the whole process. SIGABRT is left out of the list because it is how
// finir_anormalement ends the process.
void installer_crochet_panique() {
  std::set_terminate(sur_terminate);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(sig, sur_signal);
}

std::string texte_erreur_fatale(std::string_view message, std::string_view fichier, std::uint32_t ligne,
                                std::string_view fil) {
  std::string t = "Ulma a rencontré une erreur interne et va se fermer.\n\nDétail technique : ";
  t.append(message).append(" (").append(depuis_src(fichier)).append(":").append(std::to_string(ligne));
  t.append("), fil « ").append(fil.empty() ? std::string_view("sans nom") : fil).append(" ».");
  return t;
}

// Must run on the failing thread, since the thread name in the text is that of the current one.
void crochet_panique(std::string_view message, std::string_view fichier, std::uint32_t ligne) {
  afficher_message(texte_erreur_fatale(message, fichier, ligne, nom_fil_courant()), "Ulma", StyleMessage::Erreur);
}

// Keeps what precedes the first separator: "pt_BR.UTF-8" gives "pt", and "ja" with no separator is
// used whole. The match is case-sensitive, and other codes, "C" included, fall back to English.
Langue langue_depuis_locale(std::string_view locale) {
  const std::string_view code = locale.substr(0, locale.find_first_of("_.@-"));
  if (code == "de") return Langue::Allemand;
  if (code == "es") return Langue::Espagnol;
  if (code == "fr") return Langue::Francais;
  if (code == "ja") return Langue::Japonais;
  if (code == "pt") return Langue::Portugais;
  return Langue::Anglais;
}

Langue langue_du_bureau() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    // An empty variable counts as unset. The first one with a value decides alone, so LC_ALL=C
    // gives English even when LANG is "fr_FR.UTF-8".
    if (v != nullptr && *v != '\0') return langue_depuis_locale(v);
  }
  return Langue::Anglais;
}

MessageDemarrage message_echec_demarrage(Langue langue, std::string_view erreur) {
  const Textes& t = textes(langue);
  std::string minuscules(erreur);
  // Lowers ASCII letters only, which is enough for the two words searched below; "WebKitGTK" then
  // matches "webkit".
  for (char& c : minuscules) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const bool moteur_web =
      minuscules.find("webkit") != std::string::npos || minuscules.find("webview2") != std::string::npos;
  MessageDemarrage m;
  m.titre = t.titre;
  m.oui_non = moteur_web;
  m.texte = moteur_web ? t.moteur_web : t.sans_fenetre;
  // Appends the error as received, not the lowered copy, so the user sees its original case.
  m.texte.append("\n\n").append(t.libelle).append(" ").append(erreur);
  return m;
}

void dialogue_echec_demarrage(std::string_view erreur) {
  const MessageDemarrage m = message_echec_demarrage(langue_du_bureau(), erreur);
  const auto bouton =
      afficher_message(m.texte, m.titre, m.oui_non ? StyleMessage::AvertissementOuiNon : StyleMessage::Erreur);
  // The help page opens only when the question was asked and answered with Yes; otherwise the
  // function just returns.
  if (m.oui_non && bouton == BoutonMessage::Oui) ouvrir_adresse(std::string(kAdresseAideMoteurWeb));
}

}  // namespace ulma
