#include "requests/cartridges/cartridge_record_table.hpp"

#include "logic/runtime/runtime_record_table.hpp"

namespace velbra::requests::cartridges {

namespace r = records;

// Nested records are referred to by address: the table is built in place and never copied.
CartridgeRecordTable::CartridgeRecordTable() {
  using namespace shared::schema;
  header = Of<r::CartridgeHeader>("cartridges.CartridgeHeader");
  header.field("path", &r::CartridgeHeader::path, string())
      .field("mapper", &r::CartridgeHeader::mapper, atLeast(0))
      .field("variant", &r::CartridgeHeader::variant, atLeast(0))
      .field("prgSize", &r::CartridgeHeader::prgSize, atLeast(0))
      .field("chrSize", &r::CartridgeHeader::chrSize, atLeast(0))
      .field("mirroring", &r::CartridgeHeader::mirroring, oneOf({"horizontal", "vertical", "four"}))
      .field("battery", &r::CartridgeHeader::battery, boolean())
      .field("crc32Prg", &r::CartridgeHeader::crc32Prg, string(8, 8))
      .field("crc32All", &r::CartridgeHeader::crc32All, string(8, 8));

  match = Of<r::HeaderMatch>("cartridges.HeaderMatch");
  match.field("pluginId", &r::HeaderMatch::pluginId, string())
      .field("pluginName", &r::HeaderMatch::pluginName, string())
      .field("pluginVersion", &r::HeaderMatch::pluginVersion, string())
      .field("host", &r::HeaderMatch::host, string())
      .field("devices", &r::HeaderMatch::devices, arrayOf(string()));

  failure = Of<r::MatchFailure>("cartridges.MatchFailure");
  failure.field("code", &r::MatchFailure::code, string())
      .field("message", &r::MatchFailure::message, string());

  loaded = Of<r::LoadedCartridge>("cartridges.LoadedCartridge");
  const logic::runtime::RuntimeRecordTable& runtime = logic::runtime::runtimeRecords();
  loaded.record("cartridge", &r::LoadedCartridge::cartridge, runtime.summary)
      .record("state", &r::LoadedCartridge::state, runtime.state);

  parseHeader.record("header", &r::CartridgesParseHeaderResult::header, header)
      .record("match", &r::CartridgesParseHeaderResult::match, match)
      .record("matchError", &r::CartridgesParseHeaderResult::matchError, failure);
}

const CartridgeRecordTable& cartridgeRecords() {
  static const CartridgeRecordTable table;
  return table;
}

}  // namespace velbra::requests::cartridges
