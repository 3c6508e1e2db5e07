/*
 * Asks GDK what each letter key types with no modifier and returns the visible results in upper
 * case, from the default display or from one opened just for the reading.
 */
#include <gdk/gdk.h>

#include "plateforme/clavier.h"

namespace ulma {

namespace {

// The X11 keycodes of the letter keys (the evdev code + 8), by their physical name.
constexpr std::pair<const char*, guint> kTouches[] = {
    {"KeyQ", 24}, {"KeyW", 25}, {"KeyE", 26}, {"KeyR", 27}, {"KeyT", 28}, {"KeyY", 29}, {"KeyU", 30},
    {"KeyI", 31}, {"KeyO", 32}, {"KeyP", 33}, {"KeyA", 38}, {"KeyS", 39}, {"KeyD", 40}, {"KeyF", 41},
    {"KeyG", 42}, {"KeyH", 43}, {"KeyJ", 44}, {"KeyK", 45}, {"KeyL", 46}, {"KeyZ", 52}, {"KeyX", 53},
    {"KeyC", 54}, {"KeyV", 55}, {"KeyB", 56}, {"KeyN", 57}, {"KeyM", 58},
};

std::vector<std::pair<std::string, std::string>> lire(GdkKeymap* carte) {
  std::vector<std::pair<std::string, std::string>> r;
  for (const auto& [nom, code] : kTouches) {
    guint valeur = 0;
    // State 0 and group 0 mean no modifier and the first layout. On a French AZERTY layout KeyQ
    // gives "A".
    if (!gdk_keymap_translate_keyboard_state(carte, code, static_cast<GdkModifierType>(0), 0, &valeur, nullptr,
                                             nullptr, nullptr))
      continue;
    const gunichar c = g_unichar_toupper(gdk_keyval_to_unicode(valeur));
    if (c == 0 || !g_unichar_isgraph(c) || g_unichar_ismark(c)) continue;
    // g_unichar_to_utf8 writes at most 6 bytes and no terminator; the zeroed buffer supplies it.
    gchar texte[8] = {};
    g_unichar_to_utf8(c, texte);
    r.emplace_back(nom, texte);
  }
  return r;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> etiquettes_clavier(const char* affichage) {
  if (affichage == nullptr) {
    GdkDisplay* d = gdk_display_get_default();
    return d != nullptr ? lire(gdk_keymap_get_for_display(d)) : std::vector<std::pair<std::string, std::string>>{};
  }
  GdkDisplay* d = gdk_display_open(affichage);
  if (d == nullptr) return {};
  // The keymap belongs to the display, so it is read in full before the close.
  auto r = lire(gdk_keymap_get_for_display(d));
  gdk_display_close(d);
  return r;
}

}  // namespace ulma
