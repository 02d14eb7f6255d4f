#pragma once
// The computer's sound inputs and outputs as the tape deck sees them: listed, and opened as a
// tape source (a sound input) or a tape sink (a sound output). Failures come back as text with
// an empty list or a null result; the catalog raises nothing of its own.

#include <memory>
#include <string>
#include <vector>

#include "contracts/hardware/tape.hpp"

namespace velbra::contracts::devices {

struct AudioDeviceEntry {
  std::string id;    // the key a device is chosen by again
  std::string name;  // shown to the user
  bool isDefault = false;
  bool available = false;
  std::string unavailableReason;  // empty when there is none
};

class AudioDeviceCatalog {
 public:
  virtual ~AudioDeviceCatalog() = default;
  // An empty list with a non-empty error means the enumeration failed.
  virtual std::vector<AudioDeviceEntry> inputs(std::string& error) = 0;
  virtual std::vector<AudioDeviceEntry> outputs(std::string& error) = 0;
  virtual std::unique_ptr<hardware::TapeSource> openCapture(const std::string& id,
                                                            std::string& error) = 0;
  virtual std::unique_ptr<hardware::TapeSink> openPlayback(const std::string& id,
                                                           std::string& error) = 0;
};

}  // namespace velbra::contracts::devices
