#pragma once
// A bare 2C02 on a flat 16 KB video memory, driven by moving the master clock directly.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "contracts/hardware/bus.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/ppu2c02/ppu2c02.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "fakes/bus_fakes.hpp"

namespace velbra::testsupport {

class AddressRecorder final : public contracts::hardware::AccessProbe {
 public:
  void onAccess(std::int32_t kind, std::uint16_t address, std::uint8_t /*value*/) override {
    if (kind == contracts::hardware::kAccessRead) reads.push_back(address);
  }
  std::vector<std::uint16_t> reads;
};

class PpuRig {
 public:
  static constexpr contracts::hardware::MasterTime kDot = 4;
  static constexpr contracts::hardware::MasterTime kPhase = 1;

  explicit PpuRig(logic::hardware::PpuOptions options = {}) {
    bus.mount(0x0000, 0x3EFF, &memory);
    ppu = std::make_unique<logic::hardware::Ppu2c02>(scheduler, bus, nmi, kDot, kPhase,
                                                     std::move(options));
    ppu->reset(true);
  }

  // Master time at which the dot (line, dot) of the first frame runs.
  static contracts::hardware::MasterTime dotTime(int line, int dot) {
    return kPhase + kDot * (line * 341 + dot);
  }

  void advanceTo(contracts::hardware::MasterTime time) {
    if (time > scheduler.now()) scheduler.advance(time - scheduler.now());
  }
  // Leaves the unit about to run (line, dot) of the first frame.
  void before(int line, int dot) {
    advanceTo(dotTime(line, dot) - 1);
    ppu->catchUp(scheduler.now());
  }

  std::uint8_t reg(int index) {
    return ppu->read(static_cast<std::uint16_t>(0x2000 + index)).value;
  }
  void reg(int index, std::uint8_t value) {
    ppu->write(static_cast<std::uint16_t>(0x2000 + index), value);
  }
  void setAddress(std::uint16_t address) {
    reg(6, static_cast<std::uint8_t>(address >> 8));
    reg(6, static_cast<std::uint8_t>(address));
  }
  void setOam(int index, std::uint8_t y, std::uint8_t tile, std::uint8_t attribute,
              std::uint8_t x) {
    reg(3, static_cast<std::uint8_t>(index * 4));
    reg(4, y);
    reg(4, tile);
    reg(4, attribute);
    reg(4, x);
  }

  logic::hardware::MasterScheduler scheduler;
  logic::hardware::PpuBus14 bus;
  logic::hardware::IrqWire nmi;
  FlatVideoMemory memory;
  std::unique_ptr<logic::hardware::Ppu2c02> ppu;
};

}  // namespace velbra::testsupport
