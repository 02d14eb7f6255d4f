#include "logic/devices/device_manager.hpp"

#include <nlohmann/json.hpp>
#include <utility>

#include "logic/devices/device_record_table.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::devices {
namespace {

using contracts::devices::AudioEndpoint;
using contracts::devices::TapeAttachment;
using contracts::devices::TapeAttachmentSetting;
using shared::CoreError;

constexpr auto kFreshFor = std::chrono::seconds(1);
constexpr const char* kSaveFailed = "无法保存设备接入设置，设置只在本次运行里有效";

bool sameEndpoint(const std::optional<AudioEndpoint>& a, const std::optional<AudioEndpoint>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->id == b->id && a->name == b->name);
}

bool sameSetting(const TapeAttachmentSetting& a, const TapeAttachmentSetting& b) {
  return a.source == b.source && sameEndpoint(a.input, b.input) && sameEndpoint(a.output, b.output);
}

// Byte counts: the params reader counted characters.
void checkEndpoint(const std::optional<AudioEndpoint>& endpoint, const std::string& label) {
  if (!endpoint) return;
  if (endpoint->id.empty() || endpoint->id.size() > 512) {
    throw CoreError("devices.invalidAttachment", label + "的设备标识不合格");
  }
  if (endpoint->name.empty() || endpoint->name.size() > 256) {
    throw CoreError("devices.invalidAttachment", label + "的设备名称不合格");
  }
}

std::set<std::string> availableIds(const std::vector<contracts::devices::AudioDeviceEntry>& list) {
  std::set<std::string> ids;
  for (const auto& entry : list) {
    if (entry.available) ids.insert(entry.id);
  }
  return ids;
}

bool appearedIn(const std::optional<AudioEndpoint>& chosen, const std::set<std::string>& before,
                const std::set<std::string>& now) {
  return chosen && now.count(chosen->id) != 0 && before.count(chosen->id) == 0;
}

}  // namespace

DeviceManager::DeviceManager(std::shared_ptr<contracts::devices::AttachmentStore> store,
                             std::shared_ptr<contracts::devices::AudioDeviceCatalog> catalog,
                             std::shared_ptr<contracts::hardware::TapeLiveControl> tape,
                             std::shared_ptr<contracts::runtime::RuntimeService> runtime,
                             std::shared_ptr<platform::EventSink> events,
                             std::shared_ptr<platform::ErrorLog> errorLog, ClockFunction clock)
    : store_(std::move(store)),
      catalog_(std::move(catalog)),
      tape_(std::move(tape)),
      runtime_(std::move(runtime)),
      events_(std::move(events)),
      errorLog_(std::move(errorLog)),
      clock_(clock ? std::move(clock)
                   : ClockFunction([] { return std::chrono::steady_clock::now(); })) {}

bool DeviceManager::onSimulation(const std::function<void()>& job) {
  try {
    runtime_->runOnSimulation(job);
    return true;
  } catch (const CoreError& error) {
    if (error.code() == "core.unavailable") return false;
    throw;
  }
}

void DeviceManager::start() {
  {
    std::lock_guard guard(lock_);
    setting_ = store_->load();
  }
  apply();
}

void DeviceManager::apply() {
  TapeAttachmentSetting setting;
  {
    std::lock_guard guard(lock_);
    setting = setting_;
  }
  const bool physical = setting.source == "physical";
  const bool justSwitched =
      physical ? !physicalApplied_.exchange(true) : (physicalApplied_.store(false), false);
  inputOpenFailed_->store(false);
  outputOpenFailed_->store(false);

  contracts::hardware::TapeSourceFactory input;
  std::string inputName;
  if (physical && setting.input) {
    inputName = setting.input->name;
    input = [catalog = catalog_, log = errorLog_, failed = inputOpenFailed_,
             endpoint = *setting.input]() -> std::unique_ptr<contracts::hardware::TapeSource> {
      std::string error;
      auto source = catalog->openCapture(endpoint.id, error);
      failed->store(source == nullptr);
      if (!source && log) {
        log->record({"devices",
                     "devices.inputOpenFailed",
                     "无法打开声音输入设备，磁带机没有声音输入",
                     {{"reason", error}, {"device", endpoint.name}}});
      }
      return source;
    };
  }
  contracts::hardware::TapeSinkFactory output;
  if (physical && setting.output) {
    output = [catalog = catalog_, log = errorLog_, failed = outputOpenFailed_,
              endpoint = *setting.output]() -> std::unique_ptr<contracts::hardware::TapeSink> {
      std::string error;
      auto sink = catalog->openPlayback(endpoint.id, error);
      failed->store(sink == nullptr);
      if (!sink && log) {
        log->record({"devices",
                     "devices.outputOpenFailed",
                     "无法打开声音输出设备，机器送出的磁带信号被丢弃",
                     {{"reason", error}, {"device", endpoint.name}}});
      }
      return sink;
    };
  }
  onSimulation([&] {
    // The virtual tape stays loaded for when the source turns virtual again.
    if (justSwitched) tape_->stopTransport();
    tape_->setLiveInput(std::move(input), std::move(inputName));
    tape_->setLiveOutput(std::move(output));
  });
}

void DeviceManager::refreshPresence() {
  Presence previous;
  {
    std::lock_guard guard(lock_);
    if (presence_.valid && clock_() - presence_.takenAt < kFreshFor) return;
    previous = presence_;
  }
  std::string inputError;
  std::string outputError;
  const auto inputs = catalog_->inputs(inputError);
  const auto outputs = catalog_->outputs(outputError);
  Presence fresh = previous;
  // A failed enumeration that lists nothing keeps the last known state.
  if (!inputs.empty() || inputError.empty()) fresh.inputIds = availableIds(inputs);
  if (!outputs.empty() || outputError.empty()) fresh.outputIds = availableIds(outputs);
  fresh.valid = true;
  fresh.takenAt = clock_();
  bool appeared = false;
  {
    std::lock_guard guard(lock_);
    presence_ = fresh;
    appeared = previous.valid && setting_.source == "physical" &&
               (appearedIn(setting_.input, previous.inputIds, fresh.inputIds) ||
                appearedIn(setting_.output, previous.outputIds, fresh.outputIds));
  }
  if (appeared && !shutDown_.load()) apply();
}

TapeAttachment DeviceManager::currentAttachment() const {
  TapeAttachment attachment;
  attachment.source = setting_.source;
  attachment.input = setting_.input;
  attachment.output = setting_.output;
  const bool physical = setting_.source == "physical";
  attachment.inputConnected = setting_.input && presence_.inputIds.count(setting_.input->id) != 0 &&
                              !(physical && inputOpenFailed_->load());
  attachment.outputConnected = setting_.output &&
                               presence_.outputIds.count(setting_.output->id) != 0 &&
                               !(physical && outputOpenFailed_->load());
  return attachment;
}

TapeAttachment DeviceManager::getAttachments() {
  refreshPresence();
  std::lock_guard guard(lock_);
  return currentAttachment();
}

TapeAttachment DeviceManager::setAttachment(const TapeAttachmentSetting& setting) {
  if (setting.source != "virtual" && setting.source != "physical") {
    throw CoreError("devices.invalidAttachment", "接入方式只能是虚拟设备或物理设备");
  }
  checkEndpoint(setting.input, "声音输入");
  checkEndpoint(setting.output, "声音输出");
  bool changed = false;
  {
    std::lock_guard guard(lock_);
    if (!sameSetting(setting, setting_)) {
      setting_ = setting;
      changed = true;
    }
  }
  std::string saveError;
  bool saved = true;
  if (changed) {
    saved = store_->save(setting, saveError);
    if (!saved && errorLog_) {
      errorLog_->record(
          {"devices", "devices.saveFailed", kSaveFailed, {{"reason", saveError}, {"device", ""}}});
    }
    apply();
  }
  refreshPresence();
  TapeAttachment result;
  {
    std::lock_guard guard(lock_);
    result = currentAttachment();
  }
  if (changed && events_) {
    events_->publish("devices.attachmentsChanged", deviceRecords().attachments.write({result}));
  }
  return result;
}

std::vector<contracts::devices::AudioDevice> DeviceManager::list(const std::string& kind) {
  if (kind != "audioInput" && kind != "audioOutput") {
    throw CoreError("core.invalidParams", "设备种类只能是声音输入或声音输出");
  }
  std::string error;
  const auto entries = kind == "audioInput" ? catalog_->inputs(error) : catalog_->outputs(error);
  if (entries.empty() && !error.empty()) {
    throw CoreError("devices.enumerationFailed", "无法列出声音设备：" + error);
  }
  std::vector<contracts::devices::AudioDevice> devices;
  devices.reserve(entries.size());
  for (const auto& entry : entries) {
    contracts::devices::AudioDevice device{entry.id, entry.name, entry.isDefault, entry.available,
                                           std::nullopt};
    if (!entry.unavailableReason.empty()) device.unavailableReason = entry.unavailableReason;
    devices.push_back(std::move(device));
  }
  return devices;
}

bool DeviceManager::isTapePhysical() {
  std::lock_guard guard(lock_);
  return setting_.source == "physical";
}

contracts::devices::TapeCaptureState DeviceManager::tapeCapture() {
  contracts::devices::TapeCaptureState state;
  contracts::devices::TapeCaptureState filled;
  if (onSimulation([&] {
        filled.inputOpen = tape_->isLiveInputActive();
        filled.capturing = tape_->isCapturing();
        filled.capturedSeconds = tape_->capturedSeconds();
      })) {
    state = filled;
  }
  return state;
}

bool DeviceManager::startTapeCapture(std::unique_ptr<contracts::hardware::TapeCaptureSink> sink) {
  bool started = false;
  onSimulation([&] { started = tape_->startCapture(std::move(sink)); });
  // A sink the deck never took goes here, unused.
  sink.reset();
  return started;
}

void DeviceManager::stopTapeCapture() {
  onSimulation([&] { tape_->stopCapture(); });
}

void DeviceManager::shutdown() {
  if (shutDown_.exchange(true)) return;
  try {
    runtime_->runOnSimulation([&] {
      tape_->setLiveInput({}, {});
      tape_->setLiveOutput({});
    });
  } catch (const CoreError&) {
  }
}

}  // namespace velbra::logic::devices
