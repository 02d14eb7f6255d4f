#include "infra/input/pad_slot_json.hpp"

#include <nlohmann/json.hpp>

#include "logic/input/input_record_table.hpp"

namespace velbra::infra::input {
using contracts::input::PadSlot;
using contracts::input::PadSlots;
using nlohmann::json;

json writePadSlot(const PadSlot& slot) {
  return logic::input::inputRecords().slot.write(slot);
}

json writeSlotArray(const PadSlots& slots) {
  json out = json::array();
  for (const auto& slot : slots) out.push_back(writePadSlot(slot));
  return out;
}

json writeSlotsResult(const PadSlots& slots) {
  return logic::input::inputRecords().slots.write({slots});
}

}  // namespace velbra::infra::input
