#pragma once
// The preferences module's event payload, described once: the registry publishes it from here,
// and the API description takes its schema too.

#include "contracts/preferences/preference_requests.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::infra::preferences {

struct PreferenceEventTable : shared::schema::RecordTable {
  PreferenceEventTable();

  // The setting that changed and its new value.
  Of<contracts::preferences::PreferencesSetResult> changed;
};

// Built on first use; shared by every thread afterwards.
const PreferenceEventTable& preferenceEvents();

}  // namespace velbra::infra::preferences
