#include "requests/devices/device_codecs.hpp"

#include <nlohmann/json.hpp>

#include "logic/devices/device_record_table.hpp"
#include "requests/codec/params_object.hpp"
#include "requests/codec/result_writers.hpp"

namespace velbra::requests::devices {

using namespace contracts::devices;
using logic::devices::deviceRecords;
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
  return deviceRecords().list.write(result);
}

json writeAudioDevices(const std::vector<AudioDevice>& list) {
  return codec::writeArray(list, writeAudioDevice);
}

json writeAudioDevice(const AudioDevice& device) {
  return deviceRecords().audioDevice.write(device);
}

json writeGetAttachmentsResult(const DevicesGetAttachmentsResult& result) {
  return deviceRecords().attachments.write(result);
}

json writeTapeAttachment(const TapeAttachment& attachment) {
  return deviceRecords().tapeAttachment.write(attachment);
}

json writeTapeAttachmentSetting(const TapeAttachmentSetting& setting) {
  return deviceRecords().tapeAttachmentSetting.write(setting);
}

json writeDeviceRef(const AudioEndpoint& endpoint) {
  return deviceRecords().audioEndpoint.write(endpoint);
}

}  // namespace velbra::requests::devices
