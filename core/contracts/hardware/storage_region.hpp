#pragma once
// A block of bytes: board RAM, cartridge ROM and RAM.

#include <cstdint>
#include <span>

namespace velbra::contracts::hardware {

class StorageRegion {
 public:
  virtual ~StorageRegion() = default;
  virtual bool isWritable() const = 0;
  virtual std::uint64_t size() const = 0;
  virtual std::uint8_t read(std::uint64_t offset) const = 0;
  // False (and nothing changed) for read-only storage.
  virtual bool write(std::uint64_t offset, std::uint8_t value) = 0;
  // Copies out.size() bytes from offset.
  virtual void readRange(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

}  // namespace velbra::contracts::hardware
