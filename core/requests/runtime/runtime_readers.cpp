#include "requests/runtime/runtime_readers.hpp"

#include <nlohmann/json.hpp>

#include "requests/codec/params_object.hpp"

namespace velbra::requests::runtime {

using codec::ParamsObject;
using nlohmann::json;

namespace {

constexpr std::size_t kMaxHoldKeys = 4;
constexpr std::size_t kMaxKeyName = 32;
constexpr std::size_t kMaxStateName = 64;

}  // namespace

contracts::runtime::RuntimePowerOnParams readPowerOnParams(const json& value,
                                                           std::string_view path) {
  const ParamsObject params(value, path, {"resume"});
  return {params.optionalBoolean("resume")};
}

contracts::runtime::RuntimeResetParams readResetParams(const json& value, std::string_view path) {
  const ParamsObject params(value, path, {"kind", "holdKeys"});
  contracts::runtime::RuntimeResetParams out;
  out.kind = params.text("kind", std::nullopt, std::nullopt, {"soft", "hard"});
  out.holdKeys = params.optionalNested("holdKeys", readHoldKeys, std::nullopt, kMaxHoldKeys);
  return out;
}

std::vector<std::string> readHoldKeys(const json& value, std::string_view path,
                                      std::optional<std::size_t> minCount,
                                      std::optional<std::size_t> maxCount) {
  return codec::readTexts(value, path, minCount, maxCount, 1, kMaxKeyName);
}

contracts::runtime::RuntimeSaveStateParams readSaveStateParams(const json& value,
                                                               std::string_view path) {
  const ParamsObject params(value, path, {"name"});
  return {params.text("name", 1, kMaxStateName)};
}

contracts::runtime::RuntimeRunParams readRunParams(const json& value, std::string_view path) {
  const ParamsObject params(value, path, {"frames", "cycles", "instructions", "scanlines", "wait"});
  contracts::runtime::RuntimeRunParams out;
  out.frames = params.optionalInteger("frames", 1, 10'000'000);
  out.cycles = params.optionalInteger("cycles", 1, 100'000'000'000);
  out.instructions = params.optionalInteger("instructions", 1, 100'000'000'000);
  out.scanlines = params.optionalInteger("scanlines", 1, 1'000'000'000);
  out.wait = params.optionalBoolean("wait");
  return out;
}

contracts::runtime::RuntimeSetColorSwitchParams readSetColorSwitchParams(const json& value,
                                                                         std::string_view path) {
  const ParamsObject params(value, path, {"on"});
  return {params.boolean("on")};
}

}  // namespace velbra::requests::runtime
