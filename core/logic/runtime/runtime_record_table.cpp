#include "logic/runtime/runtime_record_table.hpp"

namespace velbra::logic::runtime {

namespace r = records;

// Nested records are referred to by address: the table is built in place and never copied.
RuntimeRecordTable::RuntimeRecordTable() {
  using namespace shared::schema;
  const Schema power = oneOf({"off", "on"});
  const Schema mode = oneOf({"paused", "running"});
  const Schema stopReason = oneOf({"completed", "interrupted", "powerOff", "breakpoint", "error"});
  const Schema address = integer(0, 65535);
  const Schema byte = integer(0, 255);

  storage = Of<r::CartridgeStorage>("runtime.CartridgeStorage");
  storage.field("id", &r::CartridgeStorage::id, string())
      .field("kind", &r::CartridgeStorage::kind, oneOf({"rom", "ram"}))
      .field("size", &r::CartridgeStorage::size, atLeast(0), "字节数")
      .field("battery", &r::CartridgeStorage::battery, boolean());

  summary = Of<r::CartridgeSummary>("runtime.CartridgeSummary");
  summary.field("path", &r::CartridgeSummary::path, string())
      .field("mapper", &r::CartridgeSummary::mapper, integer())
      .field("variant", &r::CartridgeSummary::variant, integer())
      .field("prgSize", &r::CartridgeSummary::prgSize, atLeast(0))
      .field("chrSize", &r::CartridgeSummary::chrSize, atLeast(0))
      .field("mirroring", &r::CartridgeSummary::mirroring,
             oneOf({"horizontal", "vertical", "four"}))
      .field("battery", &r::CartridgeSummary::battery, boolean())
      .field("crc32Prg", &r::CartridgeSummary::crc32Prg, string(8, 8))
      .field("crc32All", &r::CartridgeSummary::crc32All, string(8, 8))
      .field("pluginId", &r::CartridgeSummary::pluginId, string())
      .field("pluginName", &r::CartridgeSummary::pluginName, string())
      .field("pluginVersion", &r::CartridgeSummary::pluginVersion, string())
      .field("host", &r::CartridgeSummary::host, string())
      .field("devices", &r::CartridgeSummary::devices, arrayOf(string()))
      .list("storage", &r::CartridgeSummary::storage, storage);

  state = Of<r::RuntimeState>("runtime.RuntimeState");
  state.field("power", &r::RuntimeState::power, power).field("mode", &r::RuntimeState::mode, mode);

  padOccupant = Of<r::PadOccupant>("runtime.PadOccupant");
  padOccupant.field("pad", &r::PadOccupant::pad, integer(0, 1), "0 为 1P，1 为 2P")
      .field("device", &r::PadOccupant::device, oneOf({"printer", "mouse"}));

  status.field("power", &r::RuntimeStatus::power, power)
      .field("mode", &r::RuntimeStatus::mode, mode)
      .field("machine", &r::RuntimeStatus::machine, string(), "主机型号，没有主机时不给")
      .field("romLabel", &r::RuntimeStatus::romLabel, string())
      .record("cartridge", &r::RuntimeStatus::cartridge, summary)
      .field("frame", &r::RuntimeStatus::frame, atLeast(0))
      .field("cycles", &r::RuntimeStatus::cycles, atLeast(0))
      .field("halted", &r::RuntimeStatus::halted, boolean(),
             "CPU 执行了 JAM 指令而停机，只有复位或重新通电能让它再运行")
      .field("speed", &r::RuntimeStatus::speed, integer(10, 1000))
      .field("maxSpeed", &r::RuntimeStatus::maxSpeed, boolean())
      .field("mouse", &r::RuntimeStatus::mouse, boolean())
      .field("keyboard", &r::RuntimeStatus::keyboard, boolean())
      .field("colorSwitch", &r::RuntimeStatus::colorSwitch, boolean())
      .field("colorSwitchOn", &r::RuntimeStatus::colorSwitchOn, boolean())
      .list("padOccupants", &r::RuntimeStatus::padOccupants, padOccupant);

  stateResult.record("state", &StateResult::state, state);

  run.record("state", &RunResult::state, state)
      .field("frames", &RunResult::frames, atLeast(0))
      .field("cycles", &RunResult::cycles, atLeast(0))
      .field("instructions", &RunResult::instructions, atLeast(0))
      .field("stopped", &RunResult::stopped, stopReason);

  step.record("state", &r::StepOutcome::state, state)
      .field("instructions", &r::StepOutcome::instructions, atLeast(0))
      .field("cycles", &r::StepOutcome::cycles, atLeast(0))
      .field("frames", &r::StepOutcome::frames, atLeast(0))
      .field("pc", &r::StepOutcome::pc, address);

  speed.field("speed", &r::SpeedSetting::percent, integer(10, 1000))
      .field("maxSpeed", &r::SpeedSetting::max, boolean());

  colorSwitch.field("on", &ColorSwitchResult::on, boolean());

  frameEvents.field("frames", &FrameEventsResult::frames, integer(0, kMaxFrameEventInterval));

  stateChanged.flattened(&StateChange::state, state)
      .field("reason", &StateChange::reason, string());

  frame.field("frame", &FrameEvent::frame, atLeast(0))
      .field("cycles", &FrameEvent::cycles, atLeast(0))
      .field("pc", &FrameEvent::pc, address);

  runFinished.field("frames", &RunFinished::frames, atLeast(0))
      .field("cycles", &RunFinished::cycles, atLeast(0))
      .field("stopped", &RunFinished::stopped, stopReason);

  breakpointHit.field("id", &BreakpointEvent::id, atLeast(1))
      .field("kind", &BreakpointEvent::kind,
             oneOf({"execute", "read", "write", "irq", "nmi", "brk", "reset"}))
      .field("address", &BreakpointEvent::address, address)
      .field("value", &BreakpointEvent::value, byte)
      .field("pc", &BreakpointEvent::pc, address)
      .field("a", &BreakpointEvent::a, byte)
      .field("x", &BreakpointEvent::x, byte)
      .field("y", &BreakpointEvent::y, byte)
      .field("sp", &BreakpointEvent::sp, byte)
      .field("status", &BreakpointEvent::status, byte);

  error.field("module", &RuntimeErrorEvent::module, string())
      .field("code", &RuntimeErrorEvent::code, string())
      .field("message", &RuntimeErrorEvent::message, string());
}

const RuntimeRecordTable& runtimeRecords() {
  static const RuntimeRecordTable table;
  return table;
}

}  // namespace velbra::logic::runtime
