#pragma once
// The parallel printer port of a machine, the printer's face for the media service, and the
// host side that stores printed pages. Simulation thread only.

#include <cstdint>
#include <vector>

namespace velbra::contracts::hardware {

// One printed sheet: `height` rows of `width` / 8 bytes, most significant bit leftmost,
// 1 = ink. Positions are 1/720 inch.
struct PrinterPage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> bits;
  // Replaces the picture stored last (a later snapshot of the same sheet).
  bool updated = false;
};

// Implemented by the printer service. Both settings are read at every use, so a change in
// the user's choice takes effect at once.
class PrinterOutput {
 public:
  virtual ~PrinterOutput() = default;
  virtual void printPage(const PrinterPage& page) = 0;
  // 0 none, 1 9-pin, 2 24-pin.
  virtual std::uint8_t model() const = 0;
  // 1 for wide paper, anything else narrow.
  virtual std::uint8_t paper() const = 0;
};

// The machine side of a Centronics-style port. Inputs take line levels (true = high);
// the status reads answer line levels.
class ParallelPort {
 public:
  virtual ~ParallelPort() = default;
  virtual void data(std::uint8_t byte) = 0;
  virtual void strobeN(bool level) = 0;
  virtual void selectN(bool level) = 0;
  virtual void lineFeedN(bool level) = 0;
  virtual void reset(bool level) = 0;
  virtual bool ack() const = 0;
  virtual bool paperOut() const = 0;
  virtual bool select() const = 0;
  virtual bool error() const = 0;
  virtual bool busyN() const = 0;
  // Power-on reset.
  virtual void initialize() = 0;
  virtual bool isAttached() const = 0;
};

// The port with nothing plugged in.
class NullParallelPort final : public ParallelPort {
 public:
  void data(std::uint8_t) override {}
  void strobeN(bool) override {}
  void selectN(bool) override {}
  void lineFeedN(bool) override {}
  void reset(bool) override {}
  bool ack() const override { return true; }
  bool paperOut() const override { return true; }
  bool select() const override { return true; }
  bool error() const override { return false; }
  bool busyN() const override { return false; }
  void initialize() override {}
  bool isAttached() const override { return false; }
};

// What the media service sees of a printer.
class PrinterControl {
 public:
  virtual ~PrinterControl() = default;
  // A page is started and has dots.
  virtual bool hasContent() const = 0;
  // The started page has dots, was published as a snapshot and nothing was drawn since.
  virtual bool isWaiting() const = 0;
  // Pages handed out so far, each counted once at its first publication.
  virtual std::uint64_t pagesPrinted() const = 0;
  // Form feed from the user.
  virtual void flush() = 0;
};

}  // namespace velbra::contracts::hardware
