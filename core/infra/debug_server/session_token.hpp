#pragma once
// The per-run secret of the debug server: 128 bits from the kernel's random source, as 32
// lower-case hex digits. It is written only into the owner-only endpoint file.

#include <string>
#include <string_view>

namespace velbra::infra::debug {

// Throws CoreError "debug.listenFailed" when the system has no random source to give.
std::string makeSessionToken();
// Compares in time independent of where the texts first differ.
bool tokensEqual(std::string_view expected, std::string_view given) noexcept;

}  // namespace velbra::infra::debug
