#pragma once
// The three services behind the cartridges requests: the bytes of a file, bytes to a matched
// cartridge, and the requests' own logic. Failures are CoreErrors.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/cartridges/cartridge_records.hpp"
#include "contracts/mappers/mapper_cartridge.hpp"

namespace velbra::contracts::hardware {
class CartridgeHost;
class IrqOutput;
}  // namespace velbra::contracts::hardware

namespace velbra::contracts::cartridges {

using ByteView = std::span<const std::uint8_t>;

class CartridgeFileReader {
 public:
  virtual ~CartridgeFileReader() = default;
  // The whole file; the path is UTF-8 as the client gave it.
  virtual std::vector<std::uint8_t> read(std::string_view path) = 0;
};

class CartridgeLoader {
 public:
  virtual ~CartridgeLoader() = default;
  virtual MatchedCartridge load(ByteView bytes) = 0;
  virtual mappers::CartridgeImage parseHeader(ByteView bytes) = 0;
  virtual mappers::PluginMatch match(const mappers::CartridgeImage& image) = 0;
  virtual std::unique_ptr<mappers::MapperCartridge> createMapper(const MatchedCartridge& cartridge,
                                                                 hardware::IrqOutput& irq,
                                                                 hardware::CartridgeHost& host) = 0;
};

// What went wrong writing battery saves back: each failed write's message, for the reply of
// the request that caused it (an eject). The user also hears of each one as an event.
class BatterySaveReport {
 public:
  virtual ~BatterySaveReport() = default;
  // The messages since the last call, oldest first; the list is emptied.
  virtual std::vector<std::string> takeWriteFailures() = 0;
};

class CartridgeService {
 public:
  virtual ~CartridgeService() = default;
  virtual LoadedCartridge load(const CartridgesLoadParams& params) = 0;
  virtual runtime::RuntimeState eject() = 0;
  virtual CartridgesParseHeaderResult parseHeader(std::string_view path) = 0;
  virtual runtime::CartridgeSummary info() = 0;
};

}  // namespace velbra::contracts::cartridges
