#pragma once
// One memory chip of a plug-in cartridge: its ROM or RAM bytes, owned. Its size is fixed once
// built, so the windows may keep a pointer to its bytes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "contracts/hardware/storage_region.hpp"

namespace velbra::infra::mappers {

class StorageBlock final : public contracts::hardware::StorageRegion {
 public:
  static constexpr std::uint8_t kRom = 0;
  static constexpr std::uint8_t kRam = 1;

  StorageBlock(std::string id, std::uint8_t kind, bool battery, std::vector<std::uint8_t> data)
      : id_(std::move(id)), kind_(kind), battery_(battery), data_(std::move(data)) {}

  const std::string& id() const { return id_; }
  std::uint8_t kind() const { return kind_; }
  bool isRam() const { return kind_ == kRam; }
  bool battery() const { return battery_; }
  std::uint8_t* bytes() { return data_.data(); }
  std::span<const std::uint8_t> view() const { return data_; }
  void zero();

  // StorageRegion: "hardware.storageOutOfRange" for offsets at or past the end.
  bool isWritable() const override { return isRam(); }
  std::uint64_t size() const override { return data_.size(); }
  std::uint8_t read(std::uint64_t offset) const override;
  bool write(std::uint64_t offset, std::uint8_t value) override;
  void readRange(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::string id_;
  std::uint8_t kind_;
  bool battery_;
  std::vector<std::uint8_t> data_;
};

}  // namespace velbra::infra::mappers
