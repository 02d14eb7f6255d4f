#pragma once
// Reads a .nes file named by a client into memory, whole. Files over 64 MiB are refused before
// they are opened. Failures are CoreErrors whose message ends with the path as given.

#include "contracts/cartridges/cartridge_services.hpp"

namespace velbra::infra::cartridges {

inline constexpr std::uint64_t kCartridgeFileLimit = 67108864;

class DiskCartridgeFileReader final : public contracts::cartridges::CartridgeFileReader {
 public:
  std::vector<std::uint8_t> read(std::string_view path) override;
};

}  // namespace velbra::infra::cartridges
