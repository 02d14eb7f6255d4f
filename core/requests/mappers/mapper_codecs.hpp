#pragma once
// Readers of the mappers request parameters and writers of their results. Stateless.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "contracts/mappers/mapper_records.hpp"

namespace velbra::requests::mappers {

// mappers.info and mappers.uninstall: the plug-in id.
std::string readInfoParams(const nlohmann::json& value, std::string_view path);
contracts::mappers::MappersSetEnabledParams readSetEnabledParams(const nlohmann::json& value,
                                                                 std::string_view path);

// {"plugins": [...]}: mappers.list and mappers.reload.
nlohmann::json writeListResult(const contracts::mappers::MappersListResult& result);
// {"plugin": detail}: mappers.info.
nlohmann::json writeInfoResult(const contracts::mappers::MappersInfoResult& result);
// {"plugin": summary}: mappers.install and mappers.setEnabled.
nlohmann::json writeInstallResult(const contracts::mappers::MappersInstallResult& result);

nlohmann::json writeMapperSummary(const contracts::mappers::MapperSummary& summary);
nlohmann::json writeMapperMatchRule(const contracts::mappers::MapperMatchRule& rule);
nlohmann::json writeMapperDetail(const contracts::mappers::MapperDetail& detail);
nlohmann::json writeMapperStorageInfo(const contracts::mappers::MapperStorageInfo& storage);
nlohmann::json writeMapperWindowInfo(const contracts::mappers::MapperWindowInfo& window);
nlohmann::json writeMapperRegisterInfo(const contracts::mappers::MapperRegisterInfo& info);
nlohmann::json writeMapperStateInfo(const contracts::mappers::MapperStateInfo& state);
nlohmann::json writeMapperSettingInfo(const contracts::mappers::MapperSettingInfo& setting);
// Also the option records of the preference codecs, which have the same two fields.
nlohmann::json writeMapperSettingOption(const contracts::mappers::MapperSettingOption& option);

}  // namespace velbra::requests::mappers
