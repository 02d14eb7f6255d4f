// The descriptions of the nine "machines." methods, their records and machines.changed.

#include "requests/api/api_catalog.hpp"

namespace velbra::requests::api {
namespace {

Field machine() {
  return req("machine", text(1), "主机型号");
}

Schema machineResult() {
  return object({req("machine", ref("machines.MachineInfo"))});
}

Schema bootResult() {
  return object(
      {req("machine", ref("machines.MachineInfo")), req("state", ref("runtime.RuntimeState"))});
}

}  // namespace

ModuleDescription describeMachines() {
  ModuleDescription module{"machines", {}, {}, {}};
  module.schemas = {
      {"machines.RomFile", object({req("fileName", string()), req("size", atLeast(0)),
                                   req("label", string(), "已知版本名或文件名")})},
      {"machines.RomVersion", object({req("fileName", string()), req("size", atLeast(0)),
                                      req("label", string()), req("selected", boolean())})},
      {"machines.RomSkipped",
       object({req("fileName", string()), req("reason", oneOf({"unrecognized"}))})},
      {"machines.MachineInfo",
       object({req("id", string()), req("name", string()), req("needsRom", boolean()),
               req("supported", boolean()), opt("rom", ref("machines.RomFile")),
               req("expansionSlots", atLeast(0)), req("z80CardAvailable", boolean()),
               req("z80Card", boolean()), req("ramCard128Available", boolean()),
               req("ramCard128", boolean()), req("secondFloppy", boolean())})},
  };
  const Field powerOn = opt("powerOn", boolean(), "启动后通电，默认 true");
  const Field resume = opt("resume", boolean(), "通电后运行，默认 true");
  module.methods = {
      {"machines.list",
       "列出主机型号",
       {},
       object({req("machines", arrayOf(ref("machines.MachineInfo")))}),
       methodErrors({})},
      {"machines.setRom",
       "为主机型号添加一个 ROM 文件并选用",
       {machine(), req("path", text(1), "ROM 文件")},
       machineResult(),
       methodErrors({"machines.notFound", "machines.romNotNeeded", "machines.unsupported",
                     "machines.fileNotFound", "machines.fileUnreadable", "machines.romInvalid",
                     "machines.romAccessFailed"}),
       Audience::mainOnly},
      {"machines.setRoms",
       "从一个文件夹添加认得的 ROM 文件",
       {req("path", text(1), "文件夹")},
       object({req("added", arrayOf(ref("machines.MachineInfo"))), req("versions", atLeast(0)),
               req("skipped", arrayOf(ref("machines.RomSkipped")))}),
       methodErrors(
           {"machines.fileNotFound", "machines.fileUnreadable", "machines.romAccessFailed"}),
       Audience::mainOnly},
      {"machines.listRoms",
       "列出主机型号已有的 ROM 版本",
       {machine()},
       object({req("versions", arrayOf(ref("machines.RomVersion")))}),
       methodErrors({"machines.notFound", "machines.romNotNeeded", "machines.romAccessFailed"})},
      {"machines.selectRom",
       "选用已有的一个 ROM 版本",
       {machine(), req("fileName", text(1), "ROM 文件夹里的文件名")},
       machineResult(),
       methodErrors({"machines.notFound", "machines.romNotNeeded", "machines.unsupported",
                     "machines.romFileNotFound", "machines.romInvalid",
                     "machines.romAccessFailed"})},
      {"machines.removeRom",
       "删去主机型号选用的 ROM",
       {machine()},
       machineResult(),
       methodErrors({"machines.notFound", "machines.romNotNeeded", "machines.romAccessFailed"})},
      {"machines.setCard",
       "装上或拆下扩展卡",
       {machine(), req("card", oneOf({"z80", "ram128"}), "扩展卡"),
        req("installed", boolean(), "装上或拆下")},
       machineResult(),
       methodErrors({"machines.notFound", "machines.cardUnsupported"})},
      {"machines.boot",
       "用选用的 ROM 启动主机",
       {machine(), powerOn, resume},
       bootResult(),
       methodErrors({"machines.notFound", "machines.cartridgeRequired", "machines.unsupported",
                     "machines.noRom", "machines.romInvalid", "machines.romAccessFailed"})},
      {"machines.bootWithRom",
       "用给定的 ROM 文件启动主机（不存进 ROM 文件夹）",
       {machine(), req("path", text(1), "无文件头的 ROM 文件"), powerOn, resume},
       bootResult(),
       methodErrors({"machines.notFound", "machines.cartridgeRequired", "machines.unsupported",
                     "machines.fileNotFound", "machines.fileUnreadable", "machines.romInvalid"}),
       Audience::debugOnly},
  };
  module.events = {
      {"machines.changed", "主机型号的 ROM 或扩展卡变了", object({req("machine", string())})},
  };
  return module;
}

}  // namespace velbra::requests::api
