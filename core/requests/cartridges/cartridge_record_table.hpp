#pragma once
// The cartridges module's reply records, each described once: the writers write from these and
// the module's API description takes their schemas from them.

#include "contracts/cartridges/cartridge_records.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::requests::cartridges {

namespace records = contracts::cartridges;

struct CartridgeRecordTable : shared::schema::RecordTable {
  CartridgeRecordTable();

  // Named schemas of the document.
  Of<records::CartridgeHeader> header;
  Of<records::HeaderMatch> match;
  Of<records::MatchFailure> failure;
  Of<records::LoadedCartridge> loaded;

  Of<records::CartridgesParseHeaderResult> parseHeader;
};

// Built on first use; shared by every thread afterwards.
const CartridgeRecordTable& cartridgeRecords();

}  // namespace velbra::requests::cartridges
