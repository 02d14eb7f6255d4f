#pragma once
// The one place the iNES / NES 2.0 header of a .nes file is interpreted: the whole file in,
// the header values, ROM copies and their CRC-32s out. Stateless; any thread.
//
// Failures, in the order they are tested (CoreError): "cartridges.unsupportedFormat" for a
// UNIF file or an FDS image, "cartridges.notInes", "cartridges.truncated" (with the declared
// total and the file length), "cartridges.invalidHeader" for a header without PRG-ROM.

#include <cstdint>
#include <span>

#include "contracts/mappers/cartridge_image.hpp"

namespace velbra::logic::cartridges {

contracts::mappers::CartridgeImage parseInesHeader(std::span<const std::uint8_t> file);

}  // namespace velbra::logic::cartridges
