// The descriptions of the 31 "inspector." methods and the inspector.stateChanged event; every
// method is for debug clients only.

#include "requests/api/api_catalog.hpp"

namespace velbra::requests::api {
namespace {

constexpr const char* kModule = "inspector";

Schema busAddress() {
  return integer(0, 65535);
}

Schema spaceName() {
  return string(1, 64);
}

Schema recordingFile() {
  return string(1, 100);
}

Schema stopped() {
  return object({req("file", string()), req("lines", atLeast(0)), req("truncated", boolean())});
}

Schema profile() {
  return object({req("active", boolean()), req("totalCycles", atLeast(0)),
                 req("entries", arrayOf(ref("inspector.ProfileEntry")))});
}

MethodDescription method(const char* verb, const char* summary, std::vector<Field> params,
                         Schema result, std::vector<std::string> errors = {}) {
  // Every inspector method can meet a machine without cartridge, power or the needed chip.
  std::vector<std::string> all;
  for (const char* common :
       {"inspector.noCartridge", "inspector.notPowered", "inspector.unsupported"}) {
    all.push_back(common);
  }
  all.insert(all.end(), errors.begin(), errors.end());
  return {std::string(kModule) + "." + verb,
          summary,
          std::move(params),
          std::move(result),
          std::move(all),
          Audience::debugOnly};
}

}  // namespace

ModuleDescription describeInspector() {
  Schema breakpointKind = oneOf({"execute", "read", "write", "irq", "nmi", "brk", "reset"});

  ModuleDescription module{kModule, {}, {}, {}};
  module.schemas = {
      {"inspector.MemorySpaceInfo",
       object({req("id", string(), "空间名，如 cpu、board.ram、cart.prg"),
               req("description", string()), req("size", atLeast(0), "字节数"),
               req("writable", boolean())})},
      {"inspector.AddressInfo",
       object({req("kind", oneOf({"ram", "rom", "register", "none"})), opt("region", string()),
               opt("offset", atLeast(0)), req("description", string())})},
      {"inspector.StateField",
       object({req("name", string(1, 64)), req("value", integer()), opt("description", string())})},
      {"inspector.Breakpoint",
       object({req("id", atLeast(1)), req("kind", breakpointKind), req("address", busAddress()),
               req("endAddress", busAddress()), req("hits", atLeast(0)), req("enabled", boolean()),
               opt("condition", string(1, 256))})},
      {"inspector.ByteCondition",
       object({req("address", busAddress()), req("value", integer(0, 255))})},
      {"inspector.DisassembledInstruction",
       object({req("address", busAddress()), req("bytes", string(), "指令的字节，如 A9 42"),
               req("text", string()), req("unofficial", boolean())})},
      {"inspector.MemoryRangeSpec",
       object({req("address", busAddress()), req("length", integer(1, 256))})},
      {"inspector.WatchedValue", object({req("path", string(3, 128)), req("value", integer())})},
      {"inspector.ModuleState", object({req("module", string(1, 64)), req("writable", boolean()),
                                        req("fields", arrayOf(ref("inspector.StateField")))})},
      {"inspector.CallFrame",
       object({req("kind", oneOf({"jsr", "irq", "nmi", "brk", "root"})),
               req("callAddress", busAddress()), req("targetAddress", busAddress()),
               req("returnAddress", busAddress()), req("stackPointer", integer(0, 255))})},
      {"inspector.ProfileEntry",
       object({req("kind", oneOf({"jsr", "irq", "nmi", "brk", "root"})),
               req("address", busAddress()), req("calls", atLeast(0)),
               req("inclusiveCycles", atLeast(0)), req("exclusiveCycles", atLeast(0))})},
      {"inspector.DebugEvent",
       object({req("frame", atLeast(0)), req("scanline", integer()), req("dot", integer()),
               req("kind", oneOf({"read", "write", "irq", "nmi", "brk"})),
               req("address", busAddress()), req("value", integer()), req("pc", busAddress()),
               req("cycles", atLeast(0))})},
  };
  Schema states = object({req("states", arrayOf(ref("inspector.ModuleState")))});
  module.methods = {
      method("listSpaces", "列出可读写的内存空间", {},
             object({req("spaces", arrayOf(ref("inspector.MemorySpaceInfo")))})),
      method("readMemory", "读一段内存（结果的 data 经二进制帧送出）",
             {req("space", spaceName(), "内存空间名"),
              req("address", integer(0, 4294967295), "起始地址"),
              req("length", integer(1, 1048576), "字节数")},
             object({req("space", string()), req("address", atLeast(0)), req("length", atLeast(1)),
                     req("data", binary(), "读到的字节")}),
             {"inspector.unknownSpace", "inspector.outOfRange"}),
      method(
          "writeMemory", "写一段内存",
          {req("space", spaceName(), "内存空间名"),
           req("address", integer(0, 4294967295), "起始地址"),
           req("bytes", arrayOf(integer(0, 255), 1, 65536), "要写的字节")},
          object({req("space", string()), req("address", atLeast(0)), req("written", atLeast(0))}),
          {"inspector.unknownSpace", "inspector.outOfRange", "inspector.readOnly"}),
      method("resolve", "说明一个总线地址落在哪里",
             {req("space", oneOf({"cpu", "ppu"}), "总线"), req("address", busAddress(), "地址")},
             object({req("target", ref("inspector.AddressInfo"))}),
             {"inspector.unknownSpace", "inspector.outOfRange"}),
      method("getState", "读芯片与板子的状态", {opt("module", string(1, 64), "只读这个模块")},
             states, {"inspector.invalidState"}),
      method(
          "snapshot", "一次取得状态、断点与观察值", {opt("module", string(1, 64), "只读这个模块")},
          object({req("cycles", atLeast(0)), req("states", arrayOf(ref("inspector.ModuleState"))),
                  req("breakpoints", arrayOf(ref("inspector.Breakpoint"))),
                  req("watches", arrayOf(ref("inspector.WatchedValue")))}),
          {"inspector.invalidState"}),
      method("watch", "观察一个状态值，变化时发出 inspector.stateChanged",
             {req("path", string(3, 128), "模块.字段")},
             object({req("watch", ref("inspector.WatchedValue"))}),
             {"inspector.invalidState", "inspector.watchLimit"}),
      method("unwatch", "取消观察", {req("path", string(3, 128), "模块.字段")}, empty(),
             {"inspector.noWatch"}),
      method("disassemble", "反汇编",
             {req("address", busAddress(), "起始地址"),
              opt("count", integer(1, 256), "指令条数，默认 16")},
             object({req("instructions", arrayOf(ref("inspector.DisassembledInstruction")))})),
      method("cdlStart", "开始记录代码/数据", {}, object({req("size", atLeast(0))}),
             {"inspector.cdlActive"}),
      method("cdlStop", "停止记录代码/数据", {},
             object({req("size", atLeast(0)), req("codeBytes", atLeast(0)),
                     req("dataBytes", atLeast(0))}),
             {"inspector.noCdl"}),
      method("cdlSave", "把代码/数据记录存成文件",
             {opt("file", recordingFile(), "文件名，默认 prg.cdl")},
             object({req("file", string()), req("size", atLeast(0)), req("codeBytes", atLeast(0)),
                     req("dataBytes", atLeast(0))}),
             {"inspector.noCdl", "inspector.invalidFileName", "inspector.fileFailed"}),
      method("traceStart", "开始跟踪指令、读写或中断",
             {req("kind", oneOf({"instruction", "io", "irq"}), "跟踪什么"),
              opt("file", recordingFile(), "文件名"),
              opt("maxLines", integer(1, 1000000), "最多行数，默认 100000"),
              opt("unique", boolean(), "相同的行只记一次"),
              opt("ring", boolean(), "满了覆盖最早的行")},
             object({req("id", atLeast(1))}),
             {"inspector.invalidFileName", "inspector.recordingLimit"}),
      method("traceStop", "停止跟踪并写出文件", {req("id", atLeast(1), "跟踪编号")}, stopped(),
             {"inspector.noRecording", "inspector.fileFailed"}),
      method("callLogStart", "开始记录对一个子程序的调用",
             {req("address", busAddress(), "子程序地址"),
              opt("stackBytes", integer(0, 32), "同时记下的栈字节数"),
              opt("ranges", arrayOf(ref("inspector.MemoryRangeSpec"), 0, 4), "同时记下的内存段"),
              opt("skip", arrayOf(ref("inspector.ByteCondition"), 0, 4), "满足时不记"),
              opt("file", recordingFile(), "文件名"),
              opt("maxLines", integer(1, 1000000), "最多行数，默认 100000")},
             object({req("id", atLeast(1))}),
             {"inspector.invalidFileName", "inspector.recordingLimit"}),
      method("callLogStop", "停止调用记录并写出文件", {req("id", atLeast(1), "记录编号")},
             stopped(), {"inspector.noRecording", "inspector.fileFailed"}),
      method("addBreakpoint", "加断点",
             {req("kind", breakpointKind, "断点种类"),
              opt("address", busAddress(), "地址；execute、read、write 必须给"),
              opt("endAddress", busAddress(), "区间的末地址"),
              opt("condition", string(1, 256), "条件表达式")},
             object({req("breakpoint", ref("inspector.Breakpoint"))}),
             {"inspector.invalidBreakpoint", "inspector.breakpointLimit",
              "inspector.invalidCondition"}),
      method("listBreakpoints", "列出断点", {},
             object({req("breakpoints", arrayOf(ref("inspector.Breakpoint")))})),
      method("removeBreakpoint", "删除断点", {req("id", atLeast(1), "断点编号")}, empty(),
             {"inspector.noBreakpoint"}),
      method("clearBreakpoints", "删除全部断点", {}, object({req("removed", atLeast(0))})),
      method("updateBreakpoint", "启用、停用断点或改它的条件",
             {req("id", atLeast(1), "断点编号"), opt("enabled", boolean(), "是否启用"),
              opt("condition", string(0, 256), "新条件；空文本去掉条件")},
             object({req("breakpoint", ref("inspector.Breakpoint"))}),
             {"inspector.noBreakpoint", "inspector.invalidCondition"}),
      method("callStack", "取得调用栈", {},
             object({req("frames", arrayOf(ref("inspector.CallFrame")))})),
      method("profilerStart", "开始剖析", {}, empty()),
      method("profilerStop", "停止剖析并取得结果", {}, profile(), {"inspector.noProfile"}),
      method("profilerGet", "取得剖析结果", {}, profile(), {"inspector.noProfile"}),
      method("eventsStart", "开始记录事件",
             {opt("maxEvents", integer(1, 1000000), "最多事件数，默认 65536")}, empty()),
      method("eventsStop", "停止记录事件", {}, empty(), {"inspector.noEventLog"}),
      method("eventsGet", "取得记录的事件",
             {opt("fromFrame", atLeast(0), "从这一帧起"),
              opt("maxEvents", integer(1, 100000), "最多事件数，默认 20000")},
             object({req("active", boolean()), req("frame", atLeast(0)), req("dropped", atLeast(0)),
                     req("events", arrayOf(ref("inspector.DebugEvent")))}),
             {"inspector.noEventLog"}),
      method("getPalette", "取得调色板（结果的 data 经二进制帧送出）", {},
             object({req("count", atLeast(0), "颜色数"), req("data", binary(), "每色 4 字节")})),
      method("traceRead", "读跟踪已记下的行",
             {req("id", atLeast(1), "跟踪编号"), opt("from", atLeast(0), "从第几行起，默认 0"),
              opt("maxLines", integer(1, 10000), "最多行数，默认 1000")},
             object({req("first", atLeast(0)), req("total", atLeast(0)), req("oldest", atLeast(0)),
                     req("truncated", boolean()), req("lines", arrayOf(string()))}),
             {"inspector.noRecording"}),
      method("setState", "改芯片或板子的状态",
             {req("module", string(1, 64), "模块名"),
              req("fields", arrayOf(ref("inspector.StateField"), 1, 16), "要改的字段")},
             object({req("state", ref("inspector.ModuleState"))}),
             {"inspector.readOnly", "inspector.invalidState"}),
  };
  module.events = {
      {"inspector.stateChanged", "观察的状态值变了",
       object({req("path", string()), req("oldValue", integer()), req("newValue", integer()),
               req("cycles", atLeast(0))})},
  };
  return module;
}

}  // namespace velbra::requests::api
