#pragma once
// The printer as the media service keeps it: the user's choice of model and paper, shared with
// the printers of every machine, and the count and name of the sheets saved since the start.

#include <cstdint>
#include <string>

namespace velbra::contracts::media {

inline constexpr std::uint8_t kPrinterNone = 0;
inline constexpr std::uint8_t kPrinterPins9 = 1;
inline constexpr std::uint8_t kPrinterPins24 = 2;
inline constexpr std::uint8_t kPaperNarrow = 0;
inline constexpr std::uint8_t kPaperWide = 1;

struct PrinterRecordStatus {
  std::uint64_t pages = 0;
  std::string lastFile;   // without folder; empty before the first sheet
  std::string directory;  // the output folder, UTF-8
  std::uint8_t model = kPrinterNone;
  std::uint8_t paper = kPaperNarrow;
};

class PrinterRecord {
 public:
  virtual ~PrinterRecord() = default;
  virtual PrinterRecordStatus status() const = 0;
  virtual void setModel(std::uint8_t model) = 0;
  virtual void setPaper(std::uint8_t paper) = 0;
};

}  // namespace velbra::contracts::media
