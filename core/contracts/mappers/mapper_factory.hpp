#pragma once
// How a cartridge image finds its plug-in (match, on any thread) and how the runtime builds
// the cartridge hardware from it (create, on the simulation thread).

#include <memory>

#include "contracts/mappers/cartridge_image.hpp"
#include "contracts/mappers/mapper_cartridge.hpp"
#include "contracts/mappers/plugin_match.hpp"

namespace velbra::contracts::hardware {
class CartridgeHost;
class IrqOutput;
}  // namespace velbra::contracts::hardware

namespace velbra::contracts::mappers {

class MapperFactory {
 public:
  virtual ~MapperFactory() = default;
  // "mappers.noMatch", "mappers.conflict" or "mappers.hostUnknown"; changes nothing.
  virtual PluginMatch match(const CartridgeImage& image) = 0;
  // "mappers.notFound" when the plug-in has gone; the chip's construction errors pass on.
  virtual std::unique_ptr<MapperCartridge> create(const PluginMatch& match,
                                                  const CartridgeImage& image,
                                                  hardware::IrqOutput& irq,
                                                  hardware::CartridgeHost& host) = 0;
};

}  // namespace velbra::contracts::mappers
