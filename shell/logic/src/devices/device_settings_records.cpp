#include "velbra/shell/logic/devices/device_settings_records.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "velbra/shell/logic/reply_readers.hpp"

namespace velbra::win32::logic {

using contracts::DeviceChoice;
using nlohmann::json;

namespace {

constexpr const char* kPhysicalDescription =
    "磁带接口直接连到电脑的声音输入与声音输出："
    "输入接真录音机的放音端，输出接真录音机的录音端；"
    "这时不能载入磁带、播放或录音。";
constexpr const char* kVirtualDescription = "载入声音文件当磁带，由模拟器播放与录音。";

const AudioDeviceEntry* findDevice(const std::vector<AudioDeviceEntry>& devices,
                                   const std::string& id) {
  const auto it =
      std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.id == id; });
  return it == devices.end() ? nullptr : &*it;
}

json endpointJson(const AudioEndpoint& endpoint) {
  return {{"id", endpoint.id}, {"name", endpoint.name}};
}

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const auto part : parts) text += part;
  return text;
}

}  // namespace

std::optional<TapeAttachmentState> readTapeAttachmentState(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto source = stringField(value, "source");
  if (source != "virtual" && source != "physical") return std::nullopt;
  TapeAttachmentState state;
  state.physical = source == "physical";
  state.input = readEndpointField(value, "input");
  state.output = readEndpointField(value, "output");
  state.inputConnected = boolField(value, "inputConnected");
  state.outputConnected = boolField(value, "outputConnected");
  return state;
}

std::optional<AudioEndpoint> readEndpointField(const json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_object()) return std::nullopt;
  AudioEndpoint endpoint{stringField(*it, "id"), stringField(*it, "name")};
  if (endpoint.id.empty()) return std::nullopt;
  return endpoint;
}

std::optional<std::vector<AudioDeviceEntry>> readDeviceList(const json& result) {
  if (!result.is_object()) return std::nullopt;
  const auto devices = result.find("devices");
  if (devices == result.end() || !devices->is_array()) return std::nullopt;
  std::vector<AudioDeviceEntry> list;
  for (const auto& item : *devices) {
    if (!item.is_object()) continue;
    AudioDeviceEntry entry;
    entry.id = stringField(item, "id");
    if (entry.id.empty()) continue;
    entry.name = stringField(item, "name");
    entry.unavailableReason = stringField(item, "unavailableReason");
    // Only a JSON boolean says a device is unavailable; anything else leaves it usable.
    const auto available = item.find("available");
    entry.available = available == item.end() || !available->is_boolean() || available->get<bool>();
    list.push_back(std::move(entry));
  }
  return list;
}

json setAttachmentParams(bool physical, const std::optional<AudioEndpoint>& input,
                         const std::optional<AudioEndpoint>& output) {
  json tape = {{"source", physical ? "physical" : "virtual"}};
  // An absent direction tells the core that it is not connected.
  if (input) tape["input"] = endpointJson(*input);
  if (output) tape["output"] = endpointJson(*output);
  return {{"tape", std::move(tape)}};
}

contracts::DeviceSettingsView attachmentView(const std::optional<TapeAttachmentState>& attachment,
                                             const std::vector<AudioDeviceEntry>& inputDevices,
                                             const std::string& inputListError,
                                             const std::vector<AudioDeviceEntry>& outputDevices,
                                             const std::string& outputListError) {
  const TapeAttachmentState state = attachment.value_or(TapeAttachmentState{});
  contracts::DeviceSettingsView view;
  view.physical = state.physical;
  view.sourceDescription = state.physical ? kPhysicalDescription : kVirtualDescription;
  view.inputChoices = deviceChoices(state.input, inputDevices);
  view.selectedInput = state.input ? state.input->id : std::string{};
  view.inputHint = deviceHint(kInputRole, state.input, inputDevices, inputListError,
                              state.inputConnected, state.physical);
  view.outputChoices = deviceChoices(state.output, outputDevices);
  view.selectedOutput = state.output ? state.output->id : std::string{};
  view.outputHint = deviceHint(kOutputRole, state.output, outputDevices, outputListError,
                               state.outputConnected, state.physical);
  return view;
}

std::vector<DeviceChoice> deviceChoices(const std::optional<AudioEndpoint>& chosen,
                                        const std::vector<AudioDeviceEntry>& devices) {
  std::vector<DeviceChoice> choices;
  // A chosen device the system does not list now stays choosable under its stored name.
  if (chosen && !findDevice(devices, chosen->id))
    choices.push_back({chosen->id, chosen->name + "（未连接）"});
  for (const auto& device : devices) {
    std::string label = device.name;
    if (!device.available)
      label += device.unavailableReason.empty() ? "（已禁用或未插入）"
                                                : "（" + device.unavailableReason + "）";
    choices.push_back({device.id, std::move(label)});
  }
  return choices;
}

std::string deviceHint(std::string_view role, const std::optional<AudioEndpoint>& chosen,
                       const std::vector<AudioDeviceEntry>& devices, const std::string& listError,
                       bool connected, bool physical) {
  if (!listError.empty()) return joined({"无法列出", role, "设备：", listError});
  if (!chosen) {
    const bool any =
        std::any_of(devices.begin(), devices.end(), [](const auto& d) { return d.available; });
    return any ? std::string{} : joined({"没有可用的", role, "设备"});
  }
  const auto* device = findDevice(devices, chosen->id);
  if (!device) return joined({"所选的", role, "设备没有连接，接上后会自动接入。"});
  if (!device->available) {
    if (!device->unavailableReason.empty())
      return joined({"所选的", role, "设备", device->unavailableReason, "，当前系统用不了。"});
    return joined(
        {"所选的", role, "设备已禁用或没有插入，在系统的声音设置里启用或插好后会自动接入。"});
  }
  // Only the physical source opens the device, so only then can it have failed to open.
  if (physical && !connected) return joined({"所选的", role, "设备无法打开，可能被其他程序占用。"});
  return {};
}

}  // namespace velbra::win32::logic
