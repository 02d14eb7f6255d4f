#pragma once
// The cartridges module's reply records and event payloads, each described once: the manager
// writes cartridges.loaded from these, the battery saves their event, the requests their
// results, and the API description takes their schemas from here.

#include <optional>
#include <string>
#include <vector>

#include "contracts/cartridges/cartridge_records.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::logic::cartridges {

namespace records = contracts::cartridges;

// The cartridge in the slot: the answer of cartridges.info and the payload of cartridges.loaded.
struct CartridgeInfo {
  contracts::runtime::CartridgeSummary cartridge;
};

// The answer of an eject; warnings holds the battery saves that failed to write back, when any.
struct EjectResult {
  contracts::runtime::RuntimeState state;
  std::optional<std::vector<std::string>> warnings;
};

// A battery save that was not loaded or written as usual.
struct BatterySaveNotice {
  std::string kind;  // "kept", "protected" or "failed"
  std::string message;
  std::string file;
  std::optional<std::string> keptAs;
};

struct CartridgeRecordTable : shared::schema::RecordTable {
  CartridgeRecordTable();

  // Named schemas of the document.
  Of<records::CartridgeHeader> header;
  Of<records::HeaderMatch> match;
  Of<records::MatchFailure> failure;
  Of<records::LoadedCartridge> loaded;

  // Method results and event payloads.
  Of<records::CartridgesParseHeaderResult> parseHeader;
  Of<EjectResult> eject;
  Of<CartridgeInfo> info;
  Of<BatterySaveNotice> batterySave;
};

// Built on first use; shared by every thread afterwards.
const CartridgeRecordTable& cartridgeRecords();

}  // namespace velbra::logic::cartridges
