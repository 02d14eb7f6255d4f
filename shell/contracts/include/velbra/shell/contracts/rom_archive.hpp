#pragma once
// The ROM pack from the maker's server, downloaded and unpacked into a folder for the core to
// sort; results and progress arrive on the UI thread.

#include <functional>
#include <string>

#include "velbra/shell/contracts/core_gateway.hpp"

namespace velbra::win32::contracts {

struct RomArchiveResult {
  bool ok = false;
  std::string error;      // the user's message; empty when ok
  std::string directory;  // the folder of the unpacked ROM files; empty unless ok
};

class RomArchiveSource {
 public:
  virtual ~RomArchiveSource() = default;

  // The callback runs once per accepted start; a start while one runs is answered at once with
  // a failed result.
  virtual void start(std::function<void(const RomArchiveResult&)> done) = 0;
  // Fractions from 0 to 1 in steps of 0.01.
  virtual Unsubscribe subscribeProgress(std::function<void(double)> progress) = 0;
  // Removes the download folder and everything in it.
  virtual void discard() = 0;
};

}  // namespace velbra::win32::contracts
