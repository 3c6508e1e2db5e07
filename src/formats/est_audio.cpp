#include "formats/est_audio.h"

namespace ulma {

std::string_view extension(std::string_view chemin) {
  const auto barre = chemin.rfind('/');
  const std::string_view nom = barre == std::string_view::npos ? chemin : chemin.substr(barre + 1);
  const auto point = nom.rfind('.');
  if (point == std::string_view::npos || point == 0) return {};
  return nom.substr(point + 1);
}

bool est_audio(std::string_view chemin) {
  const std::string_view ext = extension(chemin);
  if (ext.empty() || ext.size() > 4) return false;
  char bas[4];
  for (std::size_t i = 0; i < ext.size(); ++i) {
    const char c = ext[i];
    bas[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view e(bas, ext.size());
  for (const auto& x : kExtensionsAudio) {
    if (x == e) return true;
  }
  return false;
}

}  // namespace ulma
