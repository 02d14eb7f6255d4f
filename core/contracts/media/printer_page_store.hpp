#pragma once
// Where printed sheets end up: one picture file per sheet in an output folder. Folders and
// names are UTF-8 text; failures are CoreErrors "media.saveFailed" whose message names the
// folder or the file.

#include <string>

#include "contracts/hardware/printer.hpp"

namespace velbra::contracts::media {

class PrinterPageStore {
 public:
  virtual ~PrinterPageStore() = default;
  // Stores a new sheet under `base` and a suffix that no file or folder in `folder` has yet;
  // answers the file name chosen (without folder). An existing file is never overwritten.
  virtual std::string savePage(const std::string& folder, const std::string& base,
                               const hardware::PrinterPage& page) = 0;
  // Rewrites the file `name` in `folder` with a later state of the same sheet.
  virtual void replacePage(const std::string& folder, const std::string& name,
                           const hardware::PrinterPage& page) = 0;
};

}  // namespace velbra::contracts::media
