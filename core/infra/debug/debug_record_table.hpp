#pragma once
// The debug module's reply records, each described once: the debug host writes its event from
// these, the request writers their results, and the API description takes their schemas from
// here.

#include "contracts/debug/debug_connection_records.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::infra::debug {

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

}  // namespace velbra::infra::debug
