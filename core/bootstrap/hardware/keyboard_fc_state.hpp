#pragma once
// "KBFC": the FC machine's Family BASIC keyboard in its save state.

#include "contracts/hardware/state_stream.hpp"
#include "logic/hardware/keyboards/fc/keyboard_fc.hpp"

namespace velbra::bootstrap::hardware {

// Tag, the nine row bytes, row (u32), column and enabled (one byte each).
void saveKeyboardFcState(const logic::hardware::KeyboardFc& keyboard,
                         contracts::hardware::StateBytes& out);
// The keyboard is left untouched when the section is short or mistagged.
void loadKeyboardFcState(logic::hardware::KeyboardFc& keyboard,
                         contracts::hardware::StateReader& in);

}  // namespace velbra::bootstrap::hardware
