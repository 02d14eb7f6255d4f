#pragma once
// A CPU bus that is 64 KB of plain RAM, optionally logging every access in order. For
// single-step checks, test programs and measurements; machines use the mapped bus.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "contracts/hardware/bus.hpp"

namespace velbra::logic::hardware {

struct BusAccess {
  std::uint16_t address = 0;
  std::uint8_t value = 0;
  bool write = false;
  bool operator==(const BusAccess&) const = default;
};

class FlatRamBus final : public contracts::hardware::CpuBus {
 public:
  FlatRamBus() : memory_(std::make_unique<std::array<std::uint8_t, 0x10000>>()) {
    memory_->fill(0);
  }

  std::uint8_t read(std::uint16_t address) override {
    const std::uint8_t value = (*memory_)[address];
    if (logging_) log_.push_back({address, value, false});
    return value;
  }

  void write(std::uint16_t address, std::uint8_t value) override {
    (*memory_)[address] = value;
    if (logging_) log_.push_back({address, value, true});
  }

  // The core's split access path: straight to memory unless the accesses are logged.
  bool readDirect(std::uint16_t address, std::uint8_t& value) {
    if (logging_) return false;
    value = (*memory_)[address];
    return true;
  }
  bool writeDirect(std::uint16_t address, std::uint8_t value) {
    if (logging_) return false;
    (*memory_)[address] = value;
    return true;
  }
  // The memory readDirect reads the address's page from (its first byte), or null.
  const std::uint8_t* plainPage(std::uint16_t address) const {
    return logging_ ? nullptr : memory_->data() + (address & 0xFF00);
  }
  std::uint8_t* writablePage(std::uint16_t address) const {
    return logging_ ? nullptr : memory_->data() + (address & 0xFF00);
  }
  std::uint8_t readDevice(std::uint16_t address) { return read(address); }
  void writeDevice(std::uint16_t address, std::uint8_t value) { write(address, value); }

  // The whole space is RAM; nothing can be mounted.
  void mount(std::uint16_t first, std::uint16_t last,
             contracts::hardware::BusDevice* device) override;

  std::uint8_t peek(std::uint16_t address) const { return (*memory_)[address]; }
  void poke(std::uint16_t address, std::uint8_t value) { (*memory_)[address] = value; }
  std::array<std::uint8_t, 0x10000>& memory() { return *memory_; }

  void setLogging(bool on) { logging_ = on; }
  const std::vector<BusAccess>& log() const { return log_; }
  void clearLog() { log_.clear(); }

 private:
  std::unique_ptr<std::array<std::uint8_t, 0x10000>> memory_;
  bool logging_ = false;
  std::vector<BusAccess> log_;
};

}  // namespace velbra::logic::hardware
