#pragma once
// The Apple printer interface card in slot 1: a 26-byte driver so that "PR#1" prints, and
// a text port that draws each character from the card's own 8x8 font as eight ESC * bit-image
// columns, so the page shows the card's font whatever the printer's character set.

#include <array>
#include <cstdint>
#include <vector>

#include "contracts/hardware/printer.hpp"

namespace velbra::logic::hardware {

class PrinterInterfaceCard {
 public:
  static constexpr std::size_t kDriverSize = 26;
  static constexpr std::size_t kMaxColumns = 640;  // 80 characters

  explicit PrinterInterfaceCard(contracts::hardware::ParallelPort& port) : port_(&port) {}

  // $C100-$C119.
  std::uint8_t readDriver(std::size_t offset) const;
  // $C1C0-$C1C7: offset 0 bit 7 = not ack, offset 4 bit 7 = not busyN. No side effects.
  std::uint8_t readStatus(std::size_t offset) const;
  // $C090: straight to the printer.
  void writeData(std::uint8_t byte) { port_->data(byte); }
  // $C091: printable characters become bit-image columns; CR, LF and FF go as themselves.
  void writeText(std::uint8_t byte);
  // Power-on.
  void reset();

  std::size_t pendingColumns() const { return columns_.size(); }

  // The glyph of a printable character (32-126): eight rows top to bottom, bit 0 leftmost.
  static const std::array<std::uint8_t, 8>& glyph(std::uint8_t character);

 private:
  void flush();

  contracts::hardware::ParallelPort* port_;
  std::vector<std::uint8_t> columns_;  // one byte per dot column, bit 7 the top dot
};

}  // namespace velbra::logic::hardware
