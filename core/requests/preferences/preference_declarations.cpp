#include "requests/preferences/preference_declarations.hpp"

#include <utility>

namespace velbra::requests::preferences {
namespace records = contracts::preferences;
namespace {

records::PreferenceDeclaration item(std::string id, std::string label, std::string description,
                                    records::PreferenceKind kind) {
  records::PreferenceDeclaration declaration;
  declaration.group = id.substr(0, id.find('.'));
  declaration.id = std::move(id);
  declaration.label = std::move(label);
  declaration.description = std::move(description);
  declaration.kind = kind;
  declaration.maxLength = 256;
  return declaration;
}

}  // namespace

records::PreferenceDeclaration choiceItem(std::string id, std::string label,
                                          std::string description,
                                          std::vector<records::PreferenceOption> options,
                                          std::string defaultValue) {
  auto declaration = item(std::move(id), std::move(label), std::move(description),
                          records::PreferenceKind::kChoice);
  declaration.options = std::move(options);
  declaration.defaultValue = std::move(defaultValue);
  return declaration;
}

records::PreferenceDeclaration switchItem(std::string id, std::string label,
                                          std::string description, bool defaultValue) {
  auto declaration = item(std::move(id), std::move(label), std::move(description),
                          records::PreferenceKind::kSwitch);
  declaration.defaultValue = defaultValue;
  return declaration;
}

records::PreferenceDeclaration integerItem(std::string id, std::string label,
                                           std::string description, std::int64_t minimum,
                                           std::int64_t maximum, std::int64_t defaultValue) {
  auto declaration = item(std::move(id), std::move(label), std::move(description),
                          records::PreferenceKind::kInteger);
  declaration.minimum = minimum;
  declaration.maximum = maximum;
  declaration.defaultValue = defaultValue;
  return declaration;
}

records::PreferenceDeclaration folderItem(std::string id, std::string label,
                                          std::string description) {
  auto declaration =
      item(std::move(id), std::move(label), std::move(description), records::PreferenceKind::kText);
  declaration.maxLength = 260;
  declaration.picker = "directory";
  declaration.defaultValue = std::string();
  return declaration;
}

}  // namespace velbra::requests::preferences
