#pragma once
// A flat 64 KiB memory for the Z80 tests, recording each machine cycle when asked.

#include <array>
#include <cstdint>
#include <vector>

#include "contracts/hardware/z80.hpp"

namespace velbra::testsupport {

class FlatZ80Bus : public contracts::hardware::Z80Bus {
 public:
  enum class Kind : std::uint8_t { Read, Write, Idle };
  struct Cycle {
    Kind kind;
    std::uint16_t address;
    std::uint8_t value;
    std::uint32_t tstates;
  };

  std::uint8_t read(std::uint16_t address, std::uint32_t tstates) override {
    const std::uint8_t v = memory[address];
    if (recording) log.push_back({Kind::Read, address, v, tstates});
    elapsed += tstates;
    return v;
  }
  void write(std::uint16_t address, std::uint8_t value, std::uint32_t tstates) override {
    memory[address] = value;
    if (recording) log.push_back({Kind::Write, address, value, tstates});
    elapsed += tstates;
  }
  void idle(std::uint32_t tstates) override {
    if (recording) log.push_back({Kind::Idle, 0, 0, tstates});
    elapsed += tstates;
  }

  void load(std::uint16_t address, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      memory[static_cast<std::uint16_t>(address + i)] = bytes[i];
    }
  }

  std::array<std::uint8_t, 0x10000> memory{};
  std::vector<Cycle> log;
  bool recording = false;
  std::uint64_t elapsed = 0;  // T-states the bus was told about
};

}  // namespace velbra::testsupport
