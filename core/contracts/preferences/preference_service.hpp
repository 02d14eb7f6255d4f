#pragma once
// The core's single store of user settings: modules declare groups and typed items while the
// core starts; requests read and change the values. Every operation may be called from any
// thread.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace velbra::contracts::preferences {

// Exactly one of a switch position, an integer or a UTF-8 text.
using PreferenceValue = std::variant<bool, std::int64_t, std::string>;

struct PreferenceGroup {
  std::string id;
  std::string label;
  bool operator==(const PreferenceGroup&) const = default;
};

struct PreferenceOption {
  std::string value;
  std::string label;
  bool operator==(const PreferenceOption&) const = default;
};

enum class PreferenceKind : std::uint8_t { kChoice, kSwitch, kInteger, kText };

// Fields that do not belong to the item's kind are ignored.
struct PreferenceDeclaration {
  std::string id;  // group id, ".", name
  std::string group;
  std::string label;
  std::string description;
  PreferenceKind kind = PreferenceKind::kSwitch;
  std::vector<PreferenceOption> options;  // choice
  std::int64_t minimum = 0;               // integer
  std::int64_t maximum = 0;               // integer
  std::int64_t maxLength = 0;             // text, in UTF-8 bytes
  bool hidden = false;
  std::string picker;  // "directory" for a text item holding a folder path
  PreferenceValue defaultValue;
};

struct PreferenceItem {
  PreferenceDeclaration declaration;
  PreferenceValue value;
};

using PreferenceListener = std::function<void(const std::string& id, const PreferenceValue& value)>;

class PreferenceService {
 public:
  virtual ~PreferenceService() = default;

  // A bad declaration is a wiring error of the declaring module (std::logic_error).
  virtual void registerGroup(const PreferenceGroup& group) = 0;
  virtual void registerItem(const PreferenceDeclaration& declaration) = 0;
  // Listeners run after a change, on the changing thread, outside the registry's lock.
  virtual void subscribe(PreferenceListener listener) = 0;
  // CoreError "preferences.unknown" for an id no item has.
  virtual PreferenceValue get(const std::string& id) const = 0;
  virtual std::vector<PreferenceGroup> groups() const = 0;
  virtual std::vector<PreferenceItem> items() const = 0;
  // CoreError "preferences.unknown" or "preferences.invalidValue"; returns the value in
  // effect once the listeners have run. When the file cannot be written the change still
  // stands for this run (listeners and event included), and then CoreError
  // "preferences.saveFailed" says that it was not saved.
  virtual PreferenceValue set(const std::string& id, const PreferenceValue& value) = 0;
  virtual PreferenceValue reset(const std::string& id) = 0;
};

}  // namespace velbra::contracts::preferences
