#pragma once
// The shell's side of the tape interface's attachment: reads it ("devices.getAttachments"), lists
// the sound devices of each direction ("devices.list"), writes changes back as a whole
// ("devices.setAttachment") and follows "devices.attachmentsChanged".

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velbra/shell/contracts/core_gateway.hpp"
#include "velbra/shell/contracts/device_settings_model.hpp"
#include "velbra/shell/contracts/request_broker.hpp"
#include "velbra/shell/contracts/shell_api.hpp"
#include "velbra/shell/logic/controller_frame.hpp"
#include "velbra/shell/logic/devices/device_settings_records.hpp"

namespace velbra::win32::logic {

class DeviceSettingsController final : public contracts::DeviceSettingsModel {
 public:
  DeviceSettingsController(contracts::RequestBroker& broker, contracts::CoreGateway& gateway);

  std::function<void()> attach(contracts::ShellApi& shell);

  contracts::DeviceSettingsView view() const override;
  void setTapeSource(bool physical) override;
  void setInputDevice(const std::string& id) override;
  void setOutputDevice(const std::string& id) override;
  void refreshDevices() override;
  std::function<void()> subscribe(std::function<void()> listener) override;

 private:
  void load();
  void listDevices(bool input);
  void listBoth();
  void apply(bool physical, std::optional<AudioEndpoint> input,
             std::optional<AudioEndpoint> output);
  std::optional<AudioEndpoint> findEndpoint(const std::string& id, bool input) const;
  bool editable() const;
  void publish(bool forced);

  ControllerFrame frame_;
  RefreshGeneration loads_;
  std::int32_t status_ = contracts::kDeviceSettingsEmpty;
  std::string errorText_;
  std::optional<TapeAttachmentState> attachment_;
  std::vector<AudioDeviceEntry> inputDevices_;
  std::vector<AudioDeviceEntry> outputDevices_;
  std::string inputListError_;
  std::string outputListError_;
  contracts::DeviceSettingsView lastView_;
};

}  // namespace velbra::win32::logic
