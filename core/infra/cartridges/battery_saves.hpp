#pragma once
// Keeps battery-backed cartridge RAM across runs. Stands between the runtime and the plug-in
// registry as its mapper factory: each cartridge it creates gets its battery storages filled
// from saves/<crc32All>.sav before the machine first runs, and writes them back when it is
// destroyed (eject, another cartridge, shutdown). The file holds the battery storages in
// declaration order, back to back; it is replaced through a temporary file, so an interrupted
// write leaves the previous save. A file of the wrong size is logged and ignored. Must be owned
// by a shared_ptr: each cartridge it creates keeps it alive.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/mappers/mapper_factory.hpp"
#include "platform/error_log.hpp"

namespace velbra::infra::cartridges {

class BatterySaves final : public contracts::mappers::MapperFactory,
                           public std::enable_shared_from_this<BatterySaves> {
 public:
  // savesFolder: the user-data folder + "saves"; empty keeps nothing.
  BatterySaves(std::shared_ptr<contracts::mappers::MapperFactory> inner,
               std::filesystem::path savesFolder, std::shared_ptr<platform::ErrorLog> errorLog);

  contracts::mappers::PluginMatch match(const contracts::mappers::CartridgeImage& image) override;
  std::unique_ptr<contracts::mappers::MapperCartridge> create(
      const contracts::mappers::PluginMatch& match, const contracts::mappers::CartridgeImage& image,
      contracts::hardware::IrqOutput& irq, contracts::hardware::CartridgeHost& host) override;

  // Writes every live cartridge's battery RAM now. Simulation thread (or with the runtime
  // stopped).
  void flushAll();

  std::filesystem::path saveFile(std::uint32_t crc32All) const;

  class Tracked;

 private:
  friend class Tracked;
  void restore(contracts::mappers::MapperCartridge& cartridge, const std::filesystem::path& file) const;
  void store(contracts::mappers::MapperCartridge& cartridge, const std::filesystem::path& file) const;
  void logError(const std::string& code, const std::string& message,
                const std::filesystem::path& file) const noexcept;
  void forget(Tracked* cartridge);

  std::shared_ptr<contracts::mappers::MapperFactory> inner_;
  std::filesystem::path folder_;
  std::shared_ptr<platform::ErrorLog> errorLog_;
  std::mutex lock_;
  std::vector<Tracked*> live_;
};

}  // namespace velbra::infra::cartridges
