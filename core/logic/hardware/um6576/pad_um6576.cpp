#include "logic/hardware/um6576/pad_um6576.hpp"

#include "shared/core_error.hpp"

namespace velbra::logic::hardware {

namespace ch = contracts::hardware;

ch::BusValue PadUm6576::read(std::uint16_t address) {
  if (address == 0x4016) {
    return {static_cast<std::uint8_t>(sockets_[0].readBit() | 0x04), 0x05};
  }
  if (address == 0x4017) {
    const std::uint8_t value = static_cast<std::uint8_t>(
        sockets_[1].readBit() | (port_.error() ? 0x04 : 0) | (port_.busyN() ? 0x08 : 0));
    return {value, 0x0D};
  }
  return ch::kUndriven;
}

void PadUm6576::write(std::uint16_t address, std::uint8_t value) {
  if (address != 0x4016) return;
  for (PadSocketUm6576& socket : sockets_) socket.setStrobe(value & 0x01);
  port_.selectN(value & 0x01);
  port_.lineFeedN(value & 0x02);
  port_.reset(value & 0x04);
}

void PadUm6576::reset(bool) {
  for (PadSocketUm6576& socket : sockets_) socket.setStrobe(false);
}

PadSocketUm6576& PadUm6576::socket(std::uint32_t index) {
  if (index > 1) throw shared::CoreError("hardware.portNotFound", "手柄口只有 2 个");
  return sockets_[index];
}

}  // namespace velbra::logic::hardware
