#include "infra/mappers/registry/mapper_event_table.hpp"

namespace velbra::infra::mappers {

MapperEventTable::MapperEventTable() {
  using namespace shared::schema;
  changed.orNull("id", &MappersChangedEvent::id, string());
}

const MapperEventTable& mapperEvents() {
  static const MapperEventTable table;
  return table;
}

}  // namespace velbra::infra::mappers
