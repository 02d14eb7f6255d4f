#include "requests/cartridges/cartridge_codecs.hpp"

#include <utility>

#include "logic/cartridges/cartridge_record_table.hpp"
#include "requests/codec/params_object.hpp"

namespace velbra::requests::cartridges {

using nlohmann::json;
using namespace contracts::cartridges;
using logic::cartridges::cartridgeRecords;

CartridgesLoadParams readLoadParams(const json& value, std::string_view path) {
  const codec::ParamsObject params(value, path, {"path", "powerOn", "resume"});
  CartridgesLoadParams out;
  out.path = params.text("path", 1);
  out.powerOn = params.optionalBoolean("powerOn");
  out.resume = params.optionalBoolean("resume");
  return out;
}

json writeLoadedCartridge(const LoadedCartridge& loaded) {
  return cartridgeRecords().loaded.write(loaded);
}

json writeParseHeaderResult(const CartridgesParseHeaderResult& result) {
  return cartridgeRecords().parseHeader.write(result);
}

json writeCartridgeHeader(const CartridgeHeader& header) {
  return cartridgeRecords().header.write(header);
}

json writeHeaderMatch(const HeaderMatch& match) {
  return cartridgeRecords().match.write(match);
}

json writeMatchFailure(const MatchFailure& failure) {
  return cartridgeRecords().failure.write(failure);
}

json writeEjectResult(const contracts::runtime::RuntimeState& state,
                      std::vector<std::string> warnings) {
  logic::cartridges::EjectResult result{state, {}};
  if (!warnings.empty()) result.warnings = std::move(warnings);
  return cartridgeRecords().eject.write(result);
}

json writeInfoResult(const contracts::runtime::CartridgeSummary& cartridge) {
  return cartridgeRecords().info.write({cartridge});
}

}  // namespace velbra::requests::cartridges
