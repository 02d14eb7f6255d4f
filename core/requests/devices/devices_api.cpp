// The descriptions of the three "devices." methods, the attachment records and
// devices.attachmentsChanged.

#include "requests/api/api_catalog.hpp"

namespace velbra::requests::api {
namespace {

Schema attachments() {
  return object({req("tape", ref("devices.TapeAttachment"))});
}

}  // namespace

ModuleDescription describeDevices() {
  ModuleDescription module{"devices", {}, {}, {}};
  module.schemas = {
      {"devices.AudioEndpoint", object({req("id", string(1, 512)), req("name", string(1, 256))})},
      {"devices.AudioDevice",
       object({req("id", string()), req("name", string()), req("isDefault", boolean()),
               req("available", boolean()), opt("unavailableReason", string())})},
      {"devices.TapeAttachmentSetting", object({req("source", oneOf({"virtual", "physical"})),
                                                opt("input", ref("devices.AudioEndpoint")),
                                                opt("output", ref("devices.AudioEndpoint"))})},
      {"devices.TapeAttachment",
       object({req("source", oneOf({"virtual", "physical"})),
               opt("input", ref("devices.AudioEndpoint")),
               opt("output", ref("devices.AudioEndpoint")), req("inputConnected", boolean()),
               req("outputConnected", boolean())})},
  };
  module.methods = {
      {"devices.getAttachments",
       "取得磁带机接入的声音设备",
       {},
       attachments(),
       {}},
      {"devices.setAttachment",
       "把磁带机接到虚拟设备或物理声音设备",
       {req("tape", ref("devices.TapeAttachmentSetting"), "磁带机的接入方式")},
       attachments(),
       {"devices.invalidAttachment"}},
      {"devices.list",
       "列出声音输入或输出设备",
       {req("kind", oneOf({"audioInput", "audioOutput"}), "设备种类")},
       object({req("devices", arrayOf(ref("devices.AudioDevice")))}),
       {"devices.enumerationFailed"}},
  };
  module.events = {
      {"devices.attachmentsChanged", "磁带机接入的设备变了", attachments()},
  };
  return module;
}

}  // namespace velbra::requests::api
