#pragma once
// The core's preference registry as the shell keeps it ("preferences.list", in the core's order),
// the rows the preferences dialog shows of it, and the check of a typed integer. Pure functions;
// malformed groups and settings are skipped one by one.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "velbra/shell/contracts/preferences_model.hpp"

namespace velbra::win32::logic {

struct PreferenceGroupInfo {
  std::string id;
  std::string label;
};

struct PreferenceItem {
  std::string id;
  std::string group;
  std::string label;
  std::string description;
  contracts::PreferenceKind kind = contracts::PreferenceKind::text;
  std::vector<contracts::PreferenceChoice> options;
  std::optional<std::int64_t> minimum;
  std::optional<std::int64_t> maximum;
  bool directoryPicker = false;  // "picker" is "directory"
  bool hidden = false;
  nlohmann::json defaultValue;
  nlohmann::json value;
};

struct PreferenceListing {
  std::vector<PreferenceGroupInfo> groups;
  std::vector<PreferenceItem> items;
};

// No value unless "groups" and "settings" are both arrays.
std::optional<PreferenceListing> readPreferenceListing(const nlohmann::json& result);
// No value unless the item has a known kind, a non-empty id, "value" and "defaultValue".
std::optional<PreferenceItem> readPreferenceItem(const nlohmann::json& value);
contracts::PreferenceRow preferenceRow(const PreferenceItem& item);
// The listing's groups with their visible rows; groups without one are left out.
std::vector<contracts::PreferenceGroupView> groupRows(const PreferenceListing& listing);
// A string's content, "null", or compact JSON; never throws.
std::string valueText(const nlohmann::json& value);

// The typed text of an integer setting: the value, or the refusal to show ("请输入整数。" or the
// range text, whose missing bounds read as ±9007199254740991).
std::variant<std::int64_t, std::string> checkInteger(const std::string& text,
                                                     std::optional<std::int64_t> minimum,
                                                     std::optional<std::int64_t> maximum);

}  // namespace velbra::win32::logic
