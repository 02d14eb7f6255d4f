#include "requests/devices/device_codecs.hpp"

#include <nlohmann/json.hpp>

#include "requests/codec/params_object.hpp"
#include "requests/codec/result_writers.hpp"

namespace velbra::requests::devices {

using namespace contracts::devices;
using nlohmann::json;

DevicesListParams readListParams(const json& value, std::string_view path) {
  const codec::ParamsObject params(value, path, {"kind"});
  return DevicesListParams{params.text("kind", {}, {}, {"audioInput", "audioOutput"})};
}

DevicesSetAttachmentParams readSetAttachmentParams(const json& value, std::string_view path) {
  const codec::ParamsObject params(value, path, {"tape"});
  return DevicesSetAttachmentParams{params.nested("tape", readTapeAttachmentSetting)};
}

TapeAttachmentSetting readTapeAttachmentSetting(const json& value, std::string_view path) {
  const codec::ParamsObject params(value, path, {"source", "input", "output"});
  TapeAttachmentSetting setting;
  setting.source = params.text("source", {}, {}, {"virtual", "physical"});
  setting.input = params.optionalNested("input", readAudioEndpoint);
  setting.output = params.optionalNested("output", readAudioEndpoint);
  return setting;
}

AudioEndpoint readAudioEndpoint(const json& value, std::string_view path) {
  const codec::ParamsObject params(value, path, {"id", "name"});
  AudioEndpoint endpoint;
  endpoint.id = params.text("id", 1, 512);
  endpoint.name = params.text("name", 1, 256);
  return endpoint;
}

json writeListResult(const DevicesListResult& result) {
  json out = json::object();
  out["devices"] = writeAudioDevices(result.devices);
  return out;
}

json writeAudioDevices(const std::vector<AudioDevice>& list) {
  return codec::writeArray(list, writeAudioDevice);
}

json writeAudioDevice(const AudioDevice& device) {
  json out = json::object();
  out["id"] = device.id;
  out["name"] = device.name;
  out["isDefault"] = device.isDefault;
  out["available"] = device.available;
  if (device.unavailableReason) out["unavailableReason"] = *device.unavailableReason;
  return out;
}

json writeGetAttachmentsResult(const DevicesGetAttachmentsResult& result) {
  json out = json::object();
  out["tape"] = writeTapeAttachment(result.tape);
  return out;
}

json writeTapeAttachment(const TapeAttachment& attachment) {
  json out = json::object();
  out["source"] = attachment.source;
  if (attachment.input) out["input"] = writeDeviceRef(*attachment.input);
  if (attachment.output) out["output"] = writeDeviceRef(*attachment.output);
  out["inputConnected"] = attachment.inputConnected;
  out["outputConnected"] = attachment.outputConnected;
  return out;
}

json writeTapeAttachmentSetting(const TapeAttachmentSetting& setting) {
  json out = json::object();
  out["source"] = setting.source;
  if (setting.input) out["input"] = writeDeviceRef(*setting.input);
  if (setting.output) out["output"] = writeDeviceRef(*setting.output);
  return out;
}

json writeDeviceRef(const AudioEndpoint& endpoint) {
  json out = json::object();
  out["id"] = endpoint.id;
  out["name"] = endpoint.name;
  return out;
}

}  // namespace velbra::requests::devices
