// Standard base64 (RFC 4648, with padding), for the test driver's binary bodies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ulma {

std::string base64_encoder(std::span<const std::uint8_t> octets);
// Nothing when the text is not valid base64.
std::optional<std::vector<std::uint8_t>> base64_decoder(std::string_view texte);

}  // namespace ulma
