#pragma once
// What the media controller keeps of the core's media replies, the lenient readers that fill it,
// and the pure functions that compose the media view records and every text the user sees in
// them. Readers never fail: a mistyped key reads as empty, zero or false, a malformed reply as an
// empty list or an absent record.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velbra/shell/contracts/media_model.hpp"

namespace velbra::win32::logic {

// One drive of "media.floppyStatus".
struct FloppyDriveState {
  std::int32_t drive = 0;
  bool inserted = false;
  std::string fileName;  // without its folder
  bool writeProtected = false;
  bool modified = false;  // changes not yet written back to the file
  std::int32_t cylinder = 0;
  bool motor = false;
  bool operator==(const FloppyDriveState&) const = default;
};

enum class PrinterActivity : std::int32_t {
  idle = 0,
  printing = 1,
  waiting = 2,
  done = 3,
  notConnected = 4
};

// "media.printerStatus".
struct PrinterState {
  PrinterActivity activity = PrinterActivity::idle;
  bool hasContent = false;
  std::int64_t pages = 0;
  std::string lastFile;
  bool operator==(const PrinterState&) const = default;
};

enum class TapeMode : std::int32_t { stopped = 0, playing = 1, recording = 2 };

// The "status" object of "media.tapeStatus".
struct TapeDeckState {
  bool connected = false;  // plugged into a powered machine
  bool loaded = false;
  std::string fileName;
  TapeMode mode = TapeMode::stopped;
  double position = 0;  // seconds; while recording, the time recorded
  double duration = 0;  // 0 while not known
  std::int64_t serial = 0;
  bool physicalAttached = false;
  std::optional<std::string> inputName;
  std::optional<std::string> outputName;
  bool inputConnected = false;
  bool outputConnected = false;
  bool physicalRecording = false;
  double recordedSeconds = 0;
  bool operator==(const TapeDeckState&) const = default;

  // A timeline can be shown: a virtual tape is loaded and not recording.
  static bool timelineAvailable(const std::optional<TapeDeckState>& tape);
};

enum class TimelineAnalysis : std::int32_t { none = 0, analyzing = 1, ready = 2, failed = 3 };

// "media.tapeTimeline".
struct TapeTimelineState {
  std::int64_t serial = 0;
  TimelineAnalysis analysis = TimelineAnalysis::none;
  double progress = 0;
  double duration = 0;
  double step = 0;
  std::vector<std::uint8_t> peaks;
  std::vector<contracts::TimelineBlank> blanks;
  bool operator==(const TapeTimelineState&) const = default;
};

// Reply readers.
std::vector<FloppyDriveState> readFloppyDrives(const nlohmann::json& result);
std::optional<PrinterState> readPrinterState(const nlohmann::json& result);
// Takes the "status" value of the result.
std::optional<TapeDeckState> readTapeDeckState(const nlohmann::json& status);
std::optional<TapeTimelineState> readTapeTimeline(const nlohmann::json& result);
// The entry of `machineId` in a "machines.list" result; the last match counts.
contracts::ExpansionCards readExpansionCards(const nlohmann::json& result,
                                             const std::string& machineId);

// Composers.
contracts::MediaView composeMediaView(const std::vector<FloppyDriveState>& drives,
                                      const std::optional<TapeDeckState>& tape,
                                      const contracts::PrinterView& printer,
                                      const contracts::ExpansionCards& expansion);
contracts::PrinterView composePrinterView(const std::string& model, const std::string& paper,
                                          const std::optional<PrinterState>& printer);
contracts::TapeTimelineView composeTimelineView(const std::optional<TapeDeckState>& tape,
                                                const std::optional<TapeTimelineState>& timeline);

// True while the loaded virtual tape has no finished analysis of its own serial.
bool needsTimelineRefresh(const std::optional<TapeDeckState>& tape,
                          const std::optional<TapeTimelineState>& timeline);

// Texts.
std::string formatTapeTime(double seconds);
std::string driveLetter(std::int32_t drive);
std::string floppyFileText(const FloppyDriveState* state);
std::string floppyDriveStateText(const FloppyDriveState* state);
std::string printerActivityText(std::optional<PrinterActivity> activity);
std::string printerStatusItemText(const std::string& model,
                                  std::optional<PrinterActivity> activity);
std::string tapeTitleText(const std::optional<TapeDeckState>& tape);
std::string tapeDetailText(const std::optional<TapeDeckState>& tape);

}  // namespace velbra::win32::logic
