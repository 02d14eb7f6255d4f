#include "velbra/shell/logic/preferences/preference_listing.hpp"

#include <charconv>

#include "velbra/shell/logic/reply_readers.hpp"

namespace velbra::win32::logic {

using contracts::PreferenceKind;
using nlohmann::json;

namespace {

std::optional<PreferenceKind> kindNamed(const std::string& name) {
  if (name == "choice") return PreferenceKind::choice;
  if (name == "switch") return PreferenceKind::toggle;
  if (name == "integer") return PreferenceKind::integer;
  if (name == "text") return PreferenceKind::text;
  return std::nullopt;
}

// The largest integer a double holds exactly: the bounds a message names when a setting has none.
constexpr std::int64_t kUnboundedLimit = 9007199254740991;

}  // namespace

std::optional<PreferenceItem> readPreferenceItem(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto kind = kindNamed(stringField(value, "kind"));
  if (!kind) return std::nullopt;
  PreferenceItem item;
  item.id = stringField(value, "id");
  if (item.id.empty() || !value.contains("value") || !value.contains("defaultValue"))
    return std::nullopt;
  item.kind = *kind;
  item.group = stringField(value, "group");
  item.label = stringField(value, "label");
  item.description = stringField(value, "description");
  item.minimum = integerField(value, "minimum");
  item.maximum = integerField(value, "maximum");
  item.directoryPicker = stringField(value, "picker") == "directory";
  item.hidden = boolField(value, "hidden");
  item.defaultValue = value.at("defaultValue");
  item.value = value.at("value");
  const auto options = value.find("options");
  if (options != value.end() && options->is_array()) {
    for (const auto& option : *options)
      if (option.is_object())
        item.options.push_back({stringField(option, "value"), stringField(option, "label")});
  }
  return item;
}

std::optional<PreferenceListing> readPreferenceListing(const json& result) {
  if (!result.is_object()) return std::nullopt;
  const auto groups = result.find("groups");
  const auto settings = result.find("settings");
  if (groups == result.end() || !groups->is_array() || settings == result.end() ||
      !settings->is_array())
    return std::nullopt;
  PreferenceListing listing;
  for (const auto& group : *groups) {
    auto id = stringField(group, "id");
    if (!id.empty()) listing.groups.push_back({std::move(id), stringField(group, "label")});
  }
  for (const auto& setting : *settings)
    if (auto item = readPreferenceItem(setting)) listing.items.push_back(std::move(*item));
  return listing;
}

std::string valueText(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Compact, non-ASCII kept as UTF-8; a broken byte sequence is replaced rather than thrown on.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

contracts::PreferenceRow preferenceRow(const PreferenceItem& item) {
  contracts::PreferenceRow row;
  row.id = item.id;
  row.label = item.label;
  row.description = item.description;
  row.kind = item.kind;
  row.options = item.options;
  row.valueText = valueText(item.value);
  row.on = item.value.is_boolean() && item.value.get<bool>();
  // JSON equality: an integer and the equal unsigned integer are the same value.
  row.modified = item.value != item.defaultValue;
  row.directoryPicker = item.kind == PreferenceKind::text && item.directoryPicker;
  return row;
}

std::vector<contracts::PreferenceGroupView> groupRows(const PreferenceListing& listing) {
  std::vector<contracts::PreferenceGroupView> groups;
  for (const auto& group : listing.groups) {
    contracts::PreferenceGroupView view{group.id, group.label, {}};
    for (const auto& item : listing.items)
      if (item.group == group.id && !item.hidden) view.rows.push_back(preferenceRow(item));
    if (!view.rows.empty()) groups.push_back(std::move(view));
  }
  return groups;
}

std::variant<std::int64_t, std::string> checkInteger(const std::string& text,
                                                     std::optional<std::int64_t> minimum,
                                                     std::optional<std::int64_t> maximum) {
  constexpr const char* kBlank = " \t\r\n";
  const auto first = text.find_first_not_of(kBlank);
  const std::string trimmed = first == std::string::npos
                                  ? std::string{}
                                  : text.substr(first, text.find_last_not_of(kBlank) - first + 1);
  const std::size_t digitsFrom = !trimmed.empty() && trimmed[0] == '-' ? 1 : 0;
  if (trimmed.size() == digitsFrom ||
      trimmed.find_first_not_of("0123456789", digitsFrom) != std::string::npos)
    return std::string("请输入整数。");
  const std::string range = "请输入 " + std::to_string(minimum.value_or(-kUnboundedLimit)) +
                            " 至 " + std::to_string(maximum.value_or(kUnboundedLimit)) +
                            " 之间的整数。";
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (error != std::errc{} || end != trimmed.data() + trimmed.size()) return range;
  if ((minimum && value < *minimum) || (maximum && value > *maximum)) return range;
  return value;
}

}  // namespace velbra::win32::logic
