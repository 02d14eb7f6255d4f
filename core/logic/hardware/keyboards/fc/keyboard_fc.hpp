#pragma once
// The Family BASIC keyboard: nine rows of two four-key columns, scanned through $4016 writes
// (bit 0 resets to row 0, bit 1 picks the column, bit 2 enables) and read on $4017 bits 1-4.

#include <array>
#include <cstdint>
#include <string_view>

namespace velbra::logic::hardware {

class KeyboardFc {
 public:
  static constexpr std::size_t kRows = 9;

  // The scan state as it is saved: column 0 keys in bits 0-3, column 1 keys in bits 4-7.
  struct State {
    std::array<std::uint8_t, kRows> rows{};
    std::uint32_t row = 0;
    bool column = false;
    bool enabled = false;
    bool operator==(const State&) const = default;
  };

  bool setKey(std::string_view name, bool down);
  void write(std::uint8_t value);
  std::uint8_t readLines() const;
  void reset();
  void releaseAll() { state_.rows.fill(0); }

  const State& state() const { return state_; }
  void restore(const State& state) { state_ = state; }
  // Scans begun: writes that reset the row counter.
  std::uint64_t scans() const { return scans_; }

 private:
  State state_;
  std::uint64_t scans_ = 0;  // not saved: only the key queue reads it, and a load empties that
};

}  // namespace velbra::logic::hardware
