#pragma once
// An XT-style keyboard on the input port: once per frame it picks one held key (the lowest
// scan code) or the break of the last one, and the program reads that code as two nibbles.

#include <array>
#include <cstdint>
#include <string_view>

namespace velbra::logic::hardware {

class XtKeyboard {
 public:
  // Keys with multi-byte sequences on a real keyboard are refused.
  bool setKey(std::string_view name, bool down);
  // At most once per video frame, before a port access.
  void refresh();
  void control(std::uint8_t value);  // $4016 write
  std::uint8_t readStatus() const;   // $4016 read
  std::uint8_t readData() const;     // $4017 read
  void reset() { code_ = 0; }
  void releaseAll() { down_.fill(false); }

  std::uint8_t code() const { return code_; }
  bool valid() const { return valid_; }

 private:
  std::array<bool, 256> down_{};
  std::uint8_t code_ = 0;
  bool valid_ = false;
  bool held_ = false;
  bool justReleased_ = false;
  bool highPhase_ = false;
  bool lowPhase_ = false;
  bool statusA_ = false;
  bool statusB_ = false;
};

}  // namespace velbra::logic::hardware
