// Trace and call-log recordings, and the code/data log. The machine's debugger kit produces
// the lines and marks; the inspector names the files and writes them on the caller's thread.

#include <algorithm>
#include <string>

#include "contracts/hardware/storage_region.hpp"
#include "logic/inspector/error_translation.hpp"
#include "logic/inspector/local_inspector_service.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::inspector {

namespace hw = contracts::hardware;
using contracts::inspector::CdlReport;
using contracts::inspector::RecordingReport;
using contracts::runtime::DebugContext;
using shared::CoreError;

namespace {

constexpr std::string_view kPrgRegion = "prg";
constexpr const char* kDefaultCdlFile = "prg.cdl";

CoreError noCdl() {
  return CoreError("inspector.noCdl", "还没有记录过代码与数据标记");
}

std::string defaultRecordingFile(hw::RecorderKind kind, std::uint32_t id) {
  const char* prefix = kind == hw::RecorderKind::callLog ? "calllog-" : "trace-";
  return prefix + std::to_string(id) + ".txt";
}

CdlReport countMarks(const std::vector<std::uint8_t>& marks) {
  CdlReport report;
  report.size = marks.size();
  for (const std::uint8_t mark : marks) {
    if (mark & 0x01) ++report.codeBytes;
    if (mark & 0x02) ++report.dataBytes;
  }
  return report;
}

}  // namespace

std::uint32_t LocalInspectorService::startRecording(const hw::RecorderSpec& spec,
                                                    const std::string& file) {
  if (!file.empty()) withTranslation([&] { files_->checkFileName(file); });
  std::uint32_t id = 0;
  inspect([&](DebugContext& context) { id = context.debugger.startRecording(spec); });
  std::lock_guard lock(recordingsMutex_);
  recordings_[id] = {file.empty() ? defaultRecordingFile(spec.kind, id) : file,
                     spec.kind == hw::RecorderKind::callLog, std::nullopt, false,
                     ++recordingSerial_};
  return id;
}

RecordingReport LocalInspectorService::stopRecording(std::uint32_t id, bool callLog) {
  std::string file;
  std::optional<hw::RecordingContent> content;
  std::uint64_t serial = 0;
  {
    std::lock_guard lock(recordingsMutex_);
    const auto found = recordings_.find(id);
    // A stop already under way on another thread counts as gone for this one.
    if (found == recordings_.end() || found->second.callLog != callLog || found->second.stopping) {
      throw CoreError("inspector.noRecording",
                      "没有编号为 " + std::to_string(id) + " 的" + (callLog ? "调用记录" : "跟踪"));
    }
    found->second.stopping = true;
    file = found->second.file;
    content = found->second.held;
    serial = found->second.serial;
  }
  // Leaves alone an entry that a recording of a replaced machine got under the same id meanwhile.
  const auto settle = [&](bool keep) {
    std::lock_guard lock(recordingsMutex_);
    const auto found = recordings_.find(id);
    if (found == recordings_.end() || found->second.serial != serial) return;
    if (!keep) {
      recordings_.erase(found);
      return;
    }
    found->second.stopping = false;
    found->second.held = content;
  };
  if (!content) {
    try {
      inspect([&](DebugContext& context) { content = context.debugger.stopRecording(id); });
    } catch (const CoreError& error) {
      // Gone from the machine (it was replaced): forget it; anything else may pass on retry.
      settle(error.code() != "inspector.noRecording");
      throw;
    } catch (...) {
      settle(true);
      throw;
    }
  }
  std::string path;
  try {
    withTranslation([&] { path = files_->writeLines(file, content->lines); });
  } catch (...) {
    // The recording has left the machine: its lines stay here, so stopping it again retries
    // the write instead of losing them.
    settle(true);
    throw;
  }
  settle(false);
  return {path, content->lines.size(), content->truncated};
}

hw::RecorderSlice LocalInspectorService::readRecording(std::uint32_t id, std::uint64_t from,
                                                       std::uint32_t maxLines) {
  hw::RecorderSlice slice;
  inspect(
      [&](DebugContext& context) { slice = context.debugger.readRecording(id, from, maxLines); });
  return slice;
}

CdlReport LocalInspectorService::startCdl() {
  CdlReport report;
  inspect([&](DebugContext& context) {
    hw::Cartridge* cartridge = context.cartridge;
    const hw::StorageRegion* prg = cartridge != nullptr ? cartridge->storage(kPrgRegion) : nullptr;
    if (prg == nullptr) {
      throw CoreError("inspector.unsupported", "卡带没有 PRG-ROM 存储区，无法做代码与数据标记");
    }
    report.size = prg->size();
    // The machine and its cartridge are replaced together, so the kit never calls this with a
    // cartridge that is gone.
    context.debugger.startCdl(report.size, [cartridge](std::uint16_t address) {
      const hw::CartridgeAddress answer = cartridge->describeAddress(false, address);
      if (answer.kind != hw::CartridgeAddress::kStorage || !answer.mapped ||
          answer.storageId != kPrgRegion) {
        return std::optional<std::uint64_t>();
      }
      return std::optional<std::uint64_t>(answer.offset);
    });
  });
  return report;
}

CdlReport LocalInspectorService::stopCdl() {
  CdlReport report;
  inspect([&](DebugContext& context) {
    const auto marks = context.debugger.cdlData();
    if (!marks) throw noCdl();
    context.debugger.stopCdl();
    report = countMarks(*marks);
  });
  return report;
}

CdlReport LocalInspectorService::saveCdl(const std::string& file) {
  const std::string name = file.empty() ? kDefaultCdlFile : file;
  withTranslation([&] { files_->checkFileName(name); });
  std::vector<std::uint8_t> marks;
  inspect([&](DebugContext& context) {
    auto copy = context.debugger.cdlData();
    if (!copy) throw noCdl();
    marks = std::move(*copy);
  });
  CdlReport report = countMarks(marks);
  withTranslation([&] { report.file = files_->writeBytes(name, marks); });
  return report;
}

}  // namespace velbra::logic::inspector
