#pragma once
// Readers of the runtime methods' parameters. Each takes the params value and its path
// ("params" from the handlers) and fails only with SchemaError naming the offending path.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/runtime/runtime_params.hpp"

namespace velbra::requests::runtime {

contracts::runtime::RuntimePowerOnParams readPowerOnParams(const nlohmann::json& value,
                                                           std::string_view path);
contracts::runtime::RuntimeResetParams readResetParams(const nlohmann::json& value,
                                                       std::string_view path);
// An array of key names, each 1 to 32 characters; either count may be left open.
std::vector<std::string> readHoldKeys(const nlohmann::json& value, std::string_view path,
                                      std::optional<std::size_t> minCount,
                                      std::optional<std::size_t> maxCount);
contracts::runtime::RuntimeSaveStateParams readSaveStateParams(const nlohmann::json& value,
                                                               std::string_view path);
contracts::runtime::RuntimeRunParams readRunParams(const nlohmann::json& value,
                                                   std::string_view path);
contracts::runtime::RuntimeSetColorSwitchParams readSetColorSwitchParams(
    const nlohmann::json& value, std::string_view path);

}  // namespace velbra::requests::runtime
