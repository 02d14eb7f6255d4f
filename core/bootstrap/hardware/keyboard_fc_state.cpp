#include "bootstrap/hardware/keyboard_fc_state.hpp"

namespace velbra::bootstrap::hardware {

void saveKeyboardFcState(const logic::hardware::KeyboardFc& keyboard,
                         contracts::hardware::StateBytes& out) {
  const auto& state = keyboard.state();
  contracts::hardware::appendTag(out, "KBFC");
  contracts::hardware::appendBytes(out, state.rows);
  contracts::hardware::appendU32(out, state.row);
  contracts::hardware::appendBool(out, state.column);
  contracts::hardware::appendBool(out, state.enabled);
}

void loadKeyboardFcState(logic::hardware::KeyboardFc& keyboard,
                         contracts::hardware::StateReader& in) {
  logic::hardware::KeyboardFc::State state;
  in.expectTag("KBFC");
  in.readBytes(state.rows);
  // Kept as stored: a row past the matrix reads as no key held.
  state.row = in.readU32();
  state.column = in.readBool();
  state.enabled = in.readBool();
  keyboard.restore(state);
}

}  // namespace velbra::bootstrap::hardware
