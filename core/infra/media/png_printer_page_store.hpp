#pragma once
// Printed sheets as 1-bit greyscale PNG files (ink black) in the printer's output folder. A
// file is written whole to its name plus ".tmp", synced and then renamed into place, so a
// crash leaves the old file or the new one. A new sheet never takes the name of something
// already in the folder, not even of a file that appears while the sheet is being written.

#include "contracts/media/printer_page_store.hpp"

namespace velbra::infra::media {

class PngPrinterPageStore final : public contracts::media::PrinterPageStore {
 public:
  // `base`.png, else `base`-2.png, `base`-3.png and on.
  std::string savePage(const std::string& folder, const std::string& base,
                       const contracts::hardware::PrinterPage& page) override;
  void replacePage(const std::string& folder, const std::string& name,
                   const contracts::hardware::PrinterPage& page) override;
};

}  // namespace velbra::infra::media
