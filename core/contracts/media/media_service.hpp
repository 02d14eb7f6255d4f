#pragma once
// Floppy drives, the printer and the tape deck as the "media." methods reach them, one
// operation per method in method order. Failures are CoreErrors with "media." codes; the
// operations that change a drive or the tape publish "media.changed".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "contracts/media/media_records.hpp"

namespace velbra::contracts::media {

class MediaService {
 public:
  virtual ~MediaService() = default;
  virtual FloppyStatus floppyInsert(const MediaFloppyInsertParams& params) = 0;
  virtual FloppyStatus floppyEject(std::int64_t drive) = 0;
  virtual FloppyStatus floppySave(std::int64_t drive) = 0;
  virtual FloppyStatus floppyWriteProtect(const MediaFloppyWriteProtectParams& params) = 0;
  virtual std::vector<FloppyStatus> floppyStatus() = 0;
  virtual FloppyStatus floppyFault(const MediaFloppyFaultParams& params) = 0;
  virtual PrinterStatus printerStatus() = 0;
  virtual PrinterStatus printerFlush() = 0;
  virtual PrinterStatus printerSetModel(const std::string& model) = 0;
  virtual PrinterStatus printerSetPaper(const std::string& paper) = 0;
  virtual TapeStatus tapeLoad(const std::string& path) = 0;
  virtual TapeStatus tapeEject() = 0;
  virtual TapeStatus tapePlay() = 0;
  virtual TapeStatus tapeRecord(const MediaTapeRecordParams& params) = 0;
  virtual TapeStatus tapeStop() = 0;
  virtual TapeStatus tapeStatus() = 0;
  virtual TapeStatus tapeSeek(double position) = 0;
  virtual TapeTimeline tapeTimeline() = 0;
};

}  // namespace velbra::contracts::media
