#pragma once
// Bus devices with no behaviour of their own, for rigs that drive one chip directly.

#include <array>
#include <cstdint>

#include "contracts/hardware/bus.hpp"

namespace velbra::testsupport {

// 64 KB of RAM answering every address of a CPU bus.
class Ram64 final : public contracts::hardware::BusDevice {
 public:
  contracts::hardware::BusValue read(std::uint16_t address) override {
    return contracts::hardware::driven(bytes[address]);
  }
  void write(std::uint16_t address, std::uint8_t value) override { bytes[address] = value; }
  contracts::hardware::BusValue peek(std::uint16_t address) override { return read(address); }
  std::array<std::uint8_t, 0x10000> bytes{};
};

// 16 KB of video memory, mirrored over the whole PPU bus.
class FlatVideoMemory final : public contracts::hardware::BusDevice {
 public:
  contracts::hardware::BusValue read(std::uint16_t address) override { return peek(address); }
  void write(std::uint16_t address, std::uint8_t value) override {
    bytes[address & 0x3FFF] = value;
  }
  contracts::hardware::BusValue peek(std::uint16_t address) override {
    return contracts::hardware::driven(bytes[address & 0x3FFF]);
  }
  std::array<std::uint8_t, 0x4000> bytes{};
};

}  // namespace velbra::testsupport
