#include "logic/cartridges/ines_cartridge_loader.hpp"

#include "logic/cartridges/ines_header.hpp"

namespace velbra::logic::cartridges {

using namespace contracts::cartridges;
namespace mp = contracts::mappers;

InesCartridgeLoader::InesCartridgeLoader(std::shared_ptr<mp::MapperFactory> factory)
    : factory_(std::move(factory)) {}

MatchedCartridge InesCartridgeLoader::load(ByteView bytes) {
  MatchedCartridge out;
  out.image = parseHeader(bytes);
  out.match = factory_->match(out.image);
  return out;
}

mp::CartridgeImage InesCartridgeLoader::parseHeader(ByteView bytes) {
  return parseInesHeader(bytes);
}

mp::PluginMatch InesCartridgeLoader::match(const mp::CartridgeImage& image) {
  return factory_->match(image);
}

std::unique_ptr<mp::MapperCartridge> InesCartridgeLoader::createMapper(
    const MatchedCartridge& cartridge, contracts::hardware::IrqOutput& irq,
    contracts::hardware::CartridgeHost& host) {
  return factory_->create(cartridge.match, cartridge.image, irq, host);
}

}  // namespace velbra::logic::cartridges
