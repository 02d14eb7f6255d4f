#include "requests/mappers/mapper_codecs.hpp"

#include "requests/codec/params_object.hpp"
#include "requests/mappers/mapper_record_table.hpp"

namespace velbra::requests::mappers {
namespace {

using nlohmann::json;
using namespace contracts::mappers;

constexpr std::size_t kMaxIdLength = 40;

}  // namespace

std::string readInfoParams(const json& value, std::string_view path) {
  const codec::ParamsObject params(value, path, {"id"});
  return params.text("id", 1, kMaxIdLength);
}

MappersSetEnabledParams readSetEnabledParams(const json& value, std::string_view path) {
  const codec::ParamsObject params(value, path, {"id", "enabled"});
  MappersSetEnabledParams out;
  out.id = params.text("id", 1, kMaxIdLength);
  out.enabled = params.boolean("enabled");
  return out;
}

json writeListResult(const MappersListResult& result) {
  return mapperRecords().list.write(result);
}

json writeInfoResult(const MappersInfoResult& result) {
  return mapperRecords().info.write(result);
}

json writeInstallResult(const MappersInstallResult& result) {
  return mapperRecords().install.write(result);
}

json writeMapperSummary(const MapperSummary& s) {
  return mapperRecords().summary.write(s);
}

json writeMapperMatchRule(const MapperMatchRule& rule) {
  return mapperRecords().matchRule.write(rule);
}

json writeMapperDetail(const MapperDetail& d) {
  return mapperRecords().detail.write(d);
}

json writeMapperStorageInfo(const MapperStorageInfo& s) {
  return mapperRecords().storage.write(s);
}

json writeMapperWindowInfo(const MapperWindowInfo& w) {
  return mapperRecords().window.write(w);
}

json writeMapperRegisterInfo(const MapperRegisterInfo& r) {
  return mapperRecords().registerInfo.write(r);
}

json writeMapperStateInfo(const MapperStateInfo& s) {
  return mapperRecords().state.write(s);
}

json writeMapperSettingInfo(const MapperSettingInfo& s) {
  return mapperRecords().setting.write(s);
}

json writeMapperSettingOption(const MapperSettingOption& option) {
  return mapperRecords().settingOption.write(option);
}

}  // namespace velbra::requests::mappers
