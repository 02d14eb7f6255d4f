#pragma once
// The device attachment dialog's model: whether the machine's tape interface goes to the virtual
// tape deck or to the computer's sound input and output, and which sound devices those are.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velbra::win32::contracts {

// One entry of a sound device choice list.
struct DeviceChoice {
  std::string id;
  std::string label;

  bool operator==(const DeviceChoice&) const = default;
};

// Status values of DeviceSettingsView.
inline constexpr std::int32_t kDeviceSettingsEmpty = 0;
inline constexpr std::int32_t kDeviceSettingsLoaded = 1;
inline constexpr std::int32_t kDeviceSettingsFailed = 2;

struct DeviceSettingsView {
  std::int32_t status = kDeviceSettingsEmpty;
  std::string errorText;  // the failed load's message
  // The rest is filled only while status is kDeviceSettingsLoaded.
  bool physical = false;
  std::string sourceDescription;
  std::vector<DeviceChoice> inputChoices;  // without the "not connected" entry the view adds
  std::string selectedInput;               // empty: no input chosen
  std::string inputHint;
  std::vector<DeviceChoice> outputChoices;
  std::string selectedOutput;
  std::string outputHint;

  bool operator==(const DeviceSettingsView&) const = default;
};

class DeviceSettingsModel {
 public:
  virtual ~DeviceSettingsModel() = default;

  virtual DeviceSettingsView view() const = 0;
  // true: the physical connection; false: the virtual tape deck.
  virtual void setTapeSource(bool physical) = 0;
  // An empty id leaves that direction unconnected.
  virtual void setInputDevice(const std::string& id) = 0;
  virtual void setOutputDevice(const std::string& id) = 0;
  // Lists the system's sound devices again.
  virtual void refreshDevices() = 0;
  virtual std::function<void()> subscribe(std::function<void()> listener) = 0;
};

}  // namespace velbra::win32::contracts
