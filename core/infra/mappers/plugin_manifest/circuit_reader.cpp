#include "infra/mappers/plugin_manifest/circuit_reader.hpp"

#include <nlohmann/json.hpp>

#include "infra/mappers/plugin_manifest/manifest_fields.hpp"
#include "shared/schema/schema.hpp"

namespace velbra::infra::mappers::manifest {

using nlohmann::json;
using namespace contracts::mappers;
namespace schema = shared::schema;

CircuitSpec readCircuitSpec(const json& value, std::string_view path) {
  schema::requireObject(value, path);
  schema::rejectUnknownFields(value, path, {"id", "type", "revA", "wire"});
  CircuitSpec spec;
  spec.id = readIdentifierField(value, "id", path, 32);
  // Whether the type exists is the host's question, asked when the plug-in is loaded.
  spec.type = readIdentifierField(value, "type", path, 32);
  spec.revA = readFlagField(value, "revA", path);
  if (const json* wire = schema::findMember(value, "wire")) {
    spec.wiring = readCircuitWiring(*wire, schema::fieldPath(path, "wire"));
  }
  return spec;
}

CircuitWiring readCircuitWiring(const json& value, std::string_view path) {
  schema::requireObject(value, path);
  schema::rejectUnknownFields(value, path, {"prg", "chr", "mirroring", "ram", "patternRam"});
  CircuitWiring wiring;
  readStringList(value, "prg", path, 8, wiring.prg);
  readStringList(value, "chr", path, 8, wiring.chr);
  wiring.mirroring = readFlagField(value, "mirroring", path);
  wiring.ram = readOptionalString(value, "ram", path, 1, 32).value_or("");
  wiring.patternRam = readOptionalString(value, "patternRam", path, 1, 32).value_or("");
  if (wiring.prg.empty() && wiring.chr.empty() && !wiring.mirroring && wiring.ram.empty() &&
      wiring.patternRam.empty()) {
    fail(path, " 至少要写 prg、chr、mirroring、ram、patternRam 之一");
  }
  return wiring;
}

void readStringList(const json& object, std::string_view key, std::string_view path,
                    std::size_t maxItems, std::vector<std::string>& out) {
  const json* items = readOptionalArray(object, key, path, 0, maxItems);
  if (items == nullptr) return;
  const std::string listPath = schema::fieldPath(path, key);
  for (std::size_t i = 0; i < items->size(); ++i) {
    out.push_back(schema::readString((*items)[i], schema::itemPath(listPath, i), 1, 32));
  }
}

}  // namespace velbra::infra::mappers::manifest
