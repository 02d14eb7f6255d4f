#pragma once
// The input methods' params, each described once: the handlers read from these and the module's
// API description takes them as its params. The replies and the binding records are described in
// the layer that writes the bindings file and the events (logic/input/input_record_table.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "contracts/input/pad_bindings.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::requests::input {

struct InputSetBindingsParams {
  contracts::input::PadSlots slots;
};

struct InputSetFamilyKeyboardParams {
  bool connected = false;
};

struct InputKeyParams {
  std::string code;
  bool down = false;
};

// An absent or null coordinate, movement or wheel counts as 0, absent buttons as none.
struct InputMouseParams {
  std::string kind;
  std::optional<double> x, y, dx, dy;
  std::optional<std::int64_t> buttons;
  std::optional<double> wheel;
};

struct InputGamepadParams {
  std::int64_t index = 0;
  std::optional<std::string> id;
  bool connected = false;
  std::optional<std::vector<bool>> buttons;
  std::optional<std::vector<double>> axes;
};

struct InputPadParams {
  std::int64_t port = 0;
  std::int64_t buttons = 0;
};

struct InputTypeTextParams {
  std::string text;
};

struct InputParamsTable : shared::schema::RecordTable {
  InputParamsTable();

  Of<InputSetBindingsParams> setBindings;
  Of<InputSetFamilyKeyboardParams> setFamilyKeyboard;
  Of<InputKeyParams> key;
  Of<InputMouseParams> mouse;
  Of<InputGamepadParams> gamepad;
  Of<InputPadParams> pad;
  Of<InputTypeTextParams> typeText;
};

// Built on first use; shared by every thread afterwards.
const InputParamsTable& inputParams();

}  // namespace velbra::requests::input
