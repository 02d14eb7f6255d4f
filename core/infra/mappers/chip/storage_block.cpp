#include "infra/mappers/chip/storage_block.hpp"

#include <algorithm>
#include <cstring>

#include "shared/core_error.hpp"

namespace velbra::infra::mappers {

namespace {

[[noreturn]] void outOfRange(const char* message) {
  throw shared::CoreError("hardware.storageOutOfRange", message);
}

}  // namespace

void StorageBlock::zero() {
  std::fill(data_.begin(), data_.end(), std::uint8_t{0});
}

std::uint8_t StorageBlock::read(std::uint64_t offset) const {
  if (offset >= data_.size()) outOfRange("访问超出存储区的容量");
  return data_[offset];
}

bool StorageBlock::write(std::uint64_t offset, std::uint8_t value) {
  if (offset >= data_.size()) outOfRange("访问超出存储区的容量");
  if (!isRam()) return false;
  data_[offset] = value;
  return true;
}

void StorageBlock::readRange(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (offset > data_.size() || out.size() > data_.size() - offset) {
    outOfRange("读取范围超出存储区的容量");
  }
  if (!out.empty()) std::memcpy(out.data(), data_.data() + offset, out.size());
}

}  // namespace velbra::infra::mappers
