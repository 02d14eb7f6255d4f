#include "requests/preferences/preference_record_table.hpp"

namespace velbra::requests::preferences {

namespace r = records;

shared::schema::Schema anyValue(const char* description) {
  return shared::schema::Schema{{"description", description}};
}

// Nested records are referred to by address: the table is built in place and never copied.
PreferenceRecordTable::PreferenceRecordTable() {
  using namespace shared::schema;
  group = Of<r::PreferenceGroup>("preferences.PreferenceGroup");
  group.field("id", &r::PreferenceGroup::id, string())
      .field("label", &r::PreferenceGroup::label, string());

  option = Of<r::PreferenceOption>("preferences.PreferenceOption");
  option.field("value", &r::PreferenceOption::value, string())
      .field("label", &r::PreferenceOption::label, string());

  setting = Of<r::PreferenceSetting>("preferences.PreferenceSetting");
  setting.field("id", &r::PreferenceSetting::id, string())
      .field("group", &r::PreferenceSetting::group, string())
      .field("label", &r::PreferenceSetting::label, string())
      .field("description", &r::PreferenceSetting::description, string())
      .field("kind", &r::PreferenceSetting::kind, oneOf({"switch", "choice", "integer", "text"}))
      .field("hidden", &r::PreferenceSetting::hidden, boolean())
      .field("defaultValue", &r::PreferenceSetting::defaultValue, anyValue("默认值"))
      .field("value", &r::PreferenceSetting::value, anyValue("当前值"))
      .list("options", &r::PreferenceSetting::options, option, "choice 的选项")
      .field("minimum", &r::PreferenceSetting::minimum, integer())
      .field("maximum", &r::PreferenceSetting::maximum, integer())
      .field("maxLength", &r::PreferenceSetting::maxLength, atLeast(0), "UTF-8 字节数")
      .field("picker", &r::PreferenceSetting::picker, oneOf({"directory"}));

  list.list("groups", &r::PreferencesListResult::groups, group)
      .list("settings", &r::PreferencesListResult::settings, setting);

  set.field("id", &r::PreferencesSetResult::id, string())
      .field("value", &r::PreferencesSetResult::value, anyValue("改后的取值"));
}

const PreferenceRecordTable& preferenceRecords() {
  static const PreferenceRecordTable table;
  return table;
}

}  // namespace velbra::requests::preferences
