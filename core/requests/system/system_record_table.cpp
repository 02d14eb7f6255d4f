#include "requests/system/system_record_table.hpp"

namespace velbra::requests::system {

namespace r = contracts::system;

SystemRecordTable::SystemRecordTable() {
  using namespace shared::schema;
  version.field("appVersion", &r::SystemVersion::appVersion, string())
      .field("coreVersion", &r::SystemVersion::coreVersion, string());
}

const SystemRecordTable& systemRecords() {
  static const SystemRecordTable table;
  return table;
}

}  // namespace velbra::requests::system
