#include "requests/inspector/inspector_record_table.hpp"

#include <utility>

namespace velbra::requests::inspector {

using R = InspectorRecordTable;
namespace r = records;

namespace {

using shared::schema::Schema;

Schema busAddress() {
  return shared::schema::integer(0, 65535);
}

// Any address of a memory space, up to 4 GiB.
Schema spaceAddress() {
  return shared::schema::integer(0, 4294967295);
}

Schema spaceName() {
  return shared::schema::string(1, 64);
}

Schema recordingFile() {
  return shared::schema::string(1, 100);
}

Schema maxRecordedLines() {
  return shared::schema::integer(1, 1000000);
}

Schema breakpointKind() {
  return shared::schema::oneOf({"execute", "read", "write", "irq", "nmi", "brk", "reset"});
}

Schema callKind() {
  return shared::schema::oneOf({"jsr", "irq", "nmi", "brk", "root"});
}

}  // namespace

// Nested records are referred to by address: the table is built in place and never copied.
InspectorRecordTable::InspectorRecordTable() {
  using namespace shared::schema;
  R& t = *this;
  t.memorySpaceInfo = R::Of<r::InspectorMemorySpaceInfo>("inspector.MemorySpaceInfo");
  t.memorySpaceInfo
      .field("id", &r::InspectorMemorySpaceInfo::id, string(),
             "空间名，如 cpu、board.ram、cart.prg")
      .field("description", &r::InspectorMemorySpaceInfo::description, string())
      .field("size", &r::InspectorMemorySpaceInfo::size, atLeast(0), "字节数")
      .field("writable", &r::InspectorMemorySpaceInfo::writable, boolean());

  t.addressInfo = R::Of<r::InspectorAddressInfo>("inspector.AddressInfo");
  t.addressInfo
      .field("kind", &r::InspectorAddressInfo::kind, oneOf({"ram", "rom", "register", "none"}))
      .field("region", &r::InspectorAddressInfo::region, string())
      .field("offset", &r::InspectorAddressInfo::offset, atLeast(0))
      .field("description", &r::InspectorAddressInfo::description, string());

  t.stateField = R::Of<r::InspectorStateField>("inspector.StateField");
  t.stateField.field("name", &r::InspectorStateField::name, string(1, 64))
      .field("value", &r::InspectorStateField::value, integer())
      .field("description", &r::InspectorStateField::description, string());

  t.breakpoint = R::Of<r::InspectorBreakpoint>("inspector.Breakpoint");
  t.breakpoint.field("id", &r::InspectorBreakpoint::id, atLeast(1))
      .field("kind", &r::InspectorBreakpoint::kind, breakpointKind())
      .field("address", &r::InspectorBreakpoint::address, busAddress())
      .field("endAddress", &r::InspectorBreakpoint::endAddress, busAddress())
      .field("hits", &r::InspectorBreakpoint::hits, atLeast(0))
      .field("enabled", &r::InspectorBreakpoint::enabled, boolean())
      .field("condition", &r::InspectorBreakpoint::condition, string(1, 256));

  t.disassembledInstruction =
      R::Of<r::InspectorDisassembledInstruction>("inspector.DisassembledInstruction");
  t.disassembledInstruction
      .field("address", &r::InspectorDisassembledInstruction::address, busAddress())
      .field("bytes", &r::InspectorDisassembledInstruction::bytes, string(), "指令的字节，如 A9 42")
      .field("text", &r::InspectorDisassembledInstruction::text, string())
      .field("unofficial", &r::InspectorDisassembledInstruction::unofficial, boolean());

  t.watchedValue = R::Of<r::InspectorWatchedValue>("inspector.WatchedValue");
  t.watchedValue.field("path", &r::InspectorWatchedValue::path, string(3, 128))
      .field("value", &r::InspectorWatchedValue::value, integer());

  t.moduleState = R::Of<r::InspectorModuleState>("inspector.ModuleState");
  t.moduleState.field("module", &r::InspectorModuleState::module, string(1, 64))
      .field("writable", &r::InspectorModuleState::writable, boolean())
      .list("fields", &r::InspectorModuleState::fields, t.stateField);

  t.callFrame = R::Of<r::InspectorCallFrame>("inspector.CallFrame");
  t.callFrame.field("kind", &r::InspectorCallFrame::kind, callKind())
      .field("callAddress", &r::InspectorCallFrame::callAddress, busAddress())
      .field("targetAddress", &r::InspectorCallFrame::targetAddress, busAddress())
      .field("returnAddress", &r::InspectorCallFrame::returnAddress, busAddress())
      .field("stackPointer", &r::InspectorCallFrame::stackPointer, integer(0, 255));

  t.profileEntry = R::Of<r::InspectorProfileEntry>("inspector.ProfileEntry");
  t.profileEntry.field("kind", &r::InspectorProfileEntry::kind, callKind())
      .field("address", &r::InspectorProfileEntry::address, busAddress())
      .field("calls", &r::InspectorProfileEntry::calls, atLeast(0))
      .field("inclusiveCycles", &r::InspectorProfileEntry::inclusiveCycles, atLeast(0))
      .field("exclusiveCycles", &r::InspectorProfileEntry::exclusiveCycles, atLeast(0));

  t.debugEvent = R::Of<r::InspectorDebugEvent>("inspector.DebugEvent");
  t.debugEvent.field("frame", &r::InspectorDebugEvent::frame, atLeast(0))
      .field("scanline", &r::InspectorDebugEvent::scanline, integer())
      .field("dot", &r::InspectorDebugEvent::dot, integer())
      .field("kind", &r::InspectorDebugEvent::kind, oneOf({"read", "write", "irq", "nmi", "brk"}))
      .field("address", &r::InspectorDebugEvent::address, busAddress())
      .field("value", &r::InspectorDebugEvent::value, integer())
      .field("pc", &r::InspectorDebugEvent::pc, busAddress())
      .field("cycles", &r::InspectorDebugEvent::cycles, atLeast(0));

  t.byteCondition = R::Of<r::InspectorByteCondition>("inspector.ByteCondition");
  t.byteCondition.field("address", &r::InspectorByteCondition::address, busAddress())
      .field("value", &r::InspectorByteCondition::value, integer(0, 255));

  t.memoryRangeSpec = R::Of<r::InspectorMemoryRangeSpec>("inspector.MemoryRangeSpec");
  t.memoryRangeSpec.field("address", &r::InspectorMemoryRangeSpec::address, busAddress())
      .field("length", &r::InspectorMemoryRangeSpec::length, integer(1, 256));

  t.listSpaces.list("spaces", &r::InspectorListSpacesResult::spaces, t.memorySpaceInfo);

  t.readMemory.field("space", &r::InspectorReadMemoryResult::space, string())
      .field("address", &r::InspectorReadMemoryResult::address, atLeast(0))
      .field("length", &r::InspectorReadMemoryResult::length, atLeast(1))
      .custom(req("data", binary(), "读到的字节"),
              [](const r::InspectorReadMemoryResult& result, nlohmann::json& out) {
                if (result.data) attachBinaryData(out, *result.data);
              });

  t.writeMemory.field("space", &r::InspectorWriteMemoryResult::space, string())
      .field("address", &r::InspectorWriteMemoryResult::address, atLeast(0))
      .field("written", &r::InspectorWriteMemoryResult::written, atLeast(0));

  t.resolve.record("target", &r::InspectorResolveResult::target, t.addressInfo);

  t.getState.list("states", &r::InspectorGetStateResult::states, t.moduleState);

  t.snapshot.field("cycles", &r::InspectorSnapshotResult::cycles, atLeast(0))
      .list("states", &r::InspectorSnapshotResult::states, t.moduleState)
      .list("breakpoints", &r::InspectorSnapshotResult::breakpoints, t.breakpoint)
      .list("watches", &r::InspectorSnapshotResult::watches, t.watchedValue);

  t.setState.record("state", &r::InspectorSetStateResult::state, t.moduleState);

  t.watch.record("watch", &r::InspectorWatchResult::watch, t.watchedValue);

  t.disassemble.list("instructions", &r::InspectorDisassembleResult::instructions,
                     t.disassembledInstruction);

  t.cdlStart.field("size", &r::InspectorCdlStartResult::size, atLeast(0));

  t.cdlStop.field("size", &r::InspectorCdlStopResult::size, atLeast(0))
      .field("codeBytes", &r::InspectorCdlStopResult::codeBytes, atLeast(0))
      .field("dataBytes", &r::InspectorCdlStopResult::dataBytes, atLeast(0));

  t.cdlSave.field("file", &r::InspectorCdlSaveResult::file, string())
      .field("size", &r::InspectorCdlSaveResult::size, atLeast(0))
      .field("codeBytes", &r::InspectorCdlSaveResult::codeBytes, atLeast(0))
      .field("dataBytes", &r::InspectorCdlSaveResult::dataBytes, atLeast(0));

  t.traceStart.field("id", &r::InspectorTraceStartResult::id, atLeast(1));

  t.traceStop.field("file", &r::InspectorTraceStopResult::file, string())
      .field("lines", &r::InspectorTraceStopResult::lines, atLeast(0))
      .field("truncated", &r::InspectorTraceStopResult::truncated, boolean());

  t.traceRead.field("first", &r::InspectorTraceReadResult::first, atLeast(0))
      .field("total", &r::InspectorTraceReadResult::total, atLeast(0))
      .field("oldest", &r::InspectorTraceReadResult::oldest, atLeast(0))
      .field("truncated", &r::InspectorTraceReadResult::truncated, boolean())
      .field("lines", &r::InspectorTraceReadResult::lines, arrayOf(string()));

  t.addBreakpoint.record("breakpoint", &r::InspectorAddBreakpointResult::breakpoint, t.breakpoint);

  t.listBreakpoints.list("breakpoints", &r::InspectorListBreakpointsResult::breakpoints,
                         t.breakpoint);

  t.clearBreakpoints.field("removed", &r::InspectorClearBreakpointsResult::removed, atLeast(0));

  t.callStack.list("frames", &r::InspectorCallStackResult::frames, t.callFrame);

  t.profilerGet.field("active", &r::InspectorProfilerGetResult::active, boolean())
      .field("totalCycles", &r::InspectorProfilerGetResult::totalCycles, atLeast(0))
      .list("entries", &r::InspectorProfilerGetResult::entries, t.profileEntry);

  t.eventsGet.field("active", &r::InspectorEventsGetResult::active, boolean())
      .field("frame", &r::InspectorEventsGetResult::frame, atLeast(0))
      .field("dropped", &r::InspectorEventsGetResult::dropped, atLeast(0))
      .list("events", &r::InspectorEventsGetResult::events, t.debugEvent);

  t.getPalette.field("count", &r::InspectorGetPaletteResult::count, atLeast(0), "颜色数")
      .custom(req("data", binary(), "每色 4 字节"),
              [](const r::InspectorGetPaletteResult& result, nlohmann::json& out) {
                if (result.data) attachBinaryData(out, *result.data);
              });

  t.readMemoryParams.field("space", &r::InspectorReadMemoryParams::space, spaceName(), "内存空间名")
      .field("address", &r::InspectorReadMemoryParams::address, spaceAddress(), "起始地址")
      .field("length", &r::InspectorReadMemoryParams::length, integer(1, 1048576), "字节数");

  t.writeMemoryParams
      .field("space", &r::InspectorWriteMemoryParams::space, spaceName(), "内存空间名")
      .field("address", &r::InspectorWriteMemoryParams::address, spaceAddress(), "起始地址")
      .field("bytes", &r::InspectorWriteMemoryParams::bytes, arrayOf(integer(0, 255), 1, 65536),
             "要写的字节");

  t.resolveParams.field("space", &r::InspectorResolveParams::space, oneOf({"cpu", "ppu"}), "总线")
      .field("address", &r::InspectorResolveParams::address, busAddress(), "地址");

  t.getStateParams.field("module", &r::InspectorGetStateParams::module, string(1, 64),
                         "只读这个模块");

  t.watchParams.field("path", &r::InspectorWatchParams::path, string(3, 128), "模块.字段");

  t.disassembleParams
      .field("address", &r::InspectorDisassembleParams::address, busAddress(), "起始地址")
      .field("count", &r::InspectorDisassembleParams::count, integer(1, 256), "指令条数，默认 16");

  t.cdlSaveParams.field("file", &r::InspectorCdlSaveParams::file, recordingFile(),
                        "文件名，默认 prg.cdl");

  t.traceStartParams
      .field("kind", &r::InspectorTraceStartParams::kind, oneOf({"instruction", "io", "irq"}),
             "跟踪什么")
      .field("file", &r::InspectorTraceStartParams::file, recordingFile(), "文件名")
      .field("maxLines", &r::InspectorTraceStartParams::maxLines, maxRecordedLines(),
             "最多行数，默认 100000")
      .field("unique", &r::InspectorTraceStartParams::unique, boolean(), "相同的行只记一次")
      .field("ring", &r::InspectorTraceStartParams::ring, boolean(), "满了覆盖最早的行");

  t.callLogStartParams
      .field("address", &r::InspectorCallLogStartParams::address, busAddress(), "子程序地址")
      .field("stackBytes", &r::InspectorCallLogStartParams::stackBytes, integer(0, 32),
             "同时记下的栈字节数")
      .list("ranges", &r::InspectorCallLogStartParams::ranges, t.memoryRangeSpec, 0, 4,
            "同时记下的内存段")
      .list("skip", &r::InspectorCallLogStartParams::skip, t.byteCondition, 0, 4, "满足时不记")
      .field("file", &r::InspectorCallLogStartParams::file, recordingFile(), "文件名")
      .field("maxLines", &r::InspectorCallLogStartParams::maxLines, maxRecordedLines(),
             "最多行数，默认 100000");

  t.traceReadParams.field("id", &r::InspectorTraceReadParams::id, atLeast(1), "跟踪编号")
      .field("from", &r::InspectorTraceReadParams::from, atLeast(0), "从第几行起，默认 0")
      .field("maxLines", &r::InspectorTraceReadParams::maxLines, integer(1, 10000),
             "最多行数，默认 1000");

  t.traceStopParams.field("id", &r::InspectorTraceStopParams::id, atLeast(1), "跟踪编号");
  t.callLogStopParams.field("id", &r::InspectorTraceStopParams::id, atLeast(1), "记录编号");
  t.removeBreakpointParams.field("id", &r::InspectorTraceStopParams::id, atLeast(1), "断点编号");

  t.addBreakpointParams
      .field("kind", &r::InspectorAddBreakpointParams::kind, breakpointKind(), "断点种类")
      .field("address", &r::InspectorAddBreakpointParams::address, busAddress(),
             "地址；execute、read、write 必须给")
      .field("endAddress", &r::InspectorAddBreakpointParams::endAddress, busAddress(),
             "区间的末地址")
      .field("condition", &r::InspectorAddBreakpointParams::condition, string(1, 256),
             "条件表达式");

  // Here the empty text is allowed: it removes the condition.
  t.updateBreakpointParams
      .field("id", &r::InspectorUpdateBreakpointParams::id, atLeast(1), "断点编号")
      .field("enabled", &r::InspectorUpdateBreakpointParams::enabled, boolean(), "是否启用")
      .field("condition", &r::InspectorUpdateBreakpointParams::condition, string(0, 256),
             "新条件；空文本去掉条件");

  t.eventsStartParams.field("maxEvents", &r::InspectorEventsStartParams::maxEvents,
                            integer(1, 1000000), "最多事件数，默认 65536");

  t.eventsGetParams
      .field("fromFrame", &r::InspectorEventsGetParams::fromFrame, atLeast(0), "从这一帧起")
      .field("maxEvents", &r::InspectorEventsGetParams::maxEvents, integer(1, 100000),
             "最多事件数，默认 20000");

  t.setStateParams.field("module", &r::InspectorSetStateParams::module, string(1, 64), "模块名")
      .list("fields", &r::InspectorSetStateParams::fields, t.stateField, 1, 16, "要改的字段");
}

void attachBinaryData(nlohmann::json& result, std::vector<std::uint8_t> bytes) {
  result["data"] = nlohmann::json::binary(std::move(bytes));
}

const InspectorRecordTable& inspectorRecords() {
  static const InspectorRecordTable table;
  return table;
}

}  // namespace velbra::requests::inspector
