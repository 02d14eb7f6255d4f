#pragma once
// The records of the preference requests: parameters as read from JSON-RPC and the setting
// records written back. Values travel as JSON; the registry decides what they mean.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "contracts/preferences/preference_service.hpp"

namespace velbra::contracts::preferences {

struct PreferencesSetParams {
  std::string id;
  nlohmann::json value;  // any JSON value, null included
};

struct PreferencesResetParams {
  std::string id;
};

struct PreferencesSetResult {
  std::string id;
  nlohmann::json value;
};

// One setting as "preferences.list" shows it; optional members are written only when set.
struct PreferenceSetting {
  std::string id;
  std::string group;
  std::string label;
  std::string description;
  std::string kind;  // "choice", "switch", "integer", "text"
  std::optional<std::vector<PreferenceOption>> options;
  std::optional<std::int64_t> minimum;
  std::optional<std::int64_t> maximum;
  std::optional<std::int64_t> maxLength;
  bool hidden = false;
  std::optional<std::string> picker;
  nlohmann::json defaultValue;
  nlohmann::json value;
};

struct PreferencesListResult {
  std::vector<PreferenceGroup> groups;
  std::vector<PreferenceSetting> settings;
};

}  // namespace velbra::contracts::preferences
