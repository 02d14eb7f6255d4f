#pragma once
// Board memory of the FC-family machines: a RAM store, a mirror of it over a larger range,
// and the 2 KB nametable RAM whose wiring the cartridge decides.

#include <array>
#include <cstdint>
#include <vector>

#include "contracts/hardware/bus.hpp"
#include "contracts/hardware/cartridge.hpp"
#include "contracts/hardware/storage_region.hpp"

namespace velbra::logic::hardware {

using contracts::hardware::BusValue;

class RamBlock final : public contracts::hardware::StorageRegion {
 public:
  explicit RamBlock(std::uint64_t size);

  bool isWritable() const override { return true; }
  std::uint64_t size() const override { return bytes_.size(); }
  std::uint8_t read(std::uint64_t offset) const override;
  bool write(std::uint64_t offset, std::uint8_t value) override;
  void readRange(std::uint64_t offset, std::span<std::uint8_t> out) const override;

  // Direct access for power-on clearing and state save/load.
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Repeats a storage over its whole mounted range (address modulo the storage size).
class MirroredRam final : public contracts::hardware::BusDevice {
 public:
  // The storage keeps its size while mounted, so the wrap is decided once here.
  explicit MirroredRam(contracts::hardware::StorageRegion& storage)
      : storage_(&storage), size_(storage.size()), powerOfTwo_((size_ & (size_ - 1)) == 0) {}

  BusValue read(std::uint16_t address) override { return peek(address); }
  void write(std::uint16_t address, std::uint8_t value) override {
    storage_->write(offset(address), value);
  }
  BusValue peek(std::uint16_t address) override {
    return contracts::hardware::driven(storage_->read(offset(address)));
  }

 private:
  // A mask for the usual power-of-two sizes instead of a 64-bit division per access.
  std::uint64_t offset(std::uint16_t address) const {
    return powerOfTwo_ ? address & (size_ - 1) : address % size_;
  }

  contracts::hardware::StorageRegion* storage_;
  std::uint64_t size_;
  bool powerOfTwo_;
};

// PPU $2000-$3EFF. Each access asks the cartridge (through the slot) where it goes.
class NametableRam final : public contracts::hardware::BusDevice {
 public:
  static constexpr std::size_t kSize = 2048;

  explicit NametableRam(contracts::hardware::CartridgeSlot& slot) : slot_(&slot) {}

  BusValue read(std::uint16_t address) override;
  void write(std::uint16_t address, std::uint8_t value) override;
  BusValue peek(std::uint16_t address) override;

  std::array<std::uint8_t, kSize>& bytes() { return bytes_; }
  const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }

 private:
  static std::size_t offset(std::uint16_t address, std::uint8_t page) {
    return (address & 0x3FFu) + (page != 0 ? 1024u : 0u);
  }

  contracts::hardware::CartridgeSlot* slot_;
  std::array<std::uint8_t, kSize> bytes_{};
};

}  // namespace velbra::logic::hardware
