#pragma once
// A loaded plug-in as the mappers requests show it: one row of the plug-in list, and the
// manifest's sections in display form. Both only read the plug-in.

#include <cstdint>
#include <string>

#include "contracts/mappers/address_range.hpp"
#include "contracts/mappers/mapper_records.hpp"
#include "contracts/mappers/match_rule.hpp"
#include "contracts/mappers/nametable_mode.hpp"
#include "infra/mappers/loaded_plugin.hpp"

namespace velbra::infra::mappers {

// The registry's source index: 0 "bundled", 1 "user", 2 "development".
contracts::mappers::MapperSummary buildMapperSummary(const LoadedPlugin& plugin, int source,
                                                     bool enabled);
contracts::mappers::MapperDetail buildMapperDetail(const LoadedPlugin& plugin, int source,
                                                   bool enabled);
// The rule's chr condition and profile are not shown.
contracts::mappers::MapperMatchRule buildMapperMatchRule(const contracts::mappers::MatchRule& rule);

// "$" and four upper-case hexadecimal digits.
std::string formatAddress(std::uint16_t address);
// One address for a range of one, else "start-end".
std::string formatAddressRange(const contracts::mappers::AddressRange& range);
// Any value outside the enumeration gives "header".
std::string nametableModeName(contracts::mappers::NametableMode mode);

}  // namespace velbra::infra::mappers
