#pragma once
// JSON forms of the players' bindings, written from their descriptions
// (logic/input/input_record_table.hpp), which also read them: the bindings file and the
// binding requests both use these.

#include <nlohmann/json_fwd.hpp>

#include "contracts/input/pad_bindings.hpp"

namespace velbra::infra::input {

nlohmann::json writePadSlot(const contracts::input::PadSlot& slot);
nlohmann::json writeSlotArray(const contracts::input::PadSlots& slots);
// {"slots": [...]}: the result of the binding requests and the "input.bindingsChanged" payload.
nlohmann::json writeSlotsResult(const contracts::input::PadSlots& slots);

}  // namespace velbra::infra::input
