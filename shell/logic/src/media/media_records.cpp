#include "velbra/shell/logic/media/media_records.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "velbra/shell/logic/reply_readers.hpp"

namespace velbra::win32::logic {

namespace {

using contracts::ExpansionCards;
using nlohmann::json;

const json* member(const json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// Drive letters A to Z.
constexpr std::int64_t kLastDrive = 25;

bool isInteger(const json& value) {
  return value.is_number_integer() || value.is_number_unsigned();
}

// Truncated toward zero and held inside the type, so a wild number cannot overflow.
template <typename Int>
Int truncated(double value) {
  if (!std::isfinite(value)) return 0;
  const double low = static_cast<double>(std::numeric_limits<Int>::min());
  const double high = static_cast<double>(std::numeric_limits<Int>::max());
  if (value <= low) return std::numeric_limits<Int>::min();
  if (value >= high) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

std::int64_t integerOf(const json& value, const char* key) {
  return truncated<std::int64_t>(numberField(value, key));
}

std::uint8_t peakOf(const json& value) {
  if (!value.is_number()) return 0;
  if (value.is_number_unsigned())
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), 100));
  const double raw = value.get<double>();
  if (!(raw > 0)) return 0;
  return static_cast<std::uint8_t>(std::min(std::trunc(raw), 100.0));
}

const char* const kPhysicalNote =
    "磁带机已接入物理设备：载入、取出、播放和定位不可用，播放由真录音机控制；机器开机且声音输入已连"
    "接时，"
    "点录音可以把声音输入保存成 WAV；在“设置→设备接入”里改回虚拟磁带机后才能用磁带功能";

std::string twoDigits(std::int64_t value) {
  return (value < 10 ? "0" : "") + std::to_string(value);
}

// "输入 Line In" / "（未连接）" / "不接" for one physical device.
std::string deviceText(const std::optional<std::string>& name, bool connected) {
  if (!name) return "不接";
  return connected ? *name : *name + "（未连接）";
}

const FloppyDriveState* driveNumbered(const std::vector<FloppyDriveState>& drives,
                                      std::int32_t number) {
  for (const auto& drive : drives)
    if (drive.drive == number) return &drive;
  return nullptr;
}

contracts::TapeView composeTapeView(const std::optional<TapeDeckState>& tape) {
  contracts::TapeView view;
  view.title = tapeTitleText(tape);
  view.detail = tapeDetailText(tape);
  view.timelineAvailable = TapeDeckState::timelineAvailable(tape);
  if (!tape) {
    view.stateText = "无磁带";
    return view;
  }
  const bool stopped = tape->mode == TapeMode::stopped;
  if (tape->physicalAttached) {
    view.stateText = tape->physicalRecording ? "录音中" : "物理设备";
    view.canRecord = tape->loaded && !tape->physicalRecording;
    view.canStop = tape->physicalRecording;
    view.note = kPhysicalNote;
    return view;
  }
  view.canStop = !stopped;
  view.canRecord = tape->connected && stopped;
  if (!tape->loaded) {
    view.stateText = "无磁带";
    view.canPlay = true;  // playing without a tape first asks for a sound file
    return view;
  }
  switch (tape->mode) {
    case TapeMode::playing:
      view.stateText = "播放中";
      break;
    case TapeMode::recording:
      view.stateText = "录音中";
      break;
    case TapeMode::stopped:
      view.stateText = "已停止";
      break;
  }
  view.canEject = true;
  view.canPlay = tape->connected && stopped;
  return view;
}

}  // namespace

bool TapeDeckState::timelineAvailable(const std::optional<TapeDeckState>& tape) {
  return tape && tape->loaded && tape->mode != TapeMode::recording && !tape->physicalAttached;
}

std::vector<FloppyDriveState> readFloppyDrives(const json& result) {
  std::vector<FloppyDriveState> drives;
  const json* list = member(result, "drives");
  if (!list || !list->is_array()) return drives;
  for (const auto& element : *list) {
    const json* number = member(element, "drive");
    if (!number || !isInteger(*number)) continue;
    const auto raw = integerField(element, "drive");
    // Rows run from drive 0 to the highest number: a wild number would make millions of rows.
    if (!raw || *raw < 0 || *raw > kLastDrive) continue;
    FloppyDriveState drive;
    drive.drive = static_cast<std::int32_t>(*raw);
    drive.inserted = boolField(element, "inserted");
    drive.fileName = stringField(element, "fileName");
    drive.writeProtected = boolField(element, "writeProtected");
    drive.modified = boolField(element, "modified");
    drive.cylinder = truncated<std::int32_t>(numberField(element, "cylinder"));
    drive.motor = boolField(element, "motor");
    drives.push_back(std::move(drive));
  }
  std::sort(drives.begin(), drives.end(),
            [](const FloppyDriveState& a, const FloppyDriveState& b) { return a.drive < b.drive; });
  return drives;
}

std::optional<PrinterState> readPrinterState(const json& result) {
  const json* status = member(result, "status");
  if (!status || !status->is_object()) return std::nullopt;
  const std::string state = stringField(*status, "state");
  PrinterState printer;
  if (stringField(*status, "model") == "none") {
    printer.activity = PrinterActivity::notConnected;
  } else if (state == "printing") {
    printer.activity = PrinterActivity::printing;
  } else if (state == "waiting") {
    printer.activity = PrinterActivity::waiting;
  } else if (state == "done") {
    printer.activity = PrinterActivity::done;
  }
  printer.hasContent = boolField(*status, "hasContent");
  printer.pages = integerOf(*status, "pages");
  printer.lastFile = stringField(*status, "lastFile");
  return printer;
}

std::optional<TapeDeckState> readTapeDeckState(const json& status) {
  if (!member(status, "mode")) return std::nullopt;
  TapeDeckState tape;
  tape.connected = boolField(status, "connected");
  tape.loaded = boolField(status, "loaded");
  tape.fileName = stringField(status, "fileName");
  const std::string mode = stringField(status, "mode");
  tape.mode = mode == "playing"     ? TapeMode::playing
              : mode == "recording" ? TapeMode::recording
                                    : TapeMode::stopped;
  tape.position = numberField(status, "position");
  tape.duration = numberField(status, "duration");
  tape.serial = integerOf(status, "serial");
  const json* physical = member(status, "physical");
  if (physical && physical->is_object()) {
    tape.physicalAttached = boolField(*physical, "attached");
    if (const json* input = member(*physical, "inputName"); input && input->is_string())
      tape.inputName = input->get<std::string>();
    if (const json* output = member(*physical, "outputName"); output && output->is_string())
      tape.outputName = output->get<std::string>();
    tape.inputConnected = boolField(*physical, "inputConnected");
    tape.outputConnected = boolField(*physical, "outputConnected");
    tape.physicalRecording = boolField(*physical, "recording");
    tape.recordedSeconds = numberField(*physical, "recordedSeconds");
  }
  return tape;
}

std::optional<TapeTimelineState> readTapeTimeline(const json& result) {
  const json* timeline = member(result, "timeline");
  if (!timeline || !timeline->is_object() || !member(*timeline, "state")) return std::nullopt;
  TapeTimelineState state;
  state.serial = integerOf(*timeline, "serial");
  const std::string analysis = stringField(*timeline, "state");
  state.analysis = analysis == "analyzing" ? TimelineAnalysis::analyzing
                   : analysis == "ready"   ? TimelineAnalysis::ready
                   : analysis == "failed"  ? TimelineAnalysis::failed
                                           : TimelineAnalysis::none;
  state.progress = numberField(*timeline, "progress");
  state.duration = numberField(*timeline, "duration");
  state.step = numberField(*timeline, "step");
  if (const json* peaks = member(*timeline, "peaks"); peaks && peaks->is_array()) {
    state.peaks.reserve(peaks->size());
    for (const auto& peak : *peaks) state.peaks.push_back(peakOf(peak));
  }
  if (const json* blanks = member(*timeline, "blanks"); blanks && blanks->is_array()) {
    for (const auto& blank : *blanks)
      if (blank.is_object())
        state.blanks.push_back({numberField(blank, "start"), numberField(blank, "end")});
  }
  return state;
}

ExpansionCards readExpansionCards(const json& result, const std::string& machineId) {
  ExpansionCards cards;
  const json* machines = member(result, "machines");
  if (!machines || !machines->is_array()) return cards;
  for (const auto& machine : *machines) {
    const json* id = member(machine, "id");
    if (!id || !id->is_string() || id->get_ref<const std::string&>() != machineId) continue;
    cards = ExpansionCards{};
    cards.expansionSlots = int32Field(machine, "expansionSlots");
    cards.z80CardAvailable = boolField(machine, "z80CardAvailable");
    cards.z80Card = boolField(machine, "z80Card");
    cards.ramCard128Available = boolField(machine, "ramCard128Available");
    cards.ramCard128 = boolField(machine, "ramCard128");
    cards.secondFloppy = boolField(machine, "secondFloppy");
  }
  return cards;
}

contracts::MediaView composeMediaView(const std::vector<FloppyDriveState>& drives,
                                      const std::optional<TapeDeckState>& tape,
                                      const contracts::PrinterView& printer,
                                      const contracts::ExpansionCards& expansion) {
  contracts::MediaView view;
  const std::int64_t rows =
      drives.empty() ? 2 : std::max<std::int64_t>(2, std::int64_t{drives.back().drive} + 1);
  view.drives.reserve(static_cast<std::size_t>(rows));
  for (std::int32_t i = 0; i < rows; ++i) {
    const FloppyDriveState* state = driveNumbered(drives, i);
    const bool supported = i == 0 || expansion.secondFloppy;
    const bool inserted = state && state->inserted;
    contracts::FloppyDriveView row;
    row.drive = i;
    row.name = "软驱 " + driveLetter(i);
    row.fileText = floppyFileText(state);
    row.stateText = supported ? floppyDriveStateText(state) : "此机型不支持";
    row.writeProtected = state && state->writeProtected;
    row.canWriteProtect = supported && inserted;
    row.canLoad = supported && state;
    row.canEject = inserted;
    view.drives.push_back(std::move(row));
  }
  view.tape = composeTapeView(tape);
  view.printer = printer;
  view.expansion = expansion;
  if (expansion.expansionSlots == 0) {
    view.expansion.note = "不支持";
  } else if (expansion.z80CardAvailable || expansion.ramCard128Available) {
    view.expansion.note.clear();
  } else {
    view.expansion.note = "暂无可用扩展卡";
  }
  return view;
}

contracts::PrinterView composePrinterView(const std::string& model, const std::string& paper,
                                          const std::optional<PrinterState>& printer) {
  contracts::PrinterView view;
  view.model = model;
  view.widePaper = paper == "wide";
  view.pins24 = model == "pins24";
  std::optional<PrinterActivity> activity;
  if (model == "none") {
    activity = PrinterActivity::notConnected;
  } else if (printer) {
    activity = printer->activity;
  }
  view.stateText = printerActivityText(activity);
  view.outputText = printer && printer->pages > 0
                        ? "已输出 " + std::to_string(printer->pages) + " 页"
                        : "还没有输出";
  view.lastPageText =
      "最近一页：" + (printer && !printer->lastFile.empty() ? printer->lastFile : std::string("—"));
  view.canFlush = model != "none" && printer && printer->hasContent;
  return view;
}

contracts::TapeTimelineView composeTimelineView(const std::optional<TapeDeckState>& tape,
                                                const std::optional<TapeTimelineState>& timeline) {
  contracts::TapeTimelineView view;
  if (!TapeDeckState::timelineAvailable(tape)) return view;
  view.available = true;
  const bool matches = timeline && timeline->serial == tape->serial;
  view.position = tape->position;
  view.serial = static_cast<std::uint64_t>(tape->serial);
  if (tape->duration > 0) {
    view.duration = tape->duration;
  } else if (matches && timeline->analysis == TimelineAnalysis::ready) {
    view.duration = timeline->duration;
  }
  if (matches && timeline->analysis == TimelineAnalysis::ready) {
    view.ready = true;
    view.step = timeline->step;
    view.peaks = timeline->peaks;
    view.blanks = timeline->blanks;
  } else if (matches && timeline->analysis == TimelineAnalysis::failed) {
    view.text = "无法分析这盘磁带的声音";
  } else {
    double progress = 0;
    if (matches && timeline->analysis == TimelineAnalysis::analyzing &&
        std::isfinite(timeline->progress))
      progress = std::clamp(timeline->progress, 0.0, 1.0);
    view.text = "分析中 " + std::to_string(static_cast<int>(std::floor(progress * 100))) + "%";
  }
  return view;
}

bool needsTimelineRefresh(const std::optional<TapeDeckState>& tape,
                          const std::optional<TapeTimelineState>& timeline) {
  if (!tape || !tape->loaded || tape->physicalAttached) return false;
  return !(timeline && timeline->serial == tape->serial &&
           timeline->analysis != TimelineAnalysis::analyzing);
}

std::string formatTapeTime(double seconds) {
  const double clamped = std::isnan(seconds) ? 0 : std::max(seconds, 0.0);
  const std::int64_t s = truncated<std::int64_t>(std::floor(clamped));
  const std::int64_t hours = s / 3600;
  const std::int64_t minutes = (s % 3600) / 60;
  const std::int64_t rest = s % 60;
  if (hours == 0) return std::to_string(minutes) + ":" + twoDigits(rest);
  return std::to_string(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(rest);
}

std::string driveLetter(std::int32_t drive) {
  return std::string(1, static_cast<char>('A' + drive));
}

std::string floppyFileText(const FloppyDriveState* state) {
  if (!state || !state->inserted) return "空";
  return state->modified ? state->fileName + "（有未保存的修改）" : state->fileName;
}

std::string floppyDriveStateText(const FloppyDriveState* state) {
  if (!state || !state->inserted) return "无盘片";
  return state->motor ? "读写中（磁道 " + std::to_string(state->cylinder) + "）" : "空闲";
}

std::string printerActivityText(std::optional<PrinterActivity> activity) {
  if (!activity) return "空闲";
  switch (*activity) {
    case PrinterActivity::printing:
      return "打印中";
    case PrinterActivity::waiting:
      return "停在撕纸位置";
    case PrinterActivity::done:
      return "打印完成";
    case PrinterActivity::notConnected:
      return "未接";
    case PrinterActivity::idle:
      break;
  }
  return "空闲";
}

std::string printerStatusItemText(const std::string& model,
                                  std::optional<PrinterActivity> activity) {
  if (activity == PrinterActivity::notConnected || model == "none") return "打印机：未接";
  return std::string("打印机：") + (model == "pins9" ? "9 针" : "24 针") + "（" +
         printerActivityText(activity) + "）";
}

std::string tapeTitleText(const std::optional<TapeDeckState>& tape) {
  if (!tape) return "空";
  if (tape->physicalAttached) {
    return "已接入物理设备：输入 " + deviceText(tape->inputName, tape->inputConnected) + "，输出 " +
           deviceText(tape->outputName, tape->outputConnected);
  }
  return tape->loaded ? tape->fileName : "空";
}

std::string tapeDetailText(const std::optional<TapeDeckState>& tape) {
  if (!tape) return "—";
  if (tape->physicalAttached)
    return tape->physicalRecording ? formatTapeTime(tape->recordedSeconds) : "—";
  if (!tape->loaded) return "—";
  if (tape->duration > 0)
    return formatTapeTime(tape->position) + " / " + formatTapeTime(tape->duration);
  return formatTapeTime(tape->position);
}

}  // namespace velbra::win32::logic
