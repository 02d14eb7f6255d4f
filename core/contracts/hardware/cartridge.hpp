#pragma once
// What a cartridge offers an FC-family machine, and the slot it sits in.

#include <cstdint>
#include <vector>

#include "contracts/hardware/bus.hpp"
#include "contracts/hardware/input.hpp"

namespace velbra::contracts::hardware {

class StateReader;

// Where a nametable address goes: the board's 2 KB RAM (page 0 or 1) or the cartridge.
struct NametableMapping {
  bool useBoardRam = true;
  std::uint8_t page = 0;
  bool operator==(const NametableMapping&) const = default;
};

class Cartridge {
 public:
  virtual ~Cartridge() = default;
  virtual BusDevice& cpuSide() = 0;
  virtual BusDevice& ppuSide() = 0;
  virtual NametableMapping nametableMapping(std::uint16_t ppuAddress) = 0;
  virtual void reset(bool hard) = 0;
  virtual void input(const InputEvent* event) = 0;
  // Asked once at insertion: true makes the slot report every PPU address.
  virtual bool wantsPpuAddresses() const = 0;
  virtual void ppuAddressObserved(std::uint16_t address) = 0;
  virtual void saveState(std::vector<std::uint8_t>& out) const = 0;
  virtual void loadState(StateReader& in) = 0;
};

class CartridgeSlot {
 public:
  virtual ~CartridgeSlot() = default;
  // The slot does not own the cartridge.
  virtual void insert(Cartridge* cartridge) = 0;
  virtual void remove() = 0;
  virtual bool occupied() const = 0;
  virtual BusDevice& cpuSide() = 0;
  virtual BusDevice& ppuSide() = 0;
  virtual NametableMapping nametableMapping(std::uint16_t ppuAddress) = 0;
  virtual void reset(bool hard) = 0;
  virtual void input(const InputEvent* event) = 0;
  virtual void ppuAddressObserved(std::uint16_t address) = 0;
};

}  // namespace velbra::contracts::hardware
