#pragma once
// Keeps battery-backed cartridge RAM across runs. Stands between the runtime and the plug-in
// registry as its mapper factory: each cartridge it creates gets its battery storages filled
// from saves/<crc32All>.sav before the machine first runs, and writes them back when it is
// destroyed (eject, another cartridge, shutdown) and, during play, a second or two after the
// game last changed them (at most once a second; every 5 s while they keep changing), so that a
// crash loses only those seconds. The writes during play run on a thread of their own: a
// replaced file's blocks are freed as it goes, and on a busy disk that held the simulation
// thread up to 220 ms, longer than the sound queue holds. A write that waits (eject, another
// cartridge, shutdown, flushAll) first lets those finish. The file holds the battery storages in
// declaration order, back to back; it is replaced through a temporary file, so an interrupted
// or failed write leaves the previous save as it was.
// A save that cannot be loaded (another size, cut short) is never written over: it is renamed
// to <name>.sav.bak (or .bak.2, .bak.3, ... beside older kept copies) before the cartridge runs,
// and when even that fails the cartridge's RAM is not written back at all. Both, and every
// failed write, are logged and published as "cartridges.batterySave" for the window.
// Must be owned by a shared_ptr: each cartridge it creates keeps it alive.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "contracts/cartridges/cartridge_services.hpp"
#include "contracts/mappers/mapper_factory.hpp"
#include "platform/error_log.hpp"
#include "platform/events.hpp"

namespace velbra::infra::cartridges {

class BatterySaves final : public contracts::mappers::MapperFactory,
                           public contracts::cartridges::BatterySaveReport,
                           public std::enable_shared_from_this<BatterySaves> {
 public:
  // savesFolder: the user-data folder + "saves"; empty keeps nothing. events may be null.
  BatterySaves(std::shared_ptr<contracts::mappers::MapperFactory> inner,
               std::filesystem::path savesFolder, std::shared_ptr<platform::ErrorLog> errorLog,
               std::shared_ptr<platform::EventSink> events = nullptr);
  // Lets the writes during play finish.
  ~BatterySaves() override;

  contracts::mappers::PluginMatch match(const contracts::mappers::CartridgeImage& image) override;
  std::unique_ptr<contracts::mappers::MapperCartridge> create(
      const contracts::mappers::PluginMatch& match, const contracts::mappers::CartridgeImage& image,
      contracts::hardware::IrqOutput& irq, contracts::hardware::CartridgeHost& host) override;

  // Writes every live cartridge's battery RAM now. Simulation thread (or with the runtime
  // stopped).
  void flushAll();

  std::filesystem::path saveFile(std::uint32_t crc32All) const;

  std::vector<std::string> takeWriteFailures() override;

  class Tracked;

 private:
  friend class Tracked;
  // False when a save is there that was not loaded and could not be set aside either: then
  // the cartridge must never write over it.
  bool restore(contracts::mappers::MapperCartridge& cartridge, const std::filesystem::path& file);
  bool keepAside(const std::filesystem::path& file, const std::string& why);
  // The battery storages back to back, as the file holds them.
  std::vector<std::uint8_t> contents(contracts::mappers::MapperCartridge& cartridge) const;
  void writeFailed(const std::filesystem::path& file, const std::string& reason) noexcept;
  void logError(const std::string& code, const std::string& message,
                const std::filesystem::path& file,
                const std::filesystem::path& keptAs = {}) const noexcept;
  void publish(const char* kind, const std::string& message, const std::filesystem::path& file,
               const std::filesystem::path& keptAs = {}) const noexcept;
  void forget(Tracked* cartridge);
  // Hands a write during play to the writer thread (a later one of the same file not yet begun
  // takes its place). False once a write of that file failed there: play then stops writing it,
  // as a failure is said once; the waiting writes still try.
  bool writeLater(const std::filesystem::path& file, std::vector<std::uint8_t> bytes);
  // Until every write handed over is done.
  void drain();
  void writerLoop();

  std::shared_ptr<contracts::mappers::MapperFactory> inner_;
  std::filesystem::path folder_;
  std::shared_ptr<platform::ErrorLog> errorLog_;
  std::shared_ptr<platform::EventSink> events_;
  std::mutex lock_;
  std::vector<Tracked*> live_;
  std::mutex failuresLock_;  // its own: a write fails while lock_ is held
  std::vector<std::string> writeFailures_;
  std::mutex writerLock_;
  std::condition_variable writerWake_;
  std::condition_variable writerIdle_;
  std::deque<std::pair<std::filesystem::path, std::vector<std::uint8_t>>> writes_;
  std::set<std::filesystem::path> failedFiles_;
  bool writing_ = false;
  bool stopping_ = false;
  std::thread writer_;  // started at the first write during play
};

}  // namespace velbra::infra::cartridges
