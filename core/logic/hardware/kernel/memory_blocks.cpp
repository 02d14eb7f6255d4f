#include "logic/hardware/kernel/memory_blocks.hpp"

#include <algorithm>

#include "shared/core_error.hpp"

namespace velbra::logic::hardware {

RamBlock::RamBlock(std::uint64_t size) {
  if (size == 0) throw shared::CoreError("hardware.invalidArgument", "RAM 的容量必须大于 0");
  bytes_.assign(size, 0);
}

std::uint8_t RamBlock::read(std::uint64_t offset) const {
  if (offset >= bytes_.size()) {
    throw shared::CoreError("hardware.storageOutOfRange", "访问超出 RAM 的容量");
  }
  return bytes_[offset];
}

bool RamBlock::write(std::uint64_t offset, std::uint8_t value) {
  if (offset >= bytes_.size()) {
    throw shared::CoreError("hardware.storageOutOfRange", "访问超出 RAM 的容量");
  }
  bytes_[offset] = value;
  return true;
}

void RamBlock::readRange(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
    throw shared::CoreError("hardware.storageOutOfRange", "读取范围超出 RAM 的容量");
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
}

BusValue NametableRam::read(std::uint16_t address) {
  const auto mapping = slot_->nametableMapping(address);
  if (!mapping.useBoardRam) return slot_->ppuSide().read(address);
  slot_->ppuAddressObserved(address);
  return contracts::hardware::driven(bytes_[offset(address, mapping.page)]);
}

void NametableRam::write(std::uint16_t address, std::uint8_t value) {
  const auto mapping = slot_->nametableMapping(address);
  if (!mapping.useBoardRam) {
    slot_->ppuSide().write(address, value);
    return;
  }
  slot_->ppuAddressObserved(address);
  bytes_[offset(address, mapping.page)] = value;
}

BusValue NametableRam::peek(std::uint16_t address) {
  const auto mapping = slot_->nametableMapping(address);
  if (!mapping.useBoardRam) return slot_->ppuSide().peek(address);
  return contracts::hardware::driven(bytes_[offset(address, mapping.page)]);
}

}  // namespace velbra::logic::hardware
