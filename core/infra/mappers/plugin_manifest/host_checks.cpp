#include "infra/mappers/plugin_manifest/host_checks.hpp"

#include <string>

#include "shared/core_error.hpp"

namespace velbra::infra::mappers {
namespace {

using contracts::hardware::CartridgeHardware;
using contracts::hardware::DeviceDeclaration;
using contracts::hardware::HardwareCatalog;

[[noreturn]] void refuse(std::string message) {
  throw shared::CoreError("mappers.invalidPackage", std::move(message));
}

void checkDevice(const std::string& pluginId, const std::string& place, bool onBus,
                 const DeviceDeclaration& device, const HardwareCatalog* catalog) {
  const std::string prefix = "插件 " + pluginId + " 的 " + place + " 里的设备 " + device.id;
  if (catalog == nullptr || !catalog->contains(onBus, device.device)) {
    refuse(prefix + " 用了主机里没有的类型：" + device.device);
  }
  if (std::string reason = catalog->validate(onBus, device); !reason.empty()) {
    refuse(prefix + "：" + reason);
  }
}

void checkDeclaration(const std::string& pluginId, const std::string& place,
                      const CartridgeHardware& hardware, const HardwareCatalog* catalog) {
  for (const auto& device : hardware.ports) checkDevice(pluginId, place, false, device, catalog);
  for (const auto& device : hardware.bus) checkDevice(pluginId, place, true, device, catalog);
}

}  // namespace

void checkHardwareDevices(const contracts::mappers::PluginManifest& manifest,
                          const HardwareCatalog* catalog) {
  checkDeclaration(manifest.id, "hardware", manifest.hardware, catalog);
  for (const auto& [name, hardware] : manifest.profiles) {
    checkDeclaration(manifest.id, "profiles." + name, hardware, catalog);
  }
}

void checkCircuitTypes(const contracts::mappers::PluginManifest& manifest,
                       const contracts::hardware::CircuitCatalog* catalog) {
  for (const auto& circuit : manifest.circuits) {
    if (catalog == nullptr || !catalog->contains(circuit.type)) {
      refuse("插件 " + manifest.id + " 引用了主机里没有的电路：" + circuit.type);
    }
  }
}

}  // namespace velbra::infra::mappers
