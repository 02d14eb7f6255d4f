#include "velbra/shell/logic/devices/device_settings_controller.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "velbra/shell/logic/reply_readers.hpp"

namespace velbra::win32::logic {

using contracts::CoreReply;
using contracts::CoreStatus;
using nlohmann::json;

namespace {

constexpr const char* kUnreadable = "操作失败。";

// The "tape" of a reply or event payload, when it reads as an attachment.
std::optional<TapeAttachmentState> tapeOf(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto tape = value.find("tape");
  if (tape == value.end()) return std::nullopt;
  return readTapeAttachmentState(*tape);
}

}  // namespace

DeviceSettingsController::DeviceSettingsController(contracts::RequestBroker& broker,
                                                   contracts::CoreGateway& gateway)
    : frame_(broker, gateway) {}

std::function<void()> DeviceSettingsController::attach(contracts::ShellApi& shell) {
  frame_.attach(shell, {[this](const std::string& name, const json& payload) {
                          if (name != "devices.attachmentsChanged") return;
                          auto tape = tapeOf(payload);
                          if (!tape) return;
                          // A change made elsewhere; the device lists stay as they are.
                          status_ = contracts::kDeviceSettingsLoaded;
                          errorText_.clear();
                          attachment_ = std::move(tape);
                          publish(false);
                        },
                        [this](const CoreStatus& status) {
                          if (status.state == CoreStatus::running) {
                            load();
                            return;
                          }
                          loads_.invalidate();
                          status_ = contracts::kDeviceSettingsEmpty;
                          errorText_.clear();
                          attachment_.reset();
                          inputDevices_.clear();
                          outputDevices_.clear();
                          inputListError_.clear();
                          outputListError_.clear();
                          publish(false);
                        },
                        {}});
  load();
  return frame_.detachFunction();
}

void DeviceSettingsController::load() {
  frame_.load(loads_, "devices.getAttachments", json::object(), [this](CoreReply reply) {
    auto tape = reply.ok ? tapeOf(reply.result) : std::nullopt;
    if (tape) {
      status_ = contracts::kDeviceSettingsLoaded;
      errorText_.clear();
    } else {
      status_ = contracts::kDeviceSettingsFailed;
      errorText_ = reply.ok ? kUnreadable : replyErrorText(reply);
    }
    attachment_ = std::move(tape);
    publish(false);
    // The old lists stay on show until the new ones arrive.
    if (status_ == contracts::kDeviceSettingsLoaded && frame_.attached()) listBoth();
  });
}

void DeviceSettingsController::listBoth() {
  listDevices(true);
  listDevices(false);
}

void DeviceSettingsController::listDevices(bool input) {
  // Not tied to a load: a listing answered after a reload still describes the system.
  frame_.ask("devices.list", {{"kind", input ? "audioInput" : "audioOutput"}},
             [this, input](CoreReply reply) {
               auto& devices = input ? inputDevices_ : outputDevices_;
               auto& error = input ? inputListError_ : outputListError_;
               auto list = reply.ok ? readDeviceList(reply.result) : std::nullopt;
               if (list) {
                 devices = std::move(*list);
                 error.clear();
               } else {
                 error = reply.ok ? kUnreadable : replyErrorText(reply);
               }
               publish(false);
             });
}

bool DeviceSettingsController::editable() const {
  return status_ == contracts::kDeviceSettingsLoaded && attachment_.has_value();
}

contracts::DeviceSettingsView DeviceSettingsController::view() const {
  contracts::DeviceSettingsView view;
  if (status_ == contracts::kDeviceSettingsLoaded)
    view = attachmentView(attachment_, inputDevices_, inputListError_, outputDevices_,
                          outputListError_);
  view.status = status_;
  view.errorText = errorText_;
  return view;
}

void DeviceSettingsController::setTapeSource(bool physical) {
  if (!editable()) return;
  apply(physical, attachment_->input, attachment_->output);
}

void DeviceSettingsController::setInputDevice(const std::string& id) {
  if (!editable()) return;
  if (id.empty()) {
    apply(attachment_->physical, std::nullopt, attachment_->output);
    return;
  }
  if (auto endpoint = findEndpoint(id, true))
    apply(attachment_->physical, std::move(endpoint), attachment_->output);
}

void DeviceSettingsController::setOutputDevice(const std::string& id) {
  if (!editable()) return;
  if (id.empty()) {
    apply(attachment_->physical, attachment_->input, std::nullopt);
    return;
  }
  if (auto endpoint = findEndpoint(id, false))
    apply(attachment_->physical, attachment_->input, std::move(endpoint));
}

void DeviceSettingsController::refreshDevices() {
  if (frame_.attached() && status_ == contracts::kDeviceSettingsLoaded) listBoth();
}

std::function<void()> DeviceSettingsController::subscribe(std::function<void()> listener) {
  return frame_.subscribe(std::move(listener));
}

std::optional<AudioEndpoint> DeviceSettingsController::findEndpoint(const std::string& id,
                                                                    bool input) const {
  // A listed device may be chosen even while unavailable: the core connects it once it can.
  for (const auto& device : input ? inputDevices_ : outputDevices_)
    if (device.id == id) return AudioEndpoint{device.id, device.name};
  // The stored choice of a device that is absent now can be chosen again unchanged.
  const auto& stored = input ? attachment_->input : attachment_->output;
  if (stored && stored->id == id) return stored;
  return std::nullopt;
}

void DeviceSettingsController::apply(bool physical, std::optional<AudioEndpoint> input,
                                     std::optional<AudioEndpoint> output) {
  frame_.ask("devices.setAttachment", setAttachmentParams(physical, input, output),
             [this](CoreReply reply) {
               if (!reply.ok) {
                 frame_.reportError("设备接入设置失败：" + replyErrorText(reply));
               } else if (auto tape = tapeOf(reply.result)) {
                 attachment_ = std::move(tape);
               }
               // Forced: a control that shows the refused pick goes back to the stored attachment.
               publish(true);
             });
}

void DeviceSettingsController::publish(bool forced) {
  auto current = view();
  if (!forced && current == lastView_) return;
  lastView_ = std::move(current);
  frame_.notifyListeners();
}

}  // namespace velbra::win32::logic
