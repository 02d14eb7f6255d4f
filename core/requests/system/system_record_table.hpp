#pragma once
// The system module's reply record, described once: system.version is written from it and the
// module's API description takes its schema from it.

#include "contracts/system/system_service.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::requests::system {

struct SystemRecordTable : shared::schema::RecordTable {
  SystemRecordTable();

  Of<contracts::system::SystemVersion> version;
};

// Built on first use; shared by every thread afterwards.
const SystemRecordTable& systemRecords();

}  // namespace velbra::requests::system
