// The sections of what a cartridge keeps and brings: state, tables, tape, circuits, settings
// and the hardware declaration.

#include <nlohmann/json.hpp>

#include "infra/mappers/plugin_manifest/circuit_reader.hpp"
#include "infra/mappers/plugin_manifest/manifest_fields.hpp"
#include "infra/mappers/plugin_manifest/manifest_sections.hpp"
#include "infra/mappers/plugin_manifest/section_items.hpp"
#include "infra/mappers/plugin_manifest/value_reader.hpp"

namespace velbra::infra::mappers::manifest {

using nlohmann::json;
namespace schema = shared::schema;

void readStateSection(const json& document, PluginManifest& manifest) {
  readItems(readOptionalArray(document, "state", "manifest", 0, 64), "state", manifest.state,
            readStateSpec);
}

void readTableSection(const json& document, PluginManifest& manifest) {
  readItems(readOptionalArray(document, "tables", "manifest", 0, 16), "tables", manifest.tables,
            readTableSpec);
}

void readTapeSection(const json& document, PluginManifest& manifest) {
  if (const json* tape = schema::findMember(document, "tape")) {
    manifest.tape = readTapeSpec(*tape, "manifest.tape");
  }
}

void readCircuitSection(const json& document, PluginManifest& manifest) {
  readItems(readOptionalArray(document, "circuits", "manifest", 0, 4), "circuits",
            manifest.circuits, readCircuitSpec);
}

void readSettingSection(const json& document, PluginManifest& manifest) {
  readItems(readOptionalArray(document, "settings", "manifest", 0, 32), "settings",
            manifest.settings, readSettingSpec);
}

void readHardwareSection(const json& document, PluginManifest& manifest) {
  if (const json* hardware = schema::findMember(document, "hardware")) {
    manifest.hardware = readHardwareDeclaration(*hardware, "manifest.hardware");
  }
}

}  // namespace velbra::infra::mappers::manifest
