#pragma once
// The rules of the players' bindings: button names and bits, the factory defaults and the
// validation every change and every loaded file must pass.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "contracts/input/pad_bindings.hpp"

namespace velbra::logic::input {

// Controller port mask bits, as Machine::setPad takes them.
inline constexpr std::uint8_t kPadA = 1, kPadB = 2, kPadSelect = 4, kPadStart = 8, kPadUp = 16,
                              kPadDown = 32, kPadLeft = 64, kPadRight = 128;

// "a" ... "right" give their bit; "turboA", "turboB" and anything else give 0.
std::uint8_t padButtonBit(std::string_view button) noexcept;
// One of the ten names: the eight buttons, "turboA", "turboB".
bool isPadButtonName(std::string_view button) noexcept;

contracts::input::PadSlots defaultBindings();

// Empty when the list is acceptable, else the message of the first fault ("玩家 2：...").
std::optional<std::string> validateBindings(const contracts::input::PadSlots& slots);

}  // namespace velbra::logic::input
