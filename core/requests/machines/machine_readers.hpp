#pragma once
// Parameter readers of the machines methods. They check the form only: whether a model exists,
// needs a ROM or takes a card is the machine service's decision. Each throws SchemaError at
// the first fault. machines.setRoms reads its {path} with media::readTapeLoadParams.

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "contracts/machines/machine_records.hpp"

namespace velbra::requests::machines {

namespace records = contracts::machines;

records::MachinesBootParams readBootParams(const nlohmann::json& value, std::string_view path);
records::MachinesBootWithRomParams readBootWithRomParams(const nlohmann::json& value,
                                                         std::string_view path);
// Also machines.removeRom.
records::MachinesListRomsParams readListRomsParams(const nlohmann::json& value,
                                                   std::string_view path);
records::MachinesSelectRomParams readSelectRomParams(const nlohmann::json& value,
                                                     std::string_view path);
records::MachinesSetCardParams readSetCardParams(const nlohmann::json& value,
                                                 std::string_view path);
records::MachinesSetRomParams readSetRomParams(const nlohmann::json& value, std::string_view path);

}  // namespace velbra::requests::machines
