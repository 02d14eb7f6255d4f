#pragma once
// The debug module's reply records, each described once: the writers write from these and the
// module's API description takes their schemas from them.

#include "contracts/debug/debug_connection_records.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::requests::debug {

namespace records = contracts::debug;

struct DebugRecordTable : shared::schema::RecordTable {
  DebugRecordTable();

  Of<records::DebugConnection> connection;  // a named schema of the document
  Of<records::DebugHelloResult> hello;
  Of<records::DebugStatusResult> status;
  Of<records::DebugStatusChangedEvent> statusChanged;
};

// Built on first use; shared by every thread afterwards.
const DebugRecordTable& debugRecords();

}  // namespace velbra::requests::debug
