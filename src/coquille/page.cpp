/*
 * Finds the embedded page between two linker symbols and inflates it into a string. The decoder
 * writes straight into that string, which doubles whenever it is full.
 */
#include "coquille/page.h"

#include <brotli/decode.h>

// Symbols of the embedded stream (page_integree.S, made at build time).
extern "C" const std::uint8_t ulma_page_debut[];
extern "C" const std::uint8_t ulma_page_fin[];

namespace ulma {

std::span<const std::uint8_t> page_compressee() {
  return {ulma_page_debut, static_cast<std::size_t>(ulma_page_fin - ulma_page_debut)};
}

std::optional<std::string> decompresser_brotli(std::span<const std::uint8_t> flux) {
  BrotliDecoderState* etat = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (etat == nullptr) return std::nullopt;
  std::string sortie;
  // Only a first guess; the constant keeps the buffer non-empty for an empty input, so doubling
  // can make it grow.
  sortie.resize(flux.size() * 4 + 4096);
  std::size_t disponible_entree = flux.size();
  const std::uint8_t* entree = flux.data();
  std::size_t ecrit = 0;
  BrotliDecoderResult r;
  for (;;) {
    std::size_t disponible_sortie = sortie.size() - ecrit;
    // Computed anew each round because resize may move the buffer.
    auto* s = reinterpret_cast<std::uint8_t*>(sortie.data()) + ecrit;
    r = BrotliDecoderDecompressStream(etat, &disponible_entree, &entree, &disponible_sortie, &s, nullptr);
    ecrit = sortie.size() - disponible_sortie;
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      sortie.resize(sortie.size() * 2);
      continue;
    }
    break;
  }
  BrotliDecoderDestroyInstance(etat);
  // A truncated stream ends the loop asking for more input, so it gives nothing rather than a
  // partial text.
  if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  sortie.resize(ecrit);
  return sortie;
}

std::optional<std::string> page_html() { return decompresser_brotli(page_compressee()); }

}  // namespace ulma
