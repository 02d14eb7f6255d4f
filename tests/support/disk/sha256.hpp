#pragma once
// SHA-256 for comparing file contents with the digests listed beside the test images.

#include <cstdint>
#include <span>
#include <string>

namespace velbra::testsupport {

// Lower-case hex digest.
std::string sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace velbra::testsupport
