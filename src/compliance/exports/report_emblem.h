#pragma once

// The emblem of the print page's header: a square RGBA PNG carried in the program.

#include <span>
#include <string>

namespace velmora {

std::span<const unsigned char> report_emblem_png();

// Standard base64 (A-Z a-z 0-9 + /, "=" padding, no line breaks).
std::string base64_encode(std::span<const unsigned char> bytes);

}  // namespace velmora
