#pragma once
// The mappers module's event payload, described once: the plug-in registry publishes it from
// here, and the API description takes its schema too.

#include <optional>
#include <string>

#include "shared/schema/record_description.hpp"

namespace velbra::infra::mappers {

// The plug-in that changed; none for a change to all of them.
struct MappersChangedEvent {
  std::optional<std::string> id;
};

struct MapperEventTable : shared::schema::RecordTable {
  MapperEventTable();

  Of<MappersChangedEvent> changed;
};

// Built on first use; shared by every thread afterwards.
const MapperEventTable& mapperEvents();

}  // namespace velbra::infra::mappers
