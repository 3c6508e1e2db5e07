// Whether the web view's OpenGL is software (Mesa's llvmpipe or softpipe): then its
// accelerated compositing composites every frame of the window on the CPU.
#pragma once

#include <string_view>

namespace ulma {

// `toujours_logiciel` is LIBGL_ALWAYS_SOFTWARE, `pilote_gallium` GALLIUM_DRIVER (null when
// unset); `noeud_rendu` tells whether a DRM render node (/dev/dri/renderD*) can be opened.
// Without a render node Mesa has no hardware driver to load and falls back to llvmpipe.
inline bool opengl_logiciel(const char* toujours_logiciel, const char* pilote_gallium, bool noeud_rendu) {
  if (toujours_logiciel != nullptr) {
    const std::string_view v = toujours_logiciel;
    if (!v.empty() && v != "0" && v != "false") return true;
  }
  if (pilote_gallium != nullptr) {
    const std::string_view g = pilote_gallium;
    if (g == "llvmpipe" || g == "softpipe" || g == "swrast") return true;
  }
  return !noeud_rendu;
}

}  // namespace ulma
