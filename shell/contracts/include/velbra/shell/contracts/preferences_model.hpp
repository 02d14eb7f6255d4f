#pragma once
// The preferences dialog's model: the core's preference groups as rows the view shows, and the
// edits it sends back.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velbra::win32::contracts {

// The JSON names are "choice", "switch", "integer" and "text".
enum class PreferenceKind : std::uint8_t { choice = 0, toggle = 1, integer = 2, text = 3 };

enum class PreferencesStatus : std::int32_t { idle = 0, ready = 1, failed = 2 };

struct PreferenceChoice {
  std::string value;
  std::string label;

  bool operator==(const PreferenceChoice&) const = default;
};

// One visible setting.
struct PreferenceRow {
  std::string id;
  std::string label;
  std::string description;
  PreferenceKind kind = PreferenceKind::text;
  std::vector<PreferenceChoice> options;
  std::string valueText;  // a string's content; otherwise compact JSON ("true", "8", "null")
  bool on = false;        // the value is the boolean true
  bool modified = false;  // the value differs from the default
  bool directoryPicker = false;

  bool operator==(const PreferenceRow&) const = default;
};

struct PreferenceGroupView {
  std::string id;
  std::string label;
  std::vector<PreferenceRow> rows;

  bool operator==(const PreferenceGroupView&) const = default;
};

struct PreferencesView {
  PreferencesStatus status = PreferencesStatus::idle;
  std::string errorText;
  std::vector<PreferenceGroupView> groups;  // groups with at least one visible row, in order
};

class PreferencesModel {
 public:
  virtual ~PreferencesModel() = default;

  virtual PreferencesView view() const = 0;
  virtual void setText(const std::string& id, const std::string& text) = 0;
  virtual void setFlag(const std::string& id, bool on) = 0;
  // A typed value: the refusal to show beside the field, or empty text when it was taken.
  virtual std::string commitText(const std::string& id, const std::string& text) = 0;
  virtual void reset(const std::string& id) = 0;
  // Lets the user pick a folder for a text setting that holds one.
  virtual void pickDirectory(const std::string& id) = 0;
  virtual std::function<void()> subscribe(std::function<void()> listener) = 0;
};

}  // namespace velbra::win32::contracts
