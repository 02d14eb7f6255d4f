#pragma once
// Bytes of a .nes file to a cartridge matched to its plug-in: the header check, then the
// mapper factory's match. Keeps nothing but the factory.

#include <memory>

#include "contracts/cartridges/cartridge_services.hpp"
#include "contracts/mappers/mapper_factory.hpp"

namespace velbra::logic::cartridges {

class InesCartridgeLoader final : public contracts::cartridges::CartridgeLoader {
 public:
  explicit InesCartridgeLoader(std::shared_ptr<contracts::mappers::MapperFactory> factory);

  contracts::cartridges::MatchedCartridge load(contracts::cartridges::ByteView bytes) override;
  contracts::mappers::CartridgeImage parseHeader(contracts::cartridges::ByteView bytes) override;
  contracts::mappers::PluginMatch match(const contracts::mappers::CartridgeImage& image) override;
  std::unique_ptr<contracts::mappers::MapperCartridge> createMapper(
      const contracts::cartridges::MatchedCartridge& cartridge, contracts::hardware::IrqOutput& irq,
      contracts::hardware::CartridgeHost& host) override;

 private:
  std::shared_ptr<contracts::mappers::MapperFactory> factory_;
};

}  // namespace velbra::logic::cartridges
