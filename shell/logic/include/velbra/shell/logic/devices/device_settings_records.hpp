#pragma once
// The device settings controller's pure side: readers of the core's attachment and device-list
// replies, the writer of "devices.setAttachment" params, and the composition of the dialog's
// explanation, choice lists and hints. None keeps state or throws; malformed input reads as
// nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velbra/shell/contracts/device_settings_model.hpp"

namespace velbra::win32::logic {

// One chosen sound device. The id is the system's and never interpreted here; the name is the one
// shown when the choice was saved, kept to show a chosen device that is absent now.
struct AudioEndpoint {
  std::string id;
  std::string name;

  bool operator==(const AudioEndpoint&) const = default;
};

// One sound device as the core lists it.
struct AudioDeviceEntry {
  std::string id;  // never empty
  std::string name;
  bool available = true;          // false: disabled, unplugged or unusable here
  std::string unavailableReason;  // why this system cannot use it; often empty

  bool operator==(const AudioDeviceEntry&) const = default;
};

// The tape interface's attachment as the core reports it. Both endpoints stay stored while the
// source is virtual and serve again when it returns to physical.
struct TapeAttachmentState {
  bool physical = false;
  std::optional<AudioEndpoint> input;   // carries a real recorder's playback into the machine
  std::optional<AudioEndpoint> output;  // carries the machine's tape signal to a recorder
  bool inputConnected = false;
  bool outputConnected = false;
};

// Role words inside the texts.
inline constexpr std::string_view kInputRole = "声音输入";
inline constexpr std::string_view kOutputRole = "声音输出";

std::optional<TapeAttachmentState> readTapeAttachmentState(const nlohmann::json& value);
std::optional<AudioEndpoint> readEndpointField(const nlohmann::json& object, std::string_view key);
// No value when the listing is unreadable; an empty list is a valid reading.
std::optional<std::vector<AudioDeviceEntry>> readDeviceList(const nlohmann::json& result);
nlohmann::json setAttachmentParams(bool physical, const std::optional<AudioEndpoint>& input,
                                   const std::optional<AudioEndpoint>& output);

// Fields physical to outputHint of the view; status and errorText are left as they are.
contracts::DeviceSettingsView attachmentView(const std::optional<TapeAttachmentState>& attachment,
                                             const std::vector<AudioDeviceEntry>& inputDevices,
                                             const std::string& inputListError,
                                             const std::vector<AudioDeviceEntry>& outputDevices,
                                             const std::string& outputListError);
std::vector<contracts::DeviceChoice> deviceChoices(const std::optional<AudioEndpoint>& chosen,
                                                   const std::vector<AudioDeviceEntry>& devices);
std::string deviceHint(std::string_view role, const std::optional<AudioEndpoint>& chosen,
                       const std::vector<AudioDeviceEntry>& devices, const std::string& listError,
                       bool connected, bool physical);

}  // namespace velbra::win32::logic
