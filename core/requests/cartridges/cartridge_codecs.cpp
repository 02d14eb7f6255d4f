#include "requests/cartridges/cartridge_codecs.hpp"

#include "logic/runtime/runtime_codecs.hpp"
#include "requests/codec/params_object.hpp"
#include "requests/codec/result_writers.hpp"

namespace velbra::requests::cartridges {

using nlohmann::json;
using namespace contracts::cartridges;

CartridgesLoadParams readLoadParams(const json& value, std::string_view path) {
  const codec::ParamsObject params(value, path, {"path", "powerOn", "resume"});
  CartridgesLoadParams out;
  out.path = params.text("path", 1);
  out.powerOn = params.optionalBoolean("powerOn");
  out.resume = params.optionalBoolean("resume");
  return out;
}

json writeLoadedCartridge(const LoadedCartridge& loaded) {
  return json{{"cartridge", logic::runtime::writeCartridgeSummary(loaded.cartridge)},
              {"state", logic::runtime::writeRuntimeState(loaded.state)}};
}

json writeParseHeaderResult(const CartridgesParseHeaderResult& result) {
  json out{{"header", writeCartridgeHeader(result.header)}};
  if (result.match) out["match"] = writeHeaderMatch(*result.match);
  if (result.matchError) out["matchError"] = writeMatchFailure(*result.matchError);
  return out;
}

json writeCartridgeHeader(const CartridgeHeader& header) {
  return json{{"path", header.path},         {"mapper", header.mapper},
              {"variant", header.variant},   {"prgSize", header.prgSize},
              {"chrSize", header.chrSize},   {"mirroring", header.mirroring},
              {"battery", header.battery},   {"crc32Prg", header.crc32Prg},
              {"crc32All", header.crc32All}};
}

json writeHeaderMatch(const HeaderMatch& match) {
  return json{{"pluginId", match.pluginId},
              {"pluginName", match.pluginName},
              {"pluginVersion", match.pluginVersion},
              {"host", match.host},
              {"devices", codec::writeArray(match.devices, [](const std::string& d) { return json(d); })}};
}

json writeMatchFailure(const MatchFailure& failure) {
  return json{{"code", failure.code}, {"message", failure.message}};
}

json writeEjectResult(const contracts::runtime::RuntimeState& state) {
  return json{{"state", logic::runtime::writeRuntimeState(state)}};
}

json writeInfoResult(const contracts::runtime::CartridgeSummary& cartridge) {
  return json{{"cartridge", logic::runtime::writeCartridgeSummary(cartridge)}};
}

}  // namespace velbra::requests::cartridges
