#pragma once
// The memories a block-copy engine reads from and the two buses it writes to, as the machine
// that owns them offers them.

#include <cstdint>

namespace velbra::contracts::hardware {

class DmaMemory {
 public:
  virtual ~DmaMemory() = default;
  // secondMemory selects the machine's second memory; an address past its end reads 0.
  virtual std::uint8_t read(bool secondMemory, std::uint32_t address) = 0;
  virtual void writeVideo(std::uint16_t address, std::uint8_t value) = 0;
  // Addresses $8000 and above are ignored.
  virtual void writeCpu(std::uint16_t address, std::uint8_t value) = 0;
};

}  // namespace velbra::contracts::hardware
