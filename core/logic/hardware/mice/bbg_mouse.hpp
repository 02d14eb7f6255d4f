#pragma once
// The BBK learning machines' mouse behind the FC input port: a PS/2-style device whose clock
// and data the CPU bit-bangs through $4016 (writes and clocking reads) and $4017 (data reads).
// It answers one command, 0xEB, with 0xFA and a three-byte movement report.

#include <array>
#include <cstdint>

namespace velbra::logic::hardware {

class BbgMouse {
 public:
  // buttons go into report byte 0 as given (bits 0-2).
  void move(std::int32_t dx, std::int32_t dy, std::uint8_t buttons);
  void clock();
  std::uint8_t readBit();
  void writeLines(std::uint8_t value);
  void reset() { *this = BbgMouse{}; }

  // 32 line samples of one byte: each PS/2 frame bit as [1, inverted bit, 0].
  static std::uint32_t encode(std::uint8_t byte);

  bool ready() const { return ready_; }
  std::uint8_t mode() const { return mode_; }

 private:
  void buildReport();

  bool ready_ = false;
  std::uint8_t mode_ = 0;  // 0 idle, 1 receiving a command, 2 sending
  std::int32_t idleClocks_ = 0;
  std::int32_t bitCount_ = 0;
  std::uint32_t bits_ = 0;
  std::int32_t bitIndex_ = 0;
  std::uint32_t word_ = 0;
  std::int32_t bytesLeft_ = 0;
  std::array<std::uint8_t, 3> report_{};
  std::int32_t accumulatedDx_ = 0;
  std::int32_t accumulatedDy_ = 0;
  std::uint8_t buttons_ = 0;
};

}  // namespace velbra::logic::hardware
