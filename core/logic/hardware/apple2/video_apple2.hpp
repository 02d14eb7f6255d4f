#pragma once
// The Apple II family's video generator: walks the 65 x 262 cycle raster in step with the CPU
// (one event per cycle), fetches display memory through the board, and paints a 560 x 384
// picture column by column, so that mid-line switch changes show where they happen. It also
// tells the board which byte the scanner is fetching (the floating bus).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "contracts/hardware/scheduler.hpp"
#include "contracts/hardware/video.hpp"

namespace velbra::logic::hardware {

struct VideoState {
  std::uint8_t text = 1;
  std::uint8_t mixed = 0;
  std::uint8_t page2 = 0;  // already combined with any switch that overrides it
  std::uint8_t hires = 0;
  std::uint8_t colour = 1;
  std::uint8_t col80 = 0;
  std::uint8_t doubleRes = 0;
  std::uint8_t altCharSet = 0;
  std::uint8_t strictDoubleLores = 0;
};

// What every Apple board offers its video generator.
class Apple2VideoSource {
 public:
  virtual ~Apple2VideoSource() = default;
  virtual void videoState(VideoState& state) const = 0;
  virtual std::uint8_t readMain(std::uint16_t address) const = 0;
  // Boards without auxiliary memory answer 0.
  virtual std::uint8_t readAux(std::uint16_t address) const = 0;
};

class VideoApple2 final : public contracts::hardware::EventListener {
 public:
  static constexpr std::uint32_t kWidth = 560;
  static constexpr std::uint32_t kHeight = 384;
  static constexpr std::int32_t kLines = 262;
  static constexpr std::int32_t kCycles = 65;

  // "hardware.invalidArgument" when the line cannot hold 65 cycles.
  VideoApple2(contracts::hardware::Scheduler& scheduler, Apple2VideoSource& source,
              std::int64_t clocksPerLine, std::int64_t longCycleExtra);
  ~VideoApple2() override;
  VideoApple2(const VideoApple2&) = delete;
  VideoApple2& operator=(const VideoApple2&) = delete;

  void reset(bool hard);
  void stop();
  void onEvent(contracts::hardware::MasterTime time, std::int32_t tag) override;

  // The live picture once a frame has completed since the last hard reset, else empty.
  contracts::hardware::PpuFrame frame() const;
  std::int32_t currentLine() const;
  std::uint64_t completedFrames() const { return frames_; }
  std::int32_t line() const { return line_; }
  std::int32_t cycle() const { return cycle_; }
  std::uint16_t scannerAddress() const;
  static std::array<std::uint32_t, 16> palette();

  // Glyph tables given by the machine: 4096 bytes (512 x 8) or 1024 bytes (128 x 8).
  void setCharacterRom(std::span<const std::uint8_t> rom) { charRom_ = rom; }
  void setDisplayCodeRom(std::span<const std::uint8_t> rom) { displayRom_ = rom; }
  void setTextHblA12(bool on) { textHblA12_ = on; }

 private:
  void clearLine(std::int32_t line);
  void paintColumn(std::int32_t line, std::int32_t column, bool last);
  void paintText40(std::int32_t line, std::int32_t column, std::uint16_t base);
  void paintText80(std::int32_t line, std::int32_t column, std::uint16_t base);
  void paintLores(std::int32_t line, std::int32_t column, std::uint16_t base);
  void paintDoubleLores(std::int32_t line, std::int32_t column, std::uint16_t base);
  void paintDoubleHires(std::int32_t line, std::int32_t column, std::uint16_t base);
  void setHiresDots(std::int32_t column, std::uint8_t byte);
  void renderRuns(std::int32_t line, std::int32_t end, bool last);
  // Seven dots in bits 0-6 and the inverse flag.
  std::uint8_t glyphRow(std::uint8_t ch, std::int32_t row, bool& inverse) const;
  void put(std::int32_t line, std::int32_t x, std::uint32_t pixel) {
    pixels_[static_cast<std::size_t>(2 * line) * kWidth + x] = pixel;
    pixels_[static_cast<std::size_t>(2 * line + 1) * kWidth + x] = pixel;
  }
  std::uint32_t shade(std::uint32_t pixel) const;

  contracts::hardware::Scheduler& scheduler_;
  Apple2VideoSource& source_;
  std::int64_t clocksPerLine_;
  std::int64_t period_;
  std::int64_t longPeriod_;
  contracts::hardware::EventId eventId_ = 0;
  contracts::hardware::MasterTime frameStart_ = 0;
  std::int32_t line_ = 0;
  std::int32_t cycle_ = 0;
  bool colour_ = true;
  std::span<const std::uint8_t> charRom_;
  std::span<const std::uint8_t> displayRom_;
  bool textHblA12_ = true;
  std::uint64_t frames_ = 0;
  std::vector<std::uint32_t> pixels_;
  std::array<std::uint8_t, kWidth> halfDots_{};
  std::int32_t runCursor_ = 0;
  std::uint32_t lastRunColour_ = 0;
  std::int32_t lastRunEnd_ = 0;
  std::uint8_t delayCarry_ = 0;
  VideoState state_;
};

}  // namespace velbra::logic::hardware
