#pragma once
// Up to eight text recordings of one CPU, kept in memory while the machine runs: instruction
// traces, I/O access logs, interrupt logs and call logs (machine state each time execution
// reaches one address). Line numbers are absolute: the n-th line a recording ever produced is
// line n - 1, however many lines a ring has dropped since.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "contracts/hardware/cpu.hpp"
#include "contracts/hardware/recorder.hpp"

namespace velbra::logic::machine_debug {

class RecordingSet {
 public:
  static constexpr std::size_t kMaxRecordings = 8;

  // Side-effect-free read of the CPU bus.
  using Peek = std::function<std::uint8_t(std::uint16_t)>;

  explicit RecordingSet(Peek peek);

  // "hardware.recorderLimit" while eight recordings run.
  std::uint32_t start(const contracts::hardware::RecorderSpec& spec);
  // Hands over the lines still held and removes the recording; "hardware.noRecorder" for an
  // id that is not running.
  contracts::hardware::RecordingContent stop(std::uint32_t id);
  // Copies of lines from..from + maxLines - 1, clamped to what is held; the recording goes on.
  contracts::hardware::RecorderSlice read(std::uint32_t id, std::uint64_t from,
                                          std::uint32_t maxLines) const;

  // Hooks of the debug kit: before each instruction, at each CPU bus access, at each
  // interrupt sequence (kind 0 IRQ, 1 NMI, 2 BRK).
  void onInstruction(const contracts::hardware::CpuRegisters& registers);
  void onAccess(std::int32_t kind, std::uint16_t address, std::uint8_t value);
  void onInterrupt(std::int32_t kind, std::uint16_t returnAddress, std::uint16_t handler,
                   std::uint64_t cycles);

  // Which hooks have a consumer, so the kit can skip the others.
  bool wantsInstructions() const { return wantsInstructions_; }
  bool hasIoRecording() const { return hasIo_; }
  bool hasIrqRecording() const { return hasIrq_; }
  std::size_t size() const { return recordings_.size(); }
  // Traces decode with the table the CPU runs (65C02 or NMOS).
  void setCmos(bool on) { cmos_ = on; }

 private:
  struct Recording {
    std::uint32_t id = 0;
    contracts::hardware::RecorderSpec spec;
    std::deque<std::string> lines;
    std::uint64_t dropped = 0;  // removed from the front so far
    bool truncated = false;     // a line was refused because the recording was full
    std::unique_ptr<std::bitset<0x10000>> seen;  // unique instruction traces only
  };

  // A full recording that is not a ring refuses new lines (and says so); checked before a
  // line is built, so a full trace costs no formatting.
  static bool refuses(Recording& recording);
  void append(Recording& recording, std::string line);
  std::string instructionLine(const contracts::hardware::CpuRegisters& registers) const;
  std::string callLogLine(const Recording& recording,
                          const contracts::hardware::CpuRegisters& registers) const;
  bool skipCallLog(const Recording& recording) const;
  const Recording& find(std::uint32_t id) const;
  void refreshFlags();

  Peek peek_;
  std::vector<Recording> recordings_;
  std::uint32_t nextId_ = 1;
  bool wantsInstructions_ = false;
  bool hasIo_ = false;
  bool hasIrq_ = false;
  bool cmos_ = false;
  std::uint16_t lastPc_ = 0;
  std::uint64_t lastCycles_ = 0;
};

}  // namespace velbra::logic::machine_debug
