#pragma once
// What the media panel, the printer popup and the tape timeline read and drive: the floppy drives,
// the tape deck, the parallel printer and the expansion cards of the current machine, as ready
// texts and enable flags. The records are values composed anew for every call; the views never
// see the core's replies. UI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velbra::win32::contracts {

// A silent stretch of the tape, in seconds.
struct TimelineBlank {
  double start = 0;
  double end = 0;
  bool operator==(const TimelineBlank&) const = default;
};

// The expansion facts of the current machine, from its entry in the core's machine list.
struct ExpansionCards {
  std::int32_t expansionSlots = 0;  // 0: the machine takes no cards
  bool z80CardAvailable = false;
  bool z80Card = false;
  bool ramCard128Available = false;  // the 128K RAM card with the Chinese character set
  bool ramCard128 = false;
  std::string note;  // the expansion row's title; filled only when a view is composed
  bool secondFloppy = true;
  bool operator==(const ExpansionCards&) const = default;
};

struct FloppyDriveView {
  std::int32_t drive = 0;
  std::string name;       // "软驱 A"
  std::string fileText;   // what is in the drive
  std::string stateText;  // what the drive is doing
  bool writeProtected = false;
  bool canWriteProtect = false;
  bool canLoad = false;
  bool canEject = false;
};

struct TapeView {
  std::string title;
  std::string detail;  // the time
  std::string stateText;
  bool canEject = false;
  bool canPlay = false;
  bool canRecord = false;
  bool canStop = false;
  bool timelineAvailable = false;
  std::string note;  // with physical devices attached: why the buttons do what they do
};

struct PrinterView {
  std::string model;  // "none", "pins9" or "pins24", as stored
  bool widePaper = false;
  bool pins24 = false;
  std::string stateText;
  std::string outputText;
  std::string lastPageText;
  bool canFlush = false;
};

struct MediaView {
  std::vector<FloppyDriveView> drives;  // one row per drive number from 0 up
  TapeView tape;
  PrinterView printer;
  ExpansionCards expansion;  // with note filled
};

struct TapeTimelineView {
  bool available = false;  // false: every other field is zero or empty
  double duration = 0;
  double position = 0;
  std::string text;    // progress or failure; empty when ready
  bool ready = false;  // peaks, step and blanks are valid
  std::uint64_t serial = 0;
  std::vector<std::uint8_t> peaks;  // loudness per step, 0 to 100
  double step = 0;                  // seconds per peak
  std::vector<TimelineBlank> blanks;
};

class MediaModel {
 public:
  virtual ~MediaModel() = default;

  virtual MediaView view() = 0;
  virtual void openFloppy(int drive) = 0;
  virtual void ejectFloppy(int drive) = 0;
  virtual void setWriteProtect(int drive, bool writeProtected) = 0;
  virtual void ejectTape() = 0;
  virtual void playTape() = 0;
  virtual void recordTape() = 0;
  virtual void stopTape() = 0;
  virtual void seekTape(double seconds) = 0;
  virtual void setZ80Card(bool installed) = 0;
  virtual void setRam128Card(bool installed) = 0;
  virtual TapeTimelineView timeline() = 0;
  virtual void setPrinterModel(const std::string& model) = 0;
  virtual void setPrinterPaper(bool wide) = 0;
  virtual void flushPrinter() = 0;
  virtual void openPrinterDirectory() = 0;
  // Re-reads everything from the core; the media panel calls it from its own timer.
  virtual void poll() = 0;
  // The listener runs after every change of what view() or timeline() would return.
  virtual std::function<void()> subscribe(std::function<void()> listener) = 0;
};

}  // namespace velbra::win32::contracts
