#include "logic/cartridges/cartridge_record_table.hpp"

#include "logic/runtime/runtime_record_table.hpp"

namespace velbra::logic::cartridges {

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
  const runtime::RuntimeRecordTable& runtimeTable = runtime::runtimeRecords();
  loaded.record("cartridge", &r::LoadedCartridge::cartridge, runtimeTable.summary)
      .record("state", &r::LoadedCartridge::state, runtimeTable.state);

  parseHeader.record("header", &r::CartridgesParseHeaderResult::header, header)
      .record("match", &r::CartridgesParseHeaderResult::match, match)
      .record("matchError", &r::CartridgesParseHeaderResult::matchError, failure);

  eject.record("state", &EjectResult::state, runtimeTable.state)
      .field("warnings", &EjectResult::warnings, arrayOf(string()));

  info.record("cartridge", &CartridgeInfo::cartridge, runtimeTable.summary);

  batterySave.field("kind", &BatterySaveNotice::kind, oneOf({"kept", "protected", "failed"}))
      .field("message", &BatterySaveNotice::message, string())
      .field("file", &BatterySaveNotice::file, string())
      .field("keptAs", &BatterySaveNotice::keptAs, string());
}

const CartridgeRecordTable& cartridgeRecords() {
  static const CartridgeRecordTable table;
  return table;
}

}  // namespace velbra::logic::cartridges
