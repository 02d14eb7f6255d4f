#pragma once
// The tape's attachment to the computer's sound devices: the stored choice, the device lists,
// and the recording of the live input that the tape methods start and stop. Failures are
// CoreErrors with "devices." codes; a save that fails is logged and reported, never raised.

#include <memory>
#include <string>
#include <vector>

#include "contracts/devices/tape_attachment_records.hpp"
#include "contracts/hardware/tape.hpp"

namespace velbra::contracts::devices {

struct TapeCaptureState {
  bool inputOpen = false;  // the physical input is open and feeds the deck
  bool capturing = false;  // the physical input is being recorded to a file
  double capturedSeconds = 0.0;
};

class DeviceService {
 public:
  virtual ~DeviceService() = default;
  virtual TapeAttachment getAttachments() = 0;
  // Answers the attachment after saving and applying the setting.
  virtual TapeAttachment setAttachment(const TapeAttachmentSetting& setting) = 0;
  // kind "audioInput" or "audioOutput"; enumerates anew on every call.
  virtual std::vector<AudioDevice> list(const std::string& kind) = 0;
  // Follows the setting, not whether a device opened.
  virtual bool isTapePhysical() = 0;
  virtual TapeCaptureState tapeCapture() = 0;
  // True when recording started; a sink that is not taken is destroyed unused.
  virtual bool startTapeCapture(std::unique_ptr<hardware::TapeCaptureSink> sink) = 0;
  virtual void stopTapeCapture() = 0;
};

// Where the setting lives between runs.
class AttachmentStore {
 public:
  virtual ~AttachmentStore() = default;
  // Never fails: a missing or bad file gives the default setting (virtual, no devices).
  virtual TapeAttachmentSetting load() = 0;
  // False with the reason in `error` when the setting could not be stored.
  virtual bool save(const TapeAttachmentSetting& setting, std::string& error) = 0;
};

}  // namespace velbra::contracts::devices
