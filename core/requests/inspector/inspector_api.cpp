// The descriptions of the 31 "inspector." methods and the inspector.stateChanged event; every
// method is for debug clients only.

#include "logic/inspector/inspector_event_table.hpp"
#include "requests/api/api_catalog.hpp"
#include "requests/inspector/inspector_record_table.hpp"

namespace velbra::requests::api {
namespace {

constexpr const char* kModule = "inspector";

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
  const inspector::InspectorRecordTable& t = inspector::inspectorRecords();

  ModuleDescription module{kModule, {}, {}, {}};
  module.schemas = {
      t.memorySpaceInfo.component(), t.addressInfo.component(),
      t.stateField.component(),      t.breakpoint.component(),
      t.byteCondition.component(),   t.disassembledInstruction.component(),
      t.memoryRangeSpec.component(), t.watchedValue.component(),
      t.moduleState.component(),     t.callFrame.component(),
      t.profileEntry.component(),    t.debugEvent.component(),
  };
  module.methods = {
      method("listSpaces", "列出可读写的内存空间", {}, t.listSpaces.schema()),
      method("readMemory", "读一段内存（结果的 data 经二进制帧送出）", t.readMemoryParams.fields(),
             t.readMemory.schema(), {"inspector.unknownSpace", "inspector.outOfRange"}),
      method("writeMemory", "写一段内存", t.writeMemoryParams.fields(), t.writeMemory.schema(),
             {"inspector.unknownSpace", "inspector.outOfRange", "inspector.readOnly"}),
      method("resolve", "说明一个总线地址落在哪里", t.resolveParams.fields(), t.resolve.schema(),
             {"inspector.unknownSpace", "inspector.outOfRange"}),
      method("getState", "读芯片与板子的状态", t.getStateParams.fields(), t.getState.schema(),
             {"inspector.invalidState"}),
      method("snapshot", "一次取得状态、断点与观察值", t.getStateParams.fields(),
             t.snapshot.schema(), {"inspector.invalidState"}),
      method("watch", "观察一个状态值，变化时发出 inspector.stateChanged", t.watchParams.fields(),
             t.watch.schema(), {"inspector.invalidState", "inspector.watchLimit"}),
      method("unwatch", "取消观察", t.watchParams.fields(), empty(), {"inspector.noWatch"}),
      method("disassemble", "反汇编", t.disassembleParams.fields(), t.disassemble.schema()),
      method("cdlStart", "开始记录代码/数据", {}, t.cdlStart.schema(), {"inspector.cdlActive"}),
      method("cdlStop", "停止记录代码/数据", {}, t.cdlStop.schema(), {"inspector.noCdl"}),
      method("cdlSave", "把代码/数据记录存成文件", t.cdlSaveParams.fields(), t.cdlSave.schema(),
             {"inspector.noCdl", "inspector.invalidFileName", "inspector.fileFailed"}),
      method("traceStart", "开始跟踪指令、读写或中断", t.traceStartParams.fields(),
             t.traceStart.schema(), {"inspector.invalidFileName", "inspector.recordingLimit"}),
      method("traceStop", "停止跟踪并写出文件", t.traceStopParams.fields(), t.traceStop.schema(),
             {"inspector.noRecording", "inspector.fileFailed"}),
      method("callLogStart", "开始记录对一个子程序的调用", t.callLogStartParams.fields(),
             t.traceStart.schema(), {"inspector.invalidFileName", "inspector.recordingLimit"}),
      method("callLogStop", "停止调用记录并写出文件", t.callLogStopParams.fields(),
             t.traceStop.schema(), {"inspector.noRecording", "inspector.fileFailed"}),
      method("addBreakpoint", "加断点", t.addBreakpointParams.fields(), t.addBreakpoint.schema(),
             {"inspector.invalidBreakpoint", "inspector.breakpointLimit",
              "inspector.invalidCondition"}),
      method("listBreakpoints", "列出断点", {}, t.listBreakpoints.schema()),
      method("removeBreakpoint", "删除断点", t.removeBreakpointParams.fields(), empty(),
             {"inspector.noBreakpoint"}),
      method("clearBreakpoints", "删除全部断点", {}, t.clearBreakpoints.schema()),
      method("updateBreakpoint", "启用、停用断点或改它的条件", t.updateBreakpointParams.fields(),
             t.addBreakpoint.schema(), {"inspector.noBreakpoint", "inspector.invalidCondition"}),
      method("callStack", "取得调用栈", {}, t.callStack.schema()),
      method("profilerStart", "开始剖析", {}, empty()),
      method("profilerStop", "停止剖析并取得结果", {}, t.profilerGet.schema(),
             {"inspector.noProfile"}),
      method("profilerGet", "取得剖析结果", {}, t.profilerGet.schema(), {"inspector.noProfile"}),
      method("eventsStart", "开始记录事件", t.eventsStartParams.fields(), empty()),
      method("eventsStop", "停止记录事件", {}, empty(), {"inspector.noEventLog"}),
      method("eventsGet", "取得记录的事件", t.eventsGetParams.fields(), t.eventsGet.schema(),
             {"inspector.noEventLog"}),
      method("getPalette", "取得调色板（结果的 data 经二进制帧送出）", {}, t.getPalette.schema()),
      method("traceRead", "读跟踪已记下的行", t.traceReadParams.fields(), t.traceRead.schema(),
             {"inspector.noRecording"}),
      method("setState", "改芯片或板子的状态", t.setStateParams.fields(), t.setState.schema(),
             {"inspector.readOnly", "inspector.invalidState"}),
  };
  module.events = {
      {"inspector.stateChanged", "观察的状态值变了",
       logic::inspector::inspectorEvents().stateChanged.schema()},
  };
  return module;
}

}  // namespace velbra::requests::api
