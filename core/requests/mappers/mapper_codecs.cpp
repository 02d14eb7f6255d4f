#include "requests/mappers/mapper_codecs.hpp"

#include "requests/codec/params_object.hpp"
#include "requests/codec/result_writers.hpp"

namespace velbra::requests::mappers {
namespace {

using nlohmann::json;
using namespace contracts::mappers;
using codec::writeArray;

constexpr std::size_t kMaxIdLength = 40;

template <class T>
void putIfSet(json& out, const char* key, const std::optional<T>& value) {
  if (value) out[key] = *value;
}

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
  json out{{"plugins", writeArray(result.plugins, writeMapperSummary)}};
  if (!result.failures.empty()) {
    json failures = json::array();
    for (const auto& failure : result.failures) {
      failures.push_back(
          {{"folder", failure.folder}, {"code", failure.code}, {"message", failure.message}});
    }
    out["failures"] = std::move(failures);
  }
  return out;
}

json writeInfoResult(const MappersInfoResult& result) {
  return json{{"plugin", writeMapperDetail(result.plugin)}};
}

json writeInstallResult(const MappersInstallResult& result) {
  return json{{"plugin", writeMapperSummary(result.plugin)}};
}

json writeMapperSummary(const MapperSummary& s) {
  json out = json::object();
  out["id"] = s.id;
  out["name"] = s.name;
  out["version"] = s.version;
  out["publisher"] = s.publisher;
  putIfSet(out, "description", s.description);
  out["host"] = s.host;
  out["devices"] = s.devices;
  out["match"] = writeArray(s.match, writeMapperMatchRule);
  out["source"] = s.source;
  out["enabled"] = s.enabled;
  return out;
}

json writeMapperMatchRule(const MapperMatchRule& rule) {
  json out = json::object();
  out["mapper"] = rule.mapper;
  putIfSet(out, "variant", rule.variant);
  putIfSet(out, "prgSize", rule.prgSize);
  putIfSet(out, "chrSize", rule.chrSize);
  putIfSet(out, "crc32Prg", rule.crc32Prg);
  putIfSet(out, "crc32All", rule.crc32All);
  return out;
}

json writeMapperDetail(const MapperDetail& d) {
  json out = json::object();
  out["summary"] = writeMapperSummary(d.summary);
  out["storage"] = writeArray(d.storage, writeMapperStorageInfo);
  out["windows"] = writeArray(d.windows, writeMapperWindowInfo);
  out["nametable"] = d.nametable;
  out["registers"] = writeArray(d.registers, writeMapperRegisterInfo);
  out["state"] = writeArray(d.state, writeMapperStateInfo);
  out["settings"] = writeArray(d.settings, writeMapperSettingInfo);
  return out;
}

json writeMapperStorageInfo(const MapperStorageInfo& s) {
  json out = json::object();
  out["id"] = s.id;
  out["kind"] = s.kind;
  putIfSet(out, "from", s.from);
  putIfSet(out, "size", s.size);
  out["battery"] = s.battery;
  putIfSet(out, "fallbackSize", s.fallbackSize);
  return out;
}

json writeMapperWindowInfo(const MapperWindowInfo& w) {
  return json{{"id", w.id},           {"bus", w.bus},   {"range", w.range},
              {"storage", w.storage}, {"size", w.size}, {"initial", w.initial},
              {"access", w.access}};
}

json writeMapperRegisterInfo(const MapperRegisterInfo& r) {
  return json{{"bus", r.bus}, {"range", r.range}, {"read", r.read}, {"write", r.write}};
}

json writeMapperStateInfo(const MapperStateInfo& s) {
  return json{{"name", s.name}, {"bits", s.bits}, {"description", s.description}};
}

json writeMapperSettingInfo(const MapperSettingInfo& s) {
  json out = json::object();
  out["key"] = s.key;
  out["label"] = s.label;
  out["kind"] = s.kind;
  out["defaultValue"] = std::visit([](const auto& value) { return json(value); }, s.defaultValue);
  putIfSet(out, "description", s.description);
  if (s.options) out["options"] = writeArray(*s.options, writeMapperSettingOption);
  return out;
}

json writeMapperSettingOption(const MapperSettingOption& option) {
  return json{{"value", option.value}, {"label", option.label}};
}

}  // namespace velbra::requests::mappers
