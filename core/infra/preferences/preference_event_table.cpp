#include "infra/preferences/preference_event_table.hpp"

namespace velbra::infra::preferences {

namespace r = contracts::preferences;

PreferenceEventTable::PreferenceEventTable() {
  using namespace shared::schema;
  // The value has no type of its own: a string, a bool or an integer, as the setting's kind.
  changed.field("id", &r::PreferencesSetResult::id, string())
      .field("value", &r::PreferencesSetResult::value, Schema(), "新值");
}

const PreferenceEventTable& preferenceEvents() {
  static const PreferenceEventTable table;
  return table;
}

}  // namespace velbra::infra::preferences
