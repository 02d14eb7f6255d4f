// The descriptions of the thirteen "runtime." methods, their records and the runtime events.

#include "requests/api/api_catalog.hpp"

namespace velbra::requests::api {
namespace {

Schema stateResult() {
  return object({req("state", ref("runtime.RuntimeState"))});
}

Schema stopReason() {
  return oneOf({"completed", "interrupted", "powerOff", "breakpoint", "error"});
}

}  // namespace

ModuleDescription describeRuntime() {
  ModuleDescription module{"runtime", {}, {}, {}};
  module.schemas = {
      {"runtime.CartridgeStorage",
       object({req("id", string()), req("kind", oneOf({"rom", "ram"})),
               req("size", atLeast(0), "字节数"), req("battery", boolean())})},
      {"runtime.CartridgeSummary",
       object({req("path", string()), req("mapper", integer()), req("variant", integer()),
               req("prgSize", atLeast(0)), req("chrSize", atLeast(0)),
               req("mirroring", oneOf({"horizontal", "vertical", "four"})),
               req("battery", boolean()), req("crc32Prg", string(8, 8)),
               req("crc32All", string(8, 8)), req("pluginId", string()),
               req("pluginName", string()), req("pluginVersion", string()), req("host", string()),
               req("devices", arrayOf(string())),
               req("storage", arrayOf(ref("runtime.CartridgeStorage")))})},
      {"runtime.RuntimeState",
       object({req("power", oneOf({"off", "on"})), req("mode", oneOf({"paused", "running"}))})},
      {"runtime.PadOccupant", object({req("pad", integer(0, 1), "0 为 1P，1 为 2P"),
                                      req("device", oneOf({"printer", "mouse"}))})},
  };
  const std::vector<std::string> debugRun{"runtime.noCartridge",
                                          "runtime.notPowered", "runtime.debugUnsupported"};
  module.methods = {
      {"runtime.status",
       "取得运行状态",
       {},
       object({req("power", oneOf({"off", "on"})), req("mode", oneOf({"paused", "running"})),
               opt("machine", string(), "主机型号，没有主机时不给"), opt("romLabel", string()),
               opt("cartridge", ref("runtime.CartridgeSummary")), req("frame", atLeast(0)),
               req("cycles", atLeast(0)),
               req("halted", boolean(), "CPU 执行了 JAM 指令而停机，只有复位或重新通电能让它再运行"),
               req("speed", integer(10, 1000)),
               req("maxSpeed", boolean()), req("mouse", boolean()), req("keyboard", boolean()),
               req("colorSwitch", boolean()), req("colorSwitchOn", boolean()),
               req("padOccupants", arrayOf(ref("runtime.PadOccupant")))}),
       {}},
      {"runtime.powerOn",
       "通电（已通电时等于硬复位）",
       {opt("resume", boolean(), "通电后接着运行")},
       stateResult(),
       {"runtime.noCartridge"}},
      {"runtime.powerOff", "断电", {}, stateResult(), {}},
      {"runtime.reset",
       "软复位或硬复位",
       {req("kind", oneOf({"soft", "hard"}), "soft 只拉 RESET 线，hard 断电再通电"),
        opt("holdKeys", arrayOf(string(1, 32), 0, 4), "只用于软复位：复位时按住的键")},
       stateResult(),
       {"runtime.noCartridge", "runtime.notPowered"}},
      {"runtime.saveState",
       "把状态存进内存",
       {req("name", string(1, 64), "存档名")},
       object({}),
       {"runtime.noCartridge", "runtime.notPowered",
        "runtime.stateUnsupported", "runtime.stateLimit"},
       Audience::debugOnly},
      {"runtime.loadState",
       "读回内存里的状态",
       {req("name", string(1, 64), "存档名")},
       stateResult(),
       {"runtime.noCartridge", "runtime.noState", "runtime.stateUnsupported",
        "runtime.stateIncompatible"},
       Audience::debugOnly},
      {"runtime.pause",
       "暂停",
       {},
       stateResult(),
       {"runtime.notPowered"}},
      {"runtime.resume",
       "继续运行",
       {},
       stateResult(),
       {"runtime.notPowered"}},
      {"runtime.run",
       "不限速运行给定的帧、周期、指令或扫描线数",
       {opt("frames", integer(1, 10000000), "帧数"),
        opt("cycles", integer(1, 100000000000), "周期数"),
        opt("instructions", integer(1, 100000000000), "指令数"),
        opt("scanlines", integer(1, 1000000000), "扫描线数"),
        opt("wait", boolean(), "等运行结束才回答")},
       object({req("state", ref("runtime.RuntimeState")), req("frames", atLeast(0)),
               req("cycles", atLeast(0)), opt("instructions", atLeast(0)),
               opt("stopped", stopReason())}),
       debugRun,
       Audience::debugOnly},
      {"runtime.setSpeed",
       "设定速度",
       {opt("percent", integer(10, 1000), "百分比"), opt("max", boolean(), "不限速")},
       object({req("speed", integer(10, 1000)), req("maxSpeed", boolean())}),
       {}},
      {"runtime.setColorSwitch",
       "切换彩色开关",
       {req("on", boolean(), "开或关")},
       object({req("on", boolean())}),
       {}},
      {"runtime.step",
       "单步执行",
       {req("unit", oneOf({"instruction", "cycle", "scanline", "frame"}), "步的单位"),
        opt("count", integer(1, 100000), "步数，默认 1")},
       object({req("state", ref("runtime.RuntimeState")), req("instructions", atLeast(0)),
               req("cycles", atLeast(0)), req("frames", atLeast(0)), req("pc", integer(0, 65535))}),
       debugRun,
       Audience::debugOnly},
      {"runtime.setFrameEvents",
       "每隔几帧发一次 runtime.frame（0 为不发）",
       {req("frames", integer(0, 3600), "间隔帧数")},
       object({req("frames", integer(0, 3600))}),
       {},
       Audience::debugOnly},
  };
  module.events = {
      {"runtime.stateChanged", "通电或运行状态变了",
       object({req("power", oneOf({"off", "on"})), req("mode", oneOf({"paused", "running"})),
               req("reason", string())})},
      {"runtime.frame", "一帧结束（用 runtime.setFrameEvents 打开）",
       object({req("frame", atLeast(0)), req("cycles", atLeast(0)), req("pc", integer(0, 65535))})},
      {"runtime.runFinished", "限量运行结束",
       object(
           {req("frames", atLeast(0)), req("cycles", atLeast(0)), req("stopped", stopReason())})},
      {"runtime.breakpointHit", "断点命中，主机已暂停",
       object({req("id", atLeast(1)),
               req("kind", oneOf({"execute", "read", "write", "irq", "nmi", "brk", "reset"})),
               req("address", integer(0, 65535)), opt("value", integer(0, 255)),
               req("pc", integer(0, 65535)), req("a", integer(0, 255)), req("x", integer(0, 255)),
               req("y", integer(0, 255)), req("sp", integer(0, 255)),
               req("status", integer(0, 255))})},
      {"runtime.error", "运行中出错，主机已停",
       object({req("module", string()), req("code", string()), req("message", string())})},
  };
  return module;
}

}  // namespace velbra::requests::api
