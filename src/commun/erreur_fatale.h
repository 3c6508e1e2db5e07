// The two last-resort messages: the fatal-error box shown for an internal invariant
// failure on any thread (the process then ends at once, abnormally, with nothing saved),
// and the start-up failure dialog, in the language of the desktop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace ulma {

#if defined(__cpp_lib_source_location)
using LieuSource = std::source_location;
#else
// clang before 15 with libstdc++ (the fuzz build) has no std::source_location: the same
// two facts, taken at the call site the same way.
struct LieuSource {
  static constexpr LieuSource current(const char* fichier = __builtin_FILE(),
                                      std::uint_least32_t ligne = __builtin_LINE()) noexcept {
    return {fichier, ligne};
  }
  constexpr const char* file_name() const noexcept { return fichier_; }
  constexpr std::uint_least32_t line() const noexcept { return ligne_; }
  const char* fichier_;
  std::uint_least32_t ligne_;
};
#endif

// An internal invariant failure: shows the fatal-error box and ends the process.
[[noreturn]] void echec_interne(std::string_view message, LieuSource lieu = LieuSource::current());

// Installs the process-wide hook: internal failures, exceptions that escape a thread,
// and fatal signals all end in the fatal-error box.
void installer_crochet_panique();

// Shows the box for a failure and returns when it is closed (the caller then aborts).
void crochet_panique(std::string_view message, std::string_view fichier, std::uint32_t ligne);

// "Ulma a rencontré une erreur interne et va se fermer.\n\nDétail technique : …".
// `fil` empty gives "sans nom". `fichier` is shown from its "src/" part on.
std::string texte_erreur_fatale(std::string_view message, std::string_view fichier, std::uint32_t ligne,
                                std::string_view fil);

enum class Langue { Allemand, Anglais, Espagnol, Francais, Japonais, Portugais };

// The language of the desktop: from LC_ALL, LC_MESSAGES, then LANG ("pt_BR.UTF-8"...).
Langue langue_du_bureau();
Langue langue_depuis_locale(std::string_view locale);

struct MessageDemarrage {
  std::string titre;
  std::string texte;
  bool oui_non = false;  // the web-engine case: Yes opens the help page
};

// The start-up failure dialog for an error text of the shell.
MessageDemarrage message_echec_demarrage(Langue langue, std::string_view erreur);

// Shows the dialog, acts on Yes, returns when the user has answered. The caller ends
// the process with code 1.
void dialogue_echec_demarrage(std::string_view erreur);

// Where Yes of the web-engine case leads.
inline constexpr std::string_view kAdresseAideMoteurWeb = "https://packages.debian.org/bookworm/libwebkit2gtk-4.1-0";

}  // namespace ulma
