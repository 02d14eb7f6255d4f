#pragma once
// One hardware declaration (the top-level `hardware` object or a profile): timing, input-port
// devices and devices in the cartridge address range.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "contracts/hardware/cartridge_hardware.hpp"

namespace velbra::infra::mappers::manifest {

contracts::hardware::DeviceDeclaration readDeviceSpec(const nlohmann::json& value,
                                                      std::string_view path, bool onBus);
contracts::hardware::AddressRoute readDeviceMapEntry(const nlohmann::json& value,
                                                     std::string_view path);
contracts::hardware::OptionValue readDeviceOptionValue(const nlohmann::json& value,
                                                       std::string_view path);
// A required "$XXXX" text of 2 to 5 characters at path + "." + key.
std::uint16_t readAddress(const nlohmann::json& object, std::string_view key,
                          std::string_view path);

// Whether some address from start to end (inclusive) satisfies (a & mask) == address.
bool routeMatchesRange(std::uint16_t address, std::uint16_t mask, std::uint16_t start,
                       std::uint16_t end) noexcept;

}  // namespace velbra::infra::mappers::manifest
