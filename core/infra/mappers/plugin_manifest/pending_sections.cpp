// Sections whose item readers are not written yet: state, tables, tape, circuits, settings
// and the hardware declarations. Their containers are checked with the document's own bounds;
// any content is refused rather than silently ignored, so no package is accepted on the
// strength of declarations nobody has checked.

#include <nlohmann/json.hpp>

#include "infra/mappers/plugin_manifest/manifest_fields.hpp"
#include "infra/mappers/plugin_manifest/manifest_sections.hpp"
#include "shared/schema/schema.hpp"

namespace velbra::infra::mappers::manifest {
namespace {

using nlohmann::json;
namespace schema = shared::schema;

void refuseItems(const json& document, std::string_view key, std::size_t maxCount) {
  const json* items = readOptionalArray(document, key, "manifest", 0, maxCount);
  if (items != nullptr && !items->empty()) {
    fail(schema::itemPath(schema::fieldPath("manifest", key), 0), " 暂不支持");
  }
}

}  // namespace

void readStateSection(const json& document, PluginManifest&) { refuseItems(document, "state", 64); }

void readTableSection(const json& document, PluginManifest&) { refuseItems(document, "tables", 16); }

void readTapeSection(const json& document, PluginManifest&) {
  if (schema::findMember(document, "tape") != nullptr) fail("manifest.tape", " 暂不支持");
}

void readCircuitSection(const json& document, PluginManifest&) {
  refuseItems(document, "circuits", 4);
}

void readSettingSection(const json& document, PluginManifest&) {
  refuseItems(document, "settings", 32);
}

void readHardwareSection(const json& document, PluginManifest& manifest) {
  if (const json* hardware = schema::findMember(document, "hardware")) {
    manifest.hardware = readHardwareDeclaration(*hardware, "manifest.hardware");
  }
}

// An empty object declares no extra hardware.
contracts::hardware::CartridgeHardware readHardwareDeclaration(const json& value,
                                                              std::string_view path) {
  schema::requireObject(value, path);
  if (!value.empty()) fail(path, " 暂不支持");
  return {};
}

}  // namespace velbra::infra::mappers::manifest
