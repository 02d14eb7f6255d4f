#pragma once
// Records the CPU debug kit hands out: steps, the call stack and profile, the event log and
// disassembled lines.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velbra::contracts::hardware {

// Code/data log: CPU address -> offset in the logged storage, none for unlogged addresses.
using CdlAddressMapping = std::function<std::optional<std::uint64_t>(std::uint16_t)>;

enum class StepUnit : std::uint8_t { instruction = 0, cycle = 1, scanline = 2, frame = 3 };

struct StepResult {
  std::uint64_t instructions = 0;
  std::uint64_t cycles = 0;
  std::uint64_t frames = 0;
  bool operator==(const StepResult&) const = default;
};

// Frame kinds of the call stack; profile entries also use root.
enum CallFrameKind : std::uint8_t {
  kFrameJsr = 0,
  kFrameIrq = 1,
  kFrameNmi = 2,
  kFrameBrk = 3,
  kFrameRoot = 4,
};

struct CallFrame {
  std::uint8_t kind = kFrameJsr;
  std::uint16_t callAddress = 0;    // jsr, brk: the instruction; irq, nmi: the interrupted one
  std::uint16_t targetAddress = 0;  // entry of the routine or handler
  std::uint16_t returnAddress = 0;
  std::uint16_t stackPointer = 0;  // SP after the call; the return address lies above it
  bool operator==(const CallFrame&) const = default;
};

struct ProfileEntry {
  std::uint8_t kind = kFrameJsr;
  std::uint16_t address = 0;
  std::uint64_t calls = 0;
  std::uint64_t inclusiveCycles = 0;
  std::uint64_t exclusiveCycles = 0;
  bool operator==(const ProfileEntry&) const = default;
};

struct ProfileReport {
  bool active = false;
  std::uint64_t totalCycles = 0;
  std::vector<ProfileEntry> entries;  // largest exclusive first
  bool operator==(const ProfileReport&) const = default;
};

enum DebugEventKind : std::uint8_t {
  kEventRead = 0,
  kEventWrite = 1,
  kEventIrq = 2,
  kEventNmi = 3,
  kEventBrk = 4,
};

struct DebugEvent {
  std::uint64_t frame = 0;
  std::int32_t scanline = 0;
  std::int32_t dot = 0;
  std::uint8_t kind = kEventRead;
  std::uint16_t address = 0;  // accesses: the register; interrupts: the handler
  std::uint8_t value = 0;
  std::uint16_t pc = 0;  // accesses: the instruction; interrupts: the return address
  std::uint64_t cycles = 0;
  bool operator==(const DebugEvent&) const = default;
};

struct EventLogOutput {
  bool active = false;
  std::uint64_t frame = 0;  // the current frame
  std::uint64_t dropped = 0;
  std::vector<DebugEvent> events;  // oldest first
  bool operator==(const EventLogOutput&) const = default;
};

struct DisassembledInstruction {
  std::uint16_t address = 0;
  std::string bytes;  // "A9 01"
  std::string text;
  bool unofficial = false;
  bool operator==(const DisassembledInstruction&) const = default;
};

}  // namespace velbra::contracts::hardware
