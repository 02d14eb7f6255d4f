#pragma once
// Every mapper plug-in the program knows, from three sources: the built-in folder (.emap
// files), the user folder (.emap files named after their id, plus state.json with the
// disabled ids) and the development folder (one unpacked plug-in per subfolder). Each package
// is read, checked and trial-loaded once (a built-in package whose bytes passed under this very
// build before is not tried again); the loaded plug-ins are shared and never change, so a
// reload only affects later matches. One mutex guards the loaded list and the disabled set;
// slow work (reading and trial-loading packages) runs outside it, events are published after it.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "contracts/hardware/cartridge_device.hpp"
#include "contracts/hardware/mapper_circuit.hpp"
#include "contracts/mappers/mapper_factory.hpp"
#include "contracts/mappers/mapper_service.hpp"
#include "contracts/mappers/script_limits.hpp"
#include "infra/mappers/loaded_plugin.hpp"
#include "infra/mappers/plugin_package/plugin_package.hpp"
#include "platform/error_log.hpp"
#include "platform/events.hpp"

namespace velbra::infra::mappers {

enum class PluginSource : int { builtIn = 0, user = 1, development = 2 };

struct PluginRegistrySettings {
  std::filesystem::path builtInFolder;  // empty: none
  std::filesystem::path userFolder;     // empty: installs live in memory, no state.json
  // Asked at every scan (the preference mappers.developmentDirectory); may be empty.
  std::function<std::filesystem::path()> developmentFolder;
  std::set<std::string> hostModels{"fc"};
  std::shared_ptr<platform::ErrorLog> errorLog;
  std::shared_ptr<platform::EventSink> events;
  contracts::mappers::ScriptLimits limits;
  std::shared_ptr<const contracts::hardware::CircuitCatalog> circuits;
  std::shared_ptr<const contracts::hardware::HardwareCatalog> hardwareCatalog;
  // SHA-256 (lower-case hex, packageDigest) of the packages this build ships. A built-in
  // folder's package with one of these digests is the one the build tested: its trial is not
  // failed by the time limit alone, which a busy machine can exceed at start.
  std::set<std::string, std::less<>> shippedDigests;
  // Where the built-in folder's packages that passed their trial are remembered between
  // starts (by digest), and the identity of the program whose trial they passed; with either
  // empty every scan trial-loads every package. User and development packages always get
  // their trial.
  std::filesystem::path trialRecordFile;
  std::string programIdentity;
};

struct PluginEntry {
  std::shared_ptr<const LoadedPlugin> plugin;
  PluginSource source = PluginSource::builtIn;
  std::filesystem::path path;  // user packages stored on disk only
};

class PluginRegistry final : public contracts::mappers::MapperService,
                             public contracts::mappers::MapperFactory {
 public:
  // Loads state.json, then scans the three sources; bad packages are logged and skipped.
  explicit PluginRegistry(PluginRegistrySettings settings);

  // MapperService
  std::vector<contracts::mappers::MapperSummary> list() override;
  contracts::mappers::MapperDetail info(std::string_view id) override;
  contracts::mappers::MapperSummary install(std::string_view path) override;
  void uninstall(std::string_view id) override;
  contracts::mappers::MapperSummary setEnabled(std::string_view id, bool enabled) override;
  std::vector<contracts::mappers::MapperSummary> reload() override;
  std::vector<contracts::mappers::MapperFailure> developmentFailures() override;

  // MapperFactory
  contracts::mappers::PluginMatch match(const contracts::mappers::CartridgeImage& image) override;
  std::unique_ptr<contracts::mappers::MapperCartridge> create(
      const contracts::mappers::PluginMatch& match, const contracts::mappers::CartridgeImage& image,
      contracts::hardware::IrqOutput& irq, contracts::hardware::CartridgeHost& host) override;

  // Reads, checks and trial-loads one package; the registry's state is not touched.
  std::shared_ptr<const LoadedPlugin> loadPlugin(PluginPackage package) const;

  // How a package's script is tried while it loads.
  enum class Trial {
    full,     // under the settings' limits
    shipped,  // a package of this build: the time limit is generous, the others hold
    passed,   // these bytes passed under this program before: no trial
  };

 private:
  std::shared_ptr<const LoadedPlugin> loadPlugin(PluginPackage package, Trial trial) const;
  std::set<std::string, std::less<>> readTrialRecord() const;
  void writeTrialRecord(const std::set<std::string, std::less<>>& passed) const;

  using Entries = std::vector<PluginEntry>;
  using IdSet = std::set<std::string, std::less<>>;
  // One entry per id, by id, after the precedence between sources and versions.
  static std::vector<const PluginEntry*> effectivePlugins(const Entries& loaded);
  static const PluginEntry* findPlugin(const std::vector<const PluginEntry*>& effective,
                                       std::string_view id);

  using Failures = std::vector<contracts::mappers::MapperFailure>;
  Entries scanAll(Failures& developmentFailures) const;
  void scanPackageFolder(const std::filesystem::path& folder, PluginSource source,
                         Entries& out) const;
  void scanDevelopmentFolder(Entries& out, Failures& failures) const;
  // Anything but a readable state.json of known content is logged as "mappers.invalidState".
  IdSet loadState() const;
  // CoreError "mappers.saveFailed" when the file cannot be written.
  void saveState(const IdSet& ids) const;
  void logFailure(const std::string& code, const std::string& message,
                  const std::string& file) const;
  void publishChanged(const std::string* id) const;
  contracts::mappers::MapperSummary summaryOf(const PluginEntry& entry) const;

  const PluginRegistrySettings settings_;
  std::mutex lock_;
  Entries loaded_;
  IdSet disabledIds_;
  Failures developmentFailures_;
};

}  // namespace velbra::infra::mappers
