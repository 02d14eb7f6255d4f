#include "bootstrap/hardware/standard_circuit_catalog.hpp"
#include "bootstrap/hardware/standard_hardware_catalog.hpp"
#include "platform/program_identity.hpp"
#include "platform/utf8_path.hpp"
#include "requests/host/module_table.hpp"
#include "requests/mappers/mapper_requests.hpp"
#include "requests/mappers/plugin_registry_factory.hpp"
#include "requests/mappers/shipped_plugins.hpp"
#include "requests/preferences/preference_declarations.hpp"

namespace velbra::requests::host {

void registerMappers(bootstrap::ModuleRegistry& registry) {
  auto preferences = registry.get<contracts::preferences::PreferenceService>();
  preferences->registerGroup({"mappers", "mapper 插件"});
  preferences->registerItem(preferences::folderItem(
      "mappers.developmentDirectory", "开发中的插件目录",
      "目录下每个子目录是一个未打包的 mapper 插件（含 manifest.json 与 "
      "main."
      "js），优先于同标识的已安装插件；改动插件后重新加载就能生效，不用反复打包。留空时不使用。"));

  mappers::PluginRegistryInputs inputs;
  inputs.bundledFolder = registry.bundledPluginsPath;
  inputs.userFolder = registry.userDataPath / "plugins";
  inputs.savesFolder = registry.userDataPath / "saves";
  // Weak in both directions: the registry holds this getter and the preferences hold the
  // listener below, so strong references would keep both alive for ever.
  inputs.developmentFolder = [weak = std::weak_ptr(preferences)]() -> std::filesystem::path {
    const auto live = weak.lock();
    if (!live) return {};
    const auto value = live->get("mappers.developmentDirectory");
    const auto* text = std::get_if<std::string>(&value);
    return text && !text->empty() ? platform::pathFromUtf8(*text) : std::filesystem::path();
  };
  inputs.hostModels = {"fc"};
  auto hardware = std::make_shared<bootstrap::hardware::StandardHardwareCatalog>();
  registry.provide<contracts::hardware::HardwareCatalog>(hardware);
  inputs.circuitCatalog = std::make_shared<bootstrap::hardware::StandardCircuitCatalog>();
  inputs.hardwareCatalog = hardware;
  inputs.errorLog = registry.errorLog;
  inputs.events = registry.events;
  inputs.shippedDigests = mappers::shippedPluginDigests();
  // A trial passed holds for the same bytes under the same build only: the build id changes
  // with any change of the program's code. Without one nothing is remembered.
  if (const std::string build = platform::programBuildId(); !build.empty()) {
    inputs.trialRecordFile = registry.userDataPath / "cache" / "plugin-trials.json";
    inputs.programIdentity = std::string(bootstrap::kCoreVersion) + "+" + build;
  }

  auto plugins = mappers::makePluginRegistry(std::move(inputs));
  preferences->subscribe(
      [weak = std::weak_ptr(plugins.service)](const std::string& id,
                                              const contracts::preferences::PreferenceValue&) {
        if (id != "mappers.developmentDirectory") return;
        if (auto live = weak.lock()) live->reload();
      });
  registry.provide<contracts::mappers::MapperService>(plugins.service);
  registry.provide<contracts::mappers::MapperFactory>(plugins.factory);
  registry.provide<contracts::cartridges::BatterySaveReport>(plugins.batterySaves);
  mappers::addMapperRequests(registry.router, plugins.service);
}

}  // namespace velbra::requests::host
