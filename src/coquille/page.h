// The page, linked into the program as one Brotli stream and decompressed in full at
// each load.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ulma {

std::span<const std::uint8_t> page_compressee();
// The whole document; nothing if the stream is damaged.
std::optional<std::string> page_html();
// Decompresses any Brotli stream.
std::optional<std::string> decompresser_brotli(std::span<const std::uint8_t> flux);

}  // namespace ulma
