#pragma once
// Readers of the cartridges request parameters and writers of their results, from the records'
// descriptions in the cartridges logic. Stateless. cartridges.parseHeader reads its {path} with
// media::readTapeLoadParams.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/cartridges/cartridge_records.hpp"

namespace velbra::requests::cartridges {

contracts::cartridges::CartridgesLoadParams readLoadParams(const nlohmann::json& value,
                                                           std::string_view path);

nlohmann::json writeLoadedCartridge(const contracts::cartridges::LoadedCartridge& loaded);
nlohmann::json writeParseHeaderResult(
    const contracts::cartridges::CartridgesParseHeaderResult& result);
nlohmann::json writeCartridgeHeader(const contracts::cartridges::CartridgeHeader& header);
nlohmann::json writeHeaderMatch(const contracts::cartridges::HeaderMatch& match);
nlohmann::json writeMatchFailure(const contracts::cartridges::MatchFailure& failure);
// {"state", "warnings"}: the warnings are left out when there are none.
nlohmann::json writeEjectResult(const contracts::runtime::RuntimeState& state,
                                std::vector<std::string> warnings = {});
// {"cartridge": ...}: cartridges.info, the form the manager's cartridges.loaded event has too.
nlohmann::json writeInfoResult(const contracts::runtime::CartridgeSummary& cartridge);

}  // namespace velbra::requests::cartridges
