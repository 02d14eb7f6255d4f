#pragma once
// A PS/2 mouse on two wires, bit by bit in CPU-cycle time. The host pulls the line low through
// $4016 (bits 0 and 2 both clear) to request a send, clocks its command byte in 160-cycle bit
// cells, and reads the answer as 1960-cycle byte cells through $4017. The state advances lazily
// to the time of each access. Motion is fed in over 29,000 cycles, the way a real mouse reports
// a sweep across several packets.

#include <array>
#include <cstdint>

namespace velbra::logic::hardware {

class Ps2Mouse {
 public:
  static constexpr std::int64_t kBitCell = 160;
  static constexpr std::int64_t kByteCell = 1960;
  static constexpr std::int64_t kMoveSpread = 29000;

  explicit Ps2Mouse(bool xFirst = false) : xFirst_(xFirst) {}

  // buttons: host bits (1 left, 2 right, 4 middle); t in CPU cycles.
  void move(std::int32_t dx, std::int32_t dy, std::uint8_t buttons, std::int64_t t);
  void writeLines(std::uint8_t value, std::int64_t t);
  bool readLines(std::int64_t t);
  void reset();

  std::uint8_t state() const { return state_; }
  std::int32_t sendLength() const { return sendLength_; }
  const std::array<std::uint8_t, 4>& sendBytes() const { return sendBytes_; }
  std::int64_t sendStart() const { return sendStart_; }
  std::int64_t receiveStart() const { return receiveStart_; }

 private:
  static bool releases(std::uint8_t lines) { return (lines & 0x05) != 0; }
  void advance(std::int64_t t);
  void interpolate(std::int64_t t);
  void handleCommand(std::uint8_t command, std::int64_t time);
  void send(std::initializer_list<std::uint8_t> bytes, std::int64_t commandTime);

  bool xFirst_;
  std::uint8_t state_ = 0;  // 0 idle, 1 receiving a host byte, 2 sending
  std::uint8_t hostLines_ = 5;
  bool requestPending_ = false;
  std::int64_t requestTime_ = 0;
  std::int64_t receiveStart_ = 0;
  std::int32_t receiveBit_ = 1;
  std::uint32_t receivedBits_ = 0;
  std::int64_t sendStart_ = 0;
  std::int32_t sendLength_ = 0;
  std::array<std::uint8_t, 4> sendBytes_{};
  std::int32_t accX_ = 0, accY_ = 0;
  std::int32_t totalX_ = 0, totalY_ = 0;
  std::int32_t appliedX_ = 0, appliedY_ = 0;
  std::int64_t lastMove_ = 0;
  std::int32_t lastDx_ = 0, lastDy_ = 0;
  std::uint8_t buttons_ = 0;
};

}  // namespace velbra::logic::hardware
