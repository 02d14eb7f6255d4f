// The checks between sections (references, duplicates, overlaps) run here once all sections
// are read; none are in place yet.

#include "infra/mappers/plugin_manifest/manifest_sections.hpp"

namespace velbra::infra::mappers::manifest {

void checkManifest(const PluginManifest&) {}

}  // namespace velbra::infra::mappers::manifest
