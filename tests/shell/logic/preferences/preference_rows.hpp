#pragma once
// Finding a row of the preferences view by its setting id.

#include <string>

#include "velbra/shell/contracts/preferences_model.hpp"

namespace velbra::tests::settings {

// Null when no shown group has the row.
inline const win32::contracts::PreferenceRow* rowOf(const win32::contracts::PreferencesView& view,
                                                    const std::string& id) {
  for (const auto& group : view.groups)
    for (const auto& row : group.rows)
      if (row.id == id) return &row;
  return nullptr;
}

}  // namespace velbra::tests::settings
