#pragma once
// A bare UM6576 picture processor on 64 KB of flat video memory, driven by moving the master
// clock directly.

#include <array>
#include <cstdint>
#include <memory>

#include "contracts/hardware/bus.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "logic/hardware/um6576/ppu_um6576.hpp"

namespace velbra::testsupport {

class VideoMemory64 final : public contracts::hardware::BusDevice {
 public:
  contracts::hardware::BusValue read(std::uint16_t address) override { return peek(address); }
  void write(std::uint16_t address, std::uint8_t value) override { bytes[address] = value; }
  contracts::hardware::BusValue peek(std::uint16_t address) override {
    return contracts::hardware::driven(bytes[address]);
  }
  std::array<std::uint8_t, 0x10000> bytes{};
};

class Um6576PpuRig {
 public:
  static constexpr contracts::hardware::MasterTime kDot = 5;
  static constexpr contracts::hardware::MasterTime kLine = 341 * kDot;

  Um6576PpuRig() {
    bus.mount(0x0000, 0xFFFF, &memory);
    ppu = std::make_unique<logic::hardware::PpuUm6576>(scheduler, bus, nmi, kDot, 0);
    ppu->reset(true);
  }

  void advanceTo(contracts::hardware::MasterTime time) {
    if (time > scheduler.now()) scheduler.advance(time - scheduler.now());
  }
  static constexpr contracts::hardware::MasterTime kFrame = 312 * kLine;

  // Runs the line events of frame `frame` up to and including line - 1.
  void runLines(std::int64_t frame, int line) { advanceTo((frame * 312 + line) * kLine - 1); }
  // Runs the rest of the current frame, up to just before the next frame's line 0.
  void runFrame() { advanceTo(((scheduler.now() + 1) / kFrame + 1) * kFrame - 1); }

  std::uint8_t reg(std::uint16_t address) { return ppu->read(address).value; }
  void reg(std::uint16_t address, std::uint8_t value) { ppu->write(address, value); }
  void setOam(int index, std::uint8_t y, std::uint8_t tile, std::uint8_t attribute,
              std::uint8_t x) {
    reg(0x2003, static_cast<std::uint8_t>(index * 4));
    reg(0x2004, y);
    reg(0x2004, tile);
    reg(0x2004, attribute);
    reg(0x2004, x);
  }
  std::uint32_t pixel(int x, int y) const {
    return ppu->frame().pixels[static_cast<std::size_t>(y) * 256 + x];
  }
  std::uint32_t colour(std::uint8_t index) const { return ppu->palette()[index & 0x3F]; }

  logic::hardware::MasterScheduler scheduler;
  logic::hardware::PpuBus16 bus;
  logic::hardware::IrqWire nmi;
  VideoMemory64 memory;
  std::unique_ptr<logic::hardware::PpuUm6576> ppu;
};

}  // namespace velbra::testsupport
