#pragma once
// A machine view for condition and recorder tests: 64 KB of plain memory, settable registers
// and video position, and a log of every peek.

#include <array>
#include <cstdint>
#include <vector>

#include "logic/machine_debug/expression_context.hpp"

namespace velbra::testsupport {

class FakeMachine final : public logic::machine_debug::ExpressionContext {
 public:
  contracts::hardware::CpuRegisters registers() override {
    ++registerReads;
    return cpu;
  }
  std::uint8_t peek(std::uint16_t address) override {
    peeks.push_back(address);
    return memory[address];
  }
  contracts::hardware::VideoPosition videoPosition() override { return video; }

  contracts::hardware::CpuRegisters cpu{};
  contracts::hardware::VideoPosition video{};
  std::array<std::uint8_t, 0x10000> memory{};
  std::vector<std::uint16_t> peeks;
  int registerReads = 0;
};

}  // namespace velbra::testsupport
