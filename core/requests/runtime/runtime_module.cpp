#include "bootstrap/host/media_relays.hpp"
#include "bootstrap/machine_catalog/machine_catalog.hpp"
#include "contracts/hardware/floppy_drives.hpp"
#include "logic/runtime/simulation_runtime.hpp"
#include "platform/thread_priority.hpp"
#include "requests/host/module_table.hpp"
#include "requests/runtime/runtime_requests.hpp"

namespace velbra::requests::host {

void registerRuntime(bootstrap::ModuleRegistry& registry) {
  // Filed under their own types: the media module gives them their targets later.
  auto printerRelay = std::make_shared<bootstrap::PrinterOutputRelay>();
  registry.provide<bootstrap::PrinterOutputRelay>(printerRelay);
  auto floppyRelay = std::make_shared<bootstrap::FloppyActivityRelay>();
  registry.provide<bootstrap::FloppyActivityRelay>(floppyRelay);

  auto catalog = std::make_shared<bootstrap::MachineCatalog>(
      registry.get<contracts::hardware::HardwareCatalog>(), printerRelay, floppyRelay);
  const auto& deck = catalog->tapeDeck();
  registry.provide<contracts::hardware::TapeControl>(deck);
  registry.provide<contracts::hardware::TapeLiveControl>(deck);
  const auto drives = catalog->floppyDrives();
  registry.provide<contracts::hardware::FloppyDrives>(
      std::make_shared<contracts::hardware::FloppyDrives>(
          contracts::hardware::FloppyDrives{{drives.a, drives.b}}));

  logic::runtime::RuntimeDependencies dependencies;
  dependencies.machineFactory = catalog;
  dependencies.mapperFactory = registry.get<contracts::mappers::MapperFactory>();
  dependencies.frameOutput = registry.frames;
  dependencies.audioOutput = registry.get<platform::AudioOutput>();
  dependencies.events = registry.events;
  dependencies.errorLog = registry.errorLog;
  dependencies.framesPerSecond = -1.0;  // every machine at its own rate
  // The sound queue holds a frame or two: a frame late on a busy computer is a hole in the sound.
  dependencies.threadStartHook = []() -> std::shared_ptr<void> {
    return std::make_shared<platform::ThreadPriorityBoost>();
  };
  auto runtime = std::make_shared<logic::runtime::SimulationRuntime>(std::move(dependencies));
  registry.provide<contracts::runtime::RuntimeService>(runtime);
  runtime::addRuntimeRequests(registry.router, runtime);
  registry.stopHooks.push_back([runtime] { runtime->shutdown(); });
}

}  // namespace velbra::requests::host
