#pragma once
// The preferences module's reply records, each described once: the writers write from these and
// the module's API description takes their schemas from them.

#include "contracts/preferences/preference_requests.hpp"
#include "contracts/preferences/preference_service.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::requests::preferences {

namespace records = contracts::preferences;

struct PreferenceRecordTable : shared::schema::RecordTable {
  PreferenceRecordTable();

  // Named schemas of the document.
  Of<records::PreferenceGroup> group;
  Of<records::PreferenceOption> option;
  Of<records::PreferenceSetting> setting;

  Of<records::PreferencesListResult> list;
  // The result of preferences.set and preferences.reset.
  Of<records::PreferencesSetResult> set;
};

// A setting's value is a string, a boolean or an integer, after its kind.
shared::schema::Schema anyValue(const char* description);

// Built on first use; shared by every thread afterwards.
const PreferenceRecordTable& preferenceRecords();

}  // namespace velbra::requests::preferences
