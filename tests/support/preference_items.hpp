#pragma once
// A preference declaration with the fields every item has; its group is the id's part before
// the dot. The caller adds the kind's own fields (range, options, length, hidden).

#include <string>
#include <utility>

#include "contracts/preferences/preference_service.hpp"

namespace velbra::testsupport {

inline contracts::preferences::PreferenceDeclaration preferenceItem(
    std::string id, std::string label, contracts::preferences::PreferenceKind kind,
    contracts::preferences::PreferenceValue defaultValue) {
  contracts::preferences::PreferenceDeclaration d;
  d.group = id.substr(0, id.find('.'));
  d.id = std::move(id);
  d.label = std::move(label);
  d.kind = kind;
  d.defaultValue = std::move(defaultValue);
  return d;
}

}  // namespace velbra::testsupport
