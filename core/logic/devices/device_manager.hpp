#pragma once
// The tape's attachment to the computer's sound devices. It keeps the choice (stored through
// the attachment store), connects the tape deck's live side to the chosen input and output on
// the simulation thread, and connects a chosen device again once it appears on the system.
//
// The lock guards the setting and the last look at the system's devices; it is never held
// while devices are enumerated or opened, the file is saved, the simulation thread is waited
// for, or an event is published (except in start, which reads the file under it).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "contracts/devices/audio_device_catalog.hpp"
#include "contracts/devices/device_service.hpp"
#include "contracts/hardware/tape.hpp"
#include "contracts/runtime/runtime_service.hpp"
#include "platform/error_log.hpp"
#include "platform/events.hpp"

namespace velbra::logic::devices {

class DeviceManager final : public contracts::devices::DeviceService {
 public:
  using ClockFunction = std::function<std::chrono::steady_clock::time_point()>;

  // An empty clock means the steady clock. Nothing is read or opened here.
  DeviceManager(std::shared_ptr<contracts::devices::AttachmentStore> store,
                std::shared_ptr<contracts::devices::AudioDeviceCatalog> catalog,
                std::shared_ptr<contracts::hardware::TapeLiveControl> tape,
                std::shared_ptr<contracts::runtime::RuntimeService> runtime,
                std::shared_ptr<platform::EventSink> events,
                std::shared_ptr<platform::ErrorLog> errorLog, ClockFunction clock);

  // Loads the stored setting and applies it.
  void start();
  // Disconnects the tape deck from the sound devices, once.
  void shutdown();

  contracts::devices::TapeAttachment getAttachments() override;
  contracts::devices::TapeAttachment setAttachment(
      const contracts::devices::TapeAttachmentSetting& setting) override;
  std::vector<contracts::devices::AudioDevice> list(const std::string& kind) override;
  bool isTapePhysical() override;
  contracts::devices::TapeCaptureState tapeCapture() override;
  bool startTapeCapture(std::unique_ptr<contracts::hardware::TapeCaptureSink> sink) override;
  void stopTapeCapture() override;

 private:
  struct Presence {
    bool valid = false;
    std::chrono::steady_clock::time_point takenAt{};
    std::set<std::string> inputIds;
    std::set<std::string> outputIds;
  };

  void apply();
  void refreshPresence();
  contracts::devices::TapeAttachment currentAttachment() const;  // under lock_
  // Runs `job` on the simulation thread; false when the core is stopping.
  bool onSimulation(const std::function<void()>& job);

  std::shared_ptr<contracts::devices::AttachmentStore> store_;
  std::shared_ptr<contracts::devices::AudioDeviceCatalog> catalog_;
  std::shared_ptr<contracts::hardware::TapeLiveControl> tape_;
  std::shared_ptr<contracts::runtime::RuntimeService> runtime_;
  std::shared_ptr<platform::EventSink> events_;
  std::shared_ptr<platform::ErrorLog> errorLog_;
  ClockFunction clock_;
  mutable std::mutex lock_;
  contracts::devices::TapeAttachmentSetting setting_{"virtual", {}, {}};
  Presence presence_;
  // Shared with the openers, which run on the simulation thread and may outlive a call.
  std::shared_ptr<std::atomic<bool>> inputOpenFailed_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> outputOpenFailed_ = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> physicalApplied_{false};
  std::atomic<bool> shutDown_{false};
};

}  // namespace velbra::logic::devices
