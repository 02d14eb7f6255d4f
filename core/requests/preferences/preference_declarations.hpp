#pragma once
// Short forms for the preference items the modules declare: every item has maxLength 256,
// is shown and has no picker unless it says otherwise.

#include <cstdint>
#include <string>
#include <vector>

#include "contracts/preferences/preference_service.hpp"

namespace velbra::requests::preferences {

contracts::preferences::PreferenceDeclaration choiceItem(
    std::string id, std::string label, std::string description,
    std::vector<contracts::preferences::PreferenceOption> options, std::string defaultValue);
contracts::preferences::PreferenceDeclaration switchItem(std::string id, std::string label,
                                                         std::string description,
                                                         bool defaultValue);
contracts::preferences::PreferenceDeclaration integerItem(std::string id, std::string label,
                                                          std::string description,
                                                          std::int64_t minimum,
                                                          std::int64_t maximum,
                                                          std::int64_t defaultValue);
// A text item holding a folder path: picker "directory", maxLength 260, empty by default.
contracts::preferences::PreferenceDeclaration folderItem(std::string id, std::string label,
                                                         std::string description);

}  // namespace velbra::requests::preferences
