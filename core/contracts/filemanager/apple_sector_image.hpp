#pragma once
// Records describing where an Apple 5.25-inch image keeps its sectors and which file system
// detection found on it.

#include <cstdint>

namespace velbra::contracts::filemanager {

// What detection found on an Apple image; handed to the matching file system's constructor.
struct AppleFormatMatch {
  enum Kind : std::int32_t {
    kNone = 0,
    kDos33 = 1,
    kDos32 = 2,
    kProdos = 3,
    kPascal = 4,
    kCpm = 5
  };
  std::int32_t kind = kNone;
  std::int32_t prodosOrder = 0;  // 16-sector image stored in ProDOS order
  std::int32_t tracks = 0;       // tracks the file system uses
  std::uint64_t dataOffset = 0;  // start of the sector data (after a 2IMG or MacBinary header)
};

struct SectorImageView {
  enum Container : std::int32_t {
    kRaw = 0,
    kDosOrder2img = 1,
    kProdosOrder2img = 2,
    kNibble2img = 3
  };
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::int32_t container = kRaw;
  std::uint8_t volume = 254;
  bool locked = false;
};

}  // namespace velbra::contracts::filemanager
