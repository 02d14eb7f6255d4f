#pragma once
// Readers and writers of the devices methods and of the tape attachment kept in devices.json
// (read there under the path "tape"). The readers check form only: whether a device exists is
// the device service's question.

#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

#include "contracts/devices/tape_attachment_records.hpp"

namespace velbra::requests::devices {

contracts::devices::DevicesListParams readListParams(const nlohmann::json& value,
                                                     std::string_view path);
contracts::devices::DevicesSetAttachmentParams readSetAttachmentParams(const nlohmann::json& value,
                                                                       std::string_view path);
contracts::devices::TapeAttachmentSetting readTapeAttachmentSetting(const nlohmann::json& value,
                                                                    std::string_view path);
contracts::devices::AudioEndpoint readAudioEndpoint(const nlohmann::json& value,
                                                    std::string_view path);

nlohmann::json writeListResult(const contracts::devices::DevicesListResult& result);
nlohmann::json writeAudioDevices(const std::vector<contracts::devices::AudioDevice>& list);
nlohmann::json writeAudioDevice(const contracts::devices::AudioDevice& device);
// Also the result of setAttachment and the payload of "devices.attachmentsChanged".
nlohmann::json writeGetAttachmentsResult(
    const contracts::devices::DevicesGetAttachmentsResult& result);
nlohmann::json writeTapeAttachment(const contracts::devices::TapeAttachment& attachment);
nlohmann::json writeTapeAttachmentSetting(const contracts::devices::TapeAttachmentSetting& setting);
// {id, name}, both always written.
nlohmann::json writeDeviceRef(const contracts::devices::AudioEndpoint& endpoint);

}  // namespace velbra::requests::devices
