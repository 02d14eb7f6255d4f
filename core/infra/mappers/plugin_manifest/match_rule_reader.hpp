#pragma once
// One item of manifest.match: conditions on the cartridge header.

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "contracts/mappers/match_rule.hpp"

namespace velbra::infra::mappers::manifest {

contracts::mappers::MatchRule readMatchRule(const nlohmann::json& value, std::string_view path);

}  // namespace velbra::infra::mappers::manifest
