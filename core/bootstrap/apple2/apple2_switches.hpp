#pragma once
// The soft switches every Apple board shares: the display switches and annunciators of
// $C050-$C05F, the language card with its write count, the cassette output level, push
// buttons and paddles. Each board owns one and adds its own switches around it.

#include <array>
#include <cstdint>
#include <span>

#include "contracts/hardware/scheduler.hpp"
#include "contracts/hardware/tape.hpp"

namespace velbra::bootstrap {

struct Apple2Switches {
  bool text = true;
  bool mixed = false;
  bool page2 = false;
  bool hires = false;
  std::array<bool, 4> annunciators{};
  bool lcReadRam = false;
  bool lcWriteRam = false;
  bool lcBank2 = true;
  std::uint32_t lcWriteCount = 0;
  bool cassetteLevel = false;
  std::array<bool, 3> buttons{};
  std::array<std::uint8_t, 4> paddles{128, 128, 128, 128};
  contracts::hardware::MasterTime paddleTrigger = -1'000'000'000;

  // $C050-$C05F (low address byte): bit 0 the value, bits 1-3 the switch.
  void display(std::uint8_t offset);
  // A read (not a peek) of $C080-$C08F: two odd reads in a row enable writing.
  void languageCardRead(std::uint8_t offset);
  void languageCardWrite(std::uint8_t offset);
  // $D000-$FFFF -> offset in the 16 KB card (bank 1, bank 2, then $E000-$FFFF).
  std::uint32_t languageCardOffset(std::uint16_t address) const {
    return address >= 0xE000 ? address - 0xC000u : address - 0xD000u + (lcBank2 ? 0x1000u : 0u);
  }
  // Paddle n still timing at `now`: (value + 1) x 11 CPU cycles after the trigger.
  bool paddleTiming(std::uint32_t n, contracts::hardware::MasterTime now,
                    std::int64_t clocksPerCycle) const {
    return now - paddleTrigger <
           (static_cast<std::int64_t>(paddles[n & 3]) + 1) * clocksPerCycle * 11;
  }
  void toggleCassette(contracts::hardware::TapeLine& tape) {
    cassetteLevel = !cassetteLevel;
    tape.writeLevel(cassetteLevel);
  }
  // Game-pad bits: 0-1 buttons, 4 up, 5 down, 6 left, 7 right; paddles 2-3 stay put.
  void setJoystick(std::uint8_t bits);
  // Reset: text on, every other display and language-card switch off, bank 2, cassette low,
  // paddles untriggered. Buttons and paddle positions come from the pad and stay.
  void reset();
};

// The power-on RAM pattern: xorshift32 steps, one byte each, continuing from `state`.
void fillPseudoRandom(std::uint32_t& state, std::span<std::uint8_t> bytes);

}  // namespace velbra::bootstrap
