#pragma once
// Three small mouse engines read a bit or a register at a time:
//   Subor24Mouse  shifts out a 24-bit report latched by a $4016 strobe;
//   YuxingMouse   clocks out a 27-bit serial frame (three 9-bit characters) on $4016 edges;
//   MouseBung     builds the three-byte serial-mouse packet a cartridge register reads.
// Every engine's move takes host button bits (1 left, 2 right, 4 middle).

#include <array>
#include <cstdint>

namespace velbra::logic::hardware {

class Subor24Mouse {
 public:
  explicit Subor24Mouse(bool invert = false) : invert_(invert) {}

  void move(std::int32_t dx, std::int32_t dy, std::uint8_t buttons);
  void writeLines(std::uint8_t value);
  std::uint8_t readBit();
  void reset();

  bool shifting() const { return bitsSent_ < 24; }
  std::uint32_t report() const { return report_; }

 private:
  bool invert_;
  std::uint32_t report_ = 0;
  std::uint32_t bitsSent_ = 24;
  std::int32_t dx_ = 0;
  std::int32_t dy_ = 0;
  std::uint8_t buttons_ = 0;
};

class YuxingMouse {
 public:
  static constexpr int kFrameBits = 27;

  void move(std::int32_t dx, std::int32_t dy, std::uint8_t buttons);
  void latchReport();
  void writeLines(std::uint8_t value);
  bool readLine() const;
  void reset() { *this = YuxingMouse{}; }

  std::int32_t reportX() const { return reportX_; }
  std::int32_t reportY() const { return reportY_; }
  std::uint32_t position() const { return position_; }
  std::uint32_t frameLength() const { return frameLength_; }

 private:
  void buildFrame();

  std::array<std::uint8_t, kFrameBits> frameBits_{};
  std::uint32_t frameLength_ = 0;
  std::uint32_t position_ = 0;
  bool lastClock_ = false;
  std::int32_t accX_ = 0, accY_ = 0;
  std::int32_t reportX_ = 0, reportY_ = 0;
  std::uint8_t reportButtons_ = 0;
  std::uint8_t buttons_ = 0;
};

class MouseBung {
 public:
  struct Report {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::uint8_t buttons = 0;  // 1 left, 2 right, 4 middle
  };

  void move(std::int32_t dx, std::int32_t dy, std::uint8_t buttons);
  bool hasChange(std::uint8_t lastButtons) const;
  // Clamped to a byte each way; the rest stays for the next report.
  Report takeReport();
  static std::array<std::uint8_t, 3> encodePacket(const Report& report);
  void reset() { *this = MouseBung{}; }

 private:
  std::int32_t dx_ = 0;
  std::int32_t dy_ = 0;
  std::uint8_t buttons_ = 0;
};

}  // namespace velbra::logic::hardware
