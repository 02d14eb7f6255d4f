#pragma once
// The system's sound devices for the tape deck: every listing is a fresh enumeration; an input
// opens as a tape source at 96000 frames a second, an output as a tape sink at 32000 Hz.

#include "contracts/devices/audio_device_catalog.hpp"

namespace velbra::infra::devices {

class PlatformAudioDeviceCatalog final : public contracts::devices::AudioDeviceCatalog {
 public:
  std::vector<contracts::devices::AudioDeviceEntry> inputs(std::string& error) override;
  std::vector<contracts::devices::AudioDeviceEntry> outputs(std::string& error) override;
  std::unique_ptr<contracts::hardware::TapeSource> openCapture(const std::string& id,
                                                               std::string& error) override;
  std::unique_ptr<contracts::hardware::TapeSink> openPlayback(const std::string& id,
                                                              std::string& error) override;
};

}  // namespace velbra::infra::devices
