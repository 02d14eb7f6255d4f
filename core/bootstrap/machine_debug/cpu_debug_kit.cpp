#include "bootstrap/machine_debug/cpu_debug_kit.hpp"

#include <cstdio>

#include "bootstrap/machine_debug/debugger_support.hpp"
#include "logic/machine_debug/disassemble6502.hpp"
#include "shared/core_error.hpp"

namespace velbra::bootstrap {

using contracts::hardware::BreakpointKind;
using contracts::hardware::CpuRegisters;
using contracts::hardware::DebugEvent;
using contracts::hardware::StateField;
using contracts::hardware::StepResult;
using contracts::hardware::StepUnit;
using logic::machine_debug::PeekFunction;

CpuDebugKit::CpuDebugKit(logic::hardware::CpuBus16& bus, logic::hardware::Cpu6502& cpu)
    : bus_(bus),
      cpu_(cpu),
      recordings_([&bus](std::uint16_t address) { return bus.peek(address); }),
      hub_(breakpoints_, recordings_, eventLog_.activeFlag(), eventProbe_) {
  breakpoints_.setContext(&context_);
  cpu_.setInterruptObserver(this);
  cpu_.setCallObserver(this);
}

CpuDebugKit::~CpuDebugKit() {
  cpu_.setInterruptObserver(nullptr);
  cpu_.setCallObserver(nullptr);
  if (bus_.probe() == &hub_) bus_.setProbe(nullptr);
}

void CpuDebugKit::refresh() {
  bus_.setProbe(hub_.needed() ? &hub_ : nullptr);
  instructionHooks_ = recordings_.wantsInstructions() || eventLog_.active() || cdl_.active();
}

contracts::hardware::Breakpoint CpuDebugKit::addBreakpoint(BreakpointKind kind, std::uint16_t start,
                                                           std::uint16_t end,
                                                           std::string_view condition) {
  auto added = breakpoints_.add(kind, start, end, condition);
  refresh();
  return added;
}

std::optional<contracts::hardware::Breakpoint> CpuDebugKit::updateBreakpoint(
    std::uint32_t id, std::optional<bool> enabled, std::optional<std::string_view> condition) {
  auto updated = breakpoints_.update(id, enabled, condition);
  refresh();
  return updated;
}

bool CpuDebugKit::removeBreakpoint(std::uint32_t id) {
  const bool removed = breakpoints_.remove(id);
  refresh();
  return removed;
}

std::size_t CpuDebugKit::clearBreakpoints() {
  const std::size_t count = breakpoints_.clear();
  refresh();
  return count;
}

std::uint32_t CpuDebugKit::startRecording(const contracts::hardware::RecorderSpec& spec) {
  const std::uint32_t id = recordings_.start(spec);
  refresh();
  return id;
}

contracts::hardware::RecordingContent CpuDebugKit::stopRecording(std::uint32_t id) {
  auto content = recordings_.stop(id);
  refresh();
  return content;
}

std::vector<contracts::hardware::DisassembledInstruction> CpuDebugKit::disassemble(
    std::uint16_t address, std::uint32_t count) {
  const CpuRegisters registers = cpu_.registers();
  auto peek = [this](std::uint16_t at) { return bus_.peek(at); };
  std::vector<contracts::hardware::DisassembledInstruction> out;
  out.reserve(count);
  for (std::uint32_t n = 0; n < count; ++n) {
    const auto decoded =
        logic::machine_debug::disassemble6502(address, registers, peek, true, cpu_.cmos());
    std::string bytes;
    for (std::uint8_t i = 0; i < decoded.length; ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", peek(static_cast<std::uint16_t>(address + i)));
      if (i != 0) bytes += ' ';
      bytes += hex;
    }
    out.push_back({address, std::move(bytes), decoded.text.str(), decoded.unofficial});
    address = static_cast<std::uint16_t>(address + decoded.length);
  }
  return out;
}

void CpuDebugKit::startCdl(std::uint64_t size, logic::machine_debug::CodeDataLog::Mapping mapping) {
  cdl_.start(size, std::move(mapping));
  refresh();
}

void CpuDebugKit::stopCdl() {
  cdl_.stop();
  refresh();
}

bool CpuDebugKit::startEventLog(std::uint32_t maxEvents) {
  eventLog_.start(maxEvents);
  refresh();
  return probeInstalled();
}

bool CpuDebugKit::stopEventLog() {
  eventLog_.stop();
  refresh();
  return probeInstalled();
}

std::optional<contracts::hardware::EventLogOutput> CpuDebugKit::eventLog(
    std::optional<std::uint64_t> fromFrame, std::uint32_t maxEvents) {
  if (!eventLog_.started()) return std::nullopt;
  return eventLog_.query(fromFrame, maxEvents, position().frame);
}

bool CpuDebugKit::checkBreakpointsBefore() {
  if (resetPending_) {
    resetPending_ = false;
    if (breakpoints_.enabledEvent() != 0 &&
        breakpoints_.checkEvent(BreakpointKind::reset, cpu_.registers().pc)) {
      return true;
    }
  }
  // A halted CPU fetches nothing, so no execute breakpoint can hit.
  if (breakpoints_.enabledExecute() != 0 && !cpu_.halted()) {
    const std::uint16_t pc = cpu_.registers().pc;
    const bool armed = resumeArmed_;
    resumeArmed_ = false;
    // The instruction a hit stopped at runs once on resuming.
    if (!(armed && pc == resumePc_) && breakpoints_.checkExecute(pc)) {
      resumePc_ = pc;
      resumeArmed_ = true;
      return true;
    }
  }
  return false;
}

bool CpuDebugKit::checkStopSlow() {
  return checkBreakpointsBefore();
}

void CpuDebugKit::feedInstructionHooks() {
  // The idle cycles of a halted CPU are no instructions: nothing is traced or logged.
  if (cpu_.halted()) return;
  const CpuRegisters registers = cpu_.registers();
  if (eventLog_.active()) currentPc_ = registers.pc;
  if (recordings_.wantsInstructions()) {
    recordings_.setCmos(cpu_.cmos());
    recordings_.onInstruction(registers);
  }
  if (cdl_.active()) {
    auto peek = [this](std::uint16_t at) { return bus_.peek(at); };
    cdl_.onInstruction(registers, peek, cpu_.cmos());
  }
}

StepResult CpuDebugKit::step(StepUnit unit, std::uint64_t count, bool stopAtBreakpoints,
                             const StepHooks& hooks) {
  struct Restore {
    logic::machine_debug::ProbeHub& hub;
    bool breakpoints;
    bool recording;
    ~Restore() {
      hub.muteBreakpoints = breakpoints;
      hub.muteRecording = recording;
    }
  } restore{hub_, hub_.muteBreakpoints, hub_.muteRecording};
  if (!stopAtBreakpoints) {
    hub_.muteBreakpoints = true;
    resumeArmed_ = false;
    breakpoints_.clearPendingHit();
  }

  const std::uint64_t startCycles = hooks.cycles();
  const std::uint64_t startFrames = hooks.frames();
  StepResult result;
  // One instruction with the checks of a free run; false when a breakpoint ends the step. A
  // halted CPU spends one idle cycle instead, which counts as no instruction.
  auto guarded = [&]() {
    if (stopAtBreakpoints && checkBreakpointsBefore()) return false;
    resetPending_ = false;
    const bool halted = cpu_.halted();
    beforeInstruction();
    hooks.runInstruction();
    if (!halted) ++result.instructions;
    return !(stopAtBreakpoints && breakpoints_.hitPending());
  };

  switch (unit) {
    case StepUnit::instruction:
      // Once halted, no instruction can run: the step ends without moving the clock.
      for (std::uint64_t n = 0; n < count && !cpu_.halted() && guarded(); ++n) {
      }
      break;
    case StepUnit::cycle:
      // At least count cycles; an instruction is never split.
      while (hooks.cycles() - startCycles < count && guarded()) {
      }
      break;
    case StepUnit::scanline: {
      std::int32_t line = hooks.scanline();
      while (count > 0 && guarded()) {
        const std::int32_t now = hooks.scanline();
        if (now != line) {
          line = now;
          --count;
        }
      }
      break;
    }
    case StepUnit::frame:
      while (hooks.frames() - startFrames < count && guarded()) {
      }
      break;
  }
  result.cycles = hooks.cycles() - startCycles;
  result.frames = hooks.frames() - startFrames;
  return result;
}

void CpuDebugKit::clearPendingStop() {
  resumeArmed_ = false;
  breakpoints_.clearPendingHit();
}

void CpuDebugKit::setCpuState(const std::vector<StateField>& fields) {
  CpuRegisters registers = cpu_.registers();
  for (const StateField& field : fields) {
    const auto check = [&field](std::uint64_t limit) {
      if (field.value > limit) {
        throw shared::CoreError(
            "hardware.invalidState",
            "cpu." + field.name + " 的取值必须在 0 到 " + std::to_string(limit) + " 之间");
      }
    };
    if (field.name == "pc") {
      check(65535);
      registers.pc = static_cast<std::uint16_t>(field.value);
      continue;
    }
    std::uint8_t* target = nullptr;
    if (field.name == "a") target = &registers.a;
    if (field.name == "x") target = &registers.x;
    if (field.name == "y") target = &registers.y;
    if (field.name == "sp") target = &registers.sp;
    if (field.name == "status") target = &registers.p;
    if (target == nullptr) {
      throw shared::CoreError("hardware.invalidState", "cpu 没有可修改的状态项：" + field.name);
    }
    check(255);
    *target = static_cast<std::uint8_t>(field.value);
  }
  cpu_.setRegisters(registers);
  resumeArmed_ = false;
}

std::vector<StateField> CpuDebugKit::cpuStateFields() const {
  const CpuRegisters r = cpu_.registers();
  return {
      makeStateField("pc", r.pc, "程序计数器，指向下一条要执行的指令"),
      makeStateField("a", r.a, "累加器"),
      makeStateField("x", r.x, "X 变址寄存器"),
      makeStateField("y", r.y, "Y 变址寄存器"),
      makeStateField("sp", r.sp, "栈指针，栈在 $0100-$01FF"),
      makeStateField("status", r.p, "状态寄存器（N V - - D I Z C，位 5 恒为 1，位 4 恒为 0）"),
      makeStateField("cycles", r.cycles, "自上电以来的 CPU 周期数（只读）"),
      makeStateField("halted", r.halted ? 1 : 0,
                     "1 表示执行了 JAM 指令而停机，只有复位能让它再运行（只读）"),
  };
}

void CpuDebugKit::EventProbe::onAccess(std::int32_t kind, std::uint16_t address,
                                       std::uint8_t value) {
  const bool write = kind == contracts::hardware::kAccessWrite;
  if (!((address >= 0x2000 && address <= 0x5FFF) || (write && address >= 0x8000))) return;
  const auto where = kit_.position();
  DebugEvent event;
  event.frame = where.frame;
  event.scanline = where.scanline;
  event.dot = where.dot;
  event.kind = write ? contracts::hardware::kEventWrite : contracts::hardware::kEventRead;
  event.address = address;
  event.value = value;
  event.pc = kit_.currentPc_;
  event.cycles = kit_.cpu_.cycles();
  kit_.eventLog_.record(event);
}

void CpuDebugKit::onInterrupt(std::int32_t kind, std::uint16_t returnAddress,
                              std::uint16_t handler) {
  const CpuRegisters registers = cpu_.registers();
  const bool brk = kind == contracts::hardware::kInterruptBrk;
  const std::uint8_t frameKind = brk ? contracts::hardware::kFrameBrk
                                 : kind == contracts::hardware::kInterruptNmi
                                     ? contracts::hardware::kFrameNmi
                                     : contracts::hardware::kFrameIrq;
  callTracker_.push(frameKind, brk ? static_cast<std::uint16_t>(returnAddress - 2) : returnAddress,
                    handler, returnAddress, registers.sp, 3, registers.cycles);
  if (breakpoints_.enabledEvent() != 0 && !hub_.muteBreakpoints) {
    const BreakpointKind event = brk                                          ? BreakpointKind::brk
                                 : kind == contracts::hardware::kInterruptNmi ? BreakpointKind::nmi
                                                                              : BreakpointKind::irq;
    breakpoints_.checkEvent(event, handler);
  }
  if (recordings_.hasIrqRecording()) {
    recordings_.onInterrupt(kind, returnAddress, handler, registers.cycles);
  }
  if (eventLog_.active()) {
    const auto where = position();
    DebugEvent event;
    event.frame = where.frame;
    event.scanline = where.scanline;
    event.dot = where.dot;
    event.kind = static_cast<std::uint8_t>(contracts::hardware::kEventIrq + frameKind - 1);
    event.address = handler;
    event.pc = returnAddress;
    event.cycles = registers.cycles;
    eventLog_.record(event);
  }
}

void CpuDebugKit::onCall(std::uint16_t callSite, std::uint16_t target) {
  callTracker_.push(contracts::hardware::kFrameJsr, callSite, target,
                    static_cast<std::uint16_t>(callSite + 3), currentSp(), 2, cpu_.cycles());
}

void CpuDebugKit::onReturn(std::int32_t /*kind*/) {
  callTracker_.popTo(currentSp(), cpu_.cycles());
}

void CpuDebugKit::onResetStart(bool /*hard*/) {
  callTracker_.unwindAll(cpu_.cycles());
}

void CpuDebugKit::onResetDone() {
  callTracker_.clear(cpu_.cycles());
  resetPending_ = true;
}

BusProbeGuard::BusProbeGuard(CpuDebugKit& kit, bool muteRecording)
    : hub_(kit.hub_),
      savedBreakpoints_(kit.hub_.muteBreakpoints),
      savedRecording_(kit.hub_.muteRecording) {
  hub_.muteBreakpoints = true;
  if (muteRecording) hub_.muteRecording = true;
}

BusProbeGuard::~BusProbeGuard() {
  hub_.muteBreakpoints = savedBreakpoints_;
  hub_.muteRecording = savedRecording_;
}

}  // namespace velbra::bootstrap
