#include "fc_runner/builtin_choice.hpp"

#include <memory>
#include <utility>

#include "bootstrap/hardware/standard_circuit_catalog.hpp"
#include "bootstrap/hardware/standard_hardware_catalog.hpp"
#include "fc_runner/plugin_cartridge.hpp"
#include "infra/mappers/plugin_package/package_reader.hpp"
#include "infra/mappers/registry/package_files.hpp"
#include "infra/mappers/registry/plugin_registry.hpp"
#include "platform/error_log.hpp"
#include "platform/events.hpp"

namespace velbra::fctest {

namespace {

// A run of the test machine has nobody to show registry events or skipped packages to; a
// broken package surfaces as the match failing.
class NoEvents final : public platform::EventSink {
 public:
  void publish(std::string_view, const nlohmann::json&) override {}
};

class NoErrorLog final : public platform::ErrorLog {
 public:
  void record(const platform::ErrorLogEntry&) noexcept override {}
};

}  // namespace

BuiltInChoice runnerOnBuiltInPlugin(std::span<const std::uint8_t> inesFile,
                                    const std::filesystem::path& pluginFolder) {
  infra::mappers::PluginRegistrySettings settings;
  settings.builtInFolder = pluginFolder;
  settings.limits = testScriptLimits();
  settings.errorLog = std::make_shared<NoErrorLog>();
  settings.events = std::make_shared<NoEvents>();
  settings.circuits = std::make_shared<bootstrap::hardware::StandardCircuitCatalog>();
  settings.hardwareCatalog = std::make_shared<bootstrap::hardware::StandardHardwareCatalog>();
  infra::mappers::PluginRegistry registry(std::move(settings));
  std::string id = registry.match(cartridgeImageOf(inesFile)).pluginId;
  const auto package = infra::mappers::readPackageArchive(
      infra::mappers::readPackageBytes(pluginFolder / (id + ".emap")));
  return {std::move(id), TestRomRunner::withPlugin(inesFile, package.manifest, package.script)};
}

}  // namespace velbra::fctest
