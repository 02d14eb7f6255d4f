#pragma once
// Marks every byte of the cartridge's program ROM by how the running program used it:
// executed, read as data, jumped to, called. Marks are indexed by ROM offset through a mapping
// that follows the cartridge's banking; the mark array is what a CDL file holds.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "contracts/hardware/cpu.hpp"
#include "contracts/hardware/debug_records.hpp"
#include "logic/machine_debug/disassemble6502.hpp"

namespace velbra::logic::machine_debug {

class CodeDataLog {
 public:
  static constexpr std::uint8_t kCode = 0x01;
  static constexpr std::uint8_t kData = 0x02;
  static constexpr std::uint8_t kJumpTarget = 0x04;
  static constexpr std::uint8_t kSubEntry = 0x08;

  // CPU address to ROM offset; no value where the address shows no program ROM right now.
  using Mapping = contracts::hardware::CdlAddressMapping;

  // "hardware.cdlActive" while a log runs (the running log is untouched); otherwise the
  // previous marks are discarded.
  void start(std::uint64_t size, Mapping mapping);
  void stop() { active_ = false; }
  bool active() const { return active_; }
  // No value before the first start.
  std::optional<std::vector<std::uint8_t>> data() const;

  // Before each instruction while active; `cmos` picks the decode table the CPU runs.
  void onInstruction(const contracts::hardware::CpuRegisters& registers, PeekFunction peek,
                     bool cmos = false);

 private:
  void mark(std::uint16_t address, std::uint8_t bits);

  bool active_ = false;
  bool started_ = false;
  std::vector<std::uint8_t> marks_;
  Mapping mapping_;
};

}  // namespace velbra::logic::machine_debug
