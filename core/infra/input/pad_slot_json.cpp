#include "infra/input/pad_slot_json.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "logic/input/input_record_table.hpp"
#include "shared/core_error.hpp"
#include "shared/schema/array_reader.hpp"
#include "shared/schema/schema.hpp"

namespace velbra::infra::input {
namespace schema = shared::schema;
using contracts::input::PadGamepadAssignment;
using contracts::input::PadGamepadBinding;
using contracts::input::PadKeyBinding;
using contracts::input::PadSlot;
using contracts::input::PadSlots;
using nlohmann::json;

namespace {

constexpr std::array<std::string_view, 10> kButtonNameList = {
    "a", "b", "select", "start", "up", "down", "left", "right", "turboA", "turboB"};
constexpr std::span<const std::string_view> kButtonNames(kButtonNameList);

// The present value of a required field, or "<path> 缺少".
const json& required(const json& object, std::string_view path, std::string_view key) {
  const json* member = schema::findMember(object, key);
  if (!member) schema::throwMissing(schema::fieldPath(path, key));
  return *member;
}

// Null when absent or null.
const json* optional(const json& object, std::string_view key) {
  const json* member = schema::findMember(object, key);
  return member && !member->is_null() ? member : nullptr;
}

template <class Read>
auto readList(const json& value, std::string_view path, std::optional<std::size_t> least,
              std::optional<std::size_t> greatest, Read read) {
  using Item = decltype(read(value, std::string_view()));
  return schema::readArray<Item>(value, path, least, greatest, read);
}

}  // namespace

PadKeyBinding readKeyBinding(const json& value, std::string_view path) {
  schema::requireObject(value, path);
  schema::rejectUnknownFields(value, path, {"button", "code"});
  PadKeyBinding binding;
  binding.button =
      schema::readString(required(value, path, "button"), schema::fieldPath(path, "button"),
                         std::nullopt, std::nullopt, kButtonNames);
  binding.code =
      schema::readString(required(value, path, "code"), schema::fieldPath(path, "code"), 1, 32);
  return binding;
}

PadGamepadBinding readGamepadBinding(const json& value, std::string_view path) {
  schema::requireObject(value, path);
  schema::rejectUnknownFields(value, path, {"button", "direction", "index", "kind"});
  PadGamepadBinding binding;
  binding.button =
      schema::readString(required(value, path, "button"), schema::fieldPath(path, "button"),
                         std::nullopt, std::nullopt, kButtonNames);
  binding.kind = schema::readString(required(value, path, "kind"), schema::fieldPath(path, "kind"),
                                    std::nullopt, std::nullopt, {"button", "axis"});
  binding.index =
      schema::readInteger(required(value, path, "index"), schema::fieldPath(path, "index"), 0, 31);
  if (const json* direction = optional(value, "direction")) {
    binding.direction = schema::readString(*direction, schema::fieldPath(path, "direction"),
                                           std::nullopt, std::nullopt, {"negative", "positive"});
  }
  return binding;
}

PadGamepadAssignment readGamepadAssignment(const json& value, std::string_view path) {
  schema::requireObject(value, path);
  schema::rejectUnknownFields(value, path, {"bindings", "id", "occurrence"});
  PadGamepadAssignment assignment;
  assignment.id =
      schema::readString(required(value, path, "id"), schema::fieldPath(path, "id"), 1, 256);
  assignment.occurrence = schema::readInteger(required(value, path, "occurrence"),
                                              schema::fieldPath(path, "occurrence"), 0, 15);
  assignment.bindings = readGamepadBindingArray(
      required(value, path, "bindings"), schema::fieldPath(path, "bindings"), std::nullopt, 10);
  return assignment;
}

PadSlot readPadSlot(const json& value, std::string_view path) {
  schema::requireObject(value, path);
  schema::rejectUnknownFields(value, path, {"gamepad", "keys"});
  PadSlot slot;
  slot.keys = readKeyBindingArray(required(value, path, "keys"), schema::fieldPath(path, "keys"),
                                  std::nullopt, 10);
  if (const json* gamepad = optional(value, "gamepad")) {
    slot.gamepad = readGamepadAssignment(*gamepad, schema::fieldPath(path, "gamepad"));
  }
  return slot;
}

std::vector<PadKeyBinding> readKeyBindingArray(const json& value, std::string_view path,
                                               std::optional<std::size_t> least,
                                               std::optional<std::size_t> greatest) {
  return readList(value, path, least, greatest, readKeyBinding);
}

std::vector<PadGamepadBinding> readGamepadBindingArray(const json& value, std::string_view path,
                                                       std::optional<std::size_t> least,
                                                       std::optional<std::size_t> greatest) {
  return readList(value, path, least, greatest, readGamepadBinding);
}

json writeKeyBinding(const PadKeyBinding& binding) {
  return logic::input::inputRecords().keyBinding.write(binding);
}

json writeGamepadBinding(const PadGamepadBinding& binding) {
  return logic::input::inputRecords().gamepadBinding.write(binding);
}

json writeGamepadAssignment(const PadGamepadAssignment& assignment) {
  return logic::input::inputRecords().gamepadAssignment.write(assignment);
}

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
