#pragma once
// JSON forms of the players' bindings: the bindings file is read and written with these, the
// input requests write their results with them (their params are read from
// requests/input/input_record_table.hpp). Readers check every field in order and throw SchemaError
// with the JSON path of the first fault; an absent or null optional field counts as not given.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "contracts/input/pad_bindings.hpp"

namespace velbra::infra::input {

contracts::input::PadKeyBinding readKeyBinding(const nlohmann::json& value, std::string_view path);
contracts::input::PadGamepadBinding readGamepadBinding(const nlohmann::json& value,
                                                       std::string_view path);
contracts::input::PadGamepadAssignment readGamepadAssignment(const nlohmann::json& value,
                                                             std::string_view path);
contracts::input::PadSlot readPadSlot(const nlohmann::json& value, std::string_view path);

std::vector<contracts::input::PadKeyBinding> readKeyBindingArray(
    const nlohmann::json& value, std::string_view path,
    std::optional<std::size_t> least = std::nullopt,
    std::optional<std::size_t> greatest = std::nullopt);
std::vector<contracts::input::PadGamepadBinding> readGamepadBindingArray(
    const nlohmann::json& value, std::string_view path,
    std::optional<std::size_t> least = std::nullopt,
    std::optional<std::size_t> greatest = std::nullopt);

nlohmann::json writeKeyBinding(const contracts::input::PadKeyBinding& binding);
nlohmann::json writeGamepadBinding(const contracts::input::PadGamepadBinding& binding);
nlohmann::json writeGamepadAssignment(const contracts::input::PadGamepadAssignment& assignment);
nlohmann::json writePadSlot(const contracts::input::PadSlot& slot);
nlohmann::json writeSlotArray(const contracts::input::PadSlots& slots);
// {"slots": [...]}: the result of the binding requests and the "input.bindingsChanged" payload.
nlohmann::json writeSlotsResult(const contracts::input::PadSlots& slots);

}  // namespace velbra::infra::input
