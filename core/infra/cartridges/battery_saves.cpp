#include "infra/cartridges/battery_saves.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <utility>

#include "contracts/hardware/storage_region.hpp"
#include "infra/mappers/registry/package_files.hpp"
#include "logic/cartridges/cartridge_record_table.hpp"
#include "platform/utf8_path.hpp"

namespace velbra::infra::cartridges {

namespace fs = std::filesystem;
namespace hw = contracts::hardware;
namespace mp = contracts::mappers;

namespace {

std::vector<hw::CartridgeStorage> batteryStorages(const mp::MapperCartridge& cartridge) {
  std::vector<hw::CartridgeStorage> out;
  for (auto& block : cartridge.storages()) {
    if (block.battery && block.kind == 1) out.push_back(block);
  }
  return out;
}

}  // namespace

// The created cartridge, unchanged on every path the machine uses (the bus sides are the
// inner chip's own), with its save written back when it goes.
class BatterySaves::Tracked final : public mp::MapperCartridge {
 public:
  Tracked(std::shared_ptr<BatterySaves> owner, std::unique_ptr<mp::MapperCartridge> inner,
          fs::path file, bool writable)
      : owner_(std::move(owner)),
        inner_(std::move(inner)),
        file_(std::move(file)),
        writable_(writable),
        written_(owner_->contents(*inner_)),
        seen_(written_) {}
  ~Tracked() override {
    flush();
    owner_->forget(this);
  }
  void flush() noexcept {
    if (!writable_) return;  // the save there was not loaded and could not be set aside
    owner_->drain();         // a write during play must not land after this one
    try {
      write(owner_->contents(*inner_));
    } catch (const std::exception& error) {
      owner_->writeFailed(file_, error.what());
    }
  }
  const fs::path& file() const { return file_; }

  // A crash or a power cut loses at most the last seconds of play: RAM that changed is written
  // once it stood still from one look to the next (a look a second while the machine runs), or
  // when it has kept changing for kSteadyWriter, or when the machine stops; never more often
  // than once per kLook.
  void betweenFrames(bool stopped) noexcept override {
    inner_->betweenFrames(stopped);
    if (!writable_ || failed_) return;
    const Clock::time_point now = Clock::now();
    if (!stopped && now < nextLook_) return;
    nextLook_ = now + kLook;
    try {
      std::vector<std::uint8_t> ram = owner_->contents(*inner_);
      if (ram == written_) {
        pending_ = false;
        seen_ = std::move(ram);
        return;
      }
      const bool settled = ram == seen_;
      if (!pending_) pending_ = true, changedAt_ = now;
      if ((stopped || settled || now - changedAt_ >= kSteadyWriter) && now >= nextWrite_) {
        if (!owner_->writeLater(file_, ram)) {
          failed_ = true;  // the writer said so
          return;
        }
        written_ = ram;
        pending_ = false;
        nextWrite_ = now + kLook;
      }
      seen_ = std::move(ram);
    } catch (const std::exception& error) {
      // Said once; eject and the exit still try (and report) again.
      failed_ = true;
      owner_->writeFailed(file_, error.what());
    }
  }

  hw::BusDevice& cpuSide() override { return inner_->cpuSide(); }
  hw::BusDevice& ppuSide() override { return inner_->ppuSide(); }
  hw::NametableMapping nametableMapping(std::uint16_t a) override {
    return inner_->nametableMapping(a);
  }
  void reset(bool hard) override { inner_->reset(hard); }
  void input(const hw::InputEvent* event) override { inner_->input(event); }
  bool wantsPpuAddresses() const override { return inner_->wantsPpuAddresses(); }
  void ppuAddressObserved(std::uint16_t a) override { inner_->ppuAddressObserved(a); }
  hw::MapperCircuit* a12Circuit() override { return inner_->a12Circuit(); }
  hw::WriteReach cpuWriteReach(std::uint16_t a, std::uint8_t value) const override {
    return inner_->cpuWriteReach(a, value);
  }
  const hw::PpuAddressSet* watchedPpuAddresses() const override {
    return inner_->watchedPpuAddresses();
  }
  // The inner chip's pages: without them every access of a battery cartridge went the slow way
  // through the sides, and a lagging picture unit was caught up at every one.
  const hw::CartridgeView* view() const override { return inner_->view(); }
  void setViewListener(hw::CartridgeViewListener* listener) override {
    inner_->setViewListener(listener);
  }
  void saveState(std::vector<std::uint8_t>& out) const override { inner_->saveState(out); }
  void loadState(hw::StateReader& in) override { inner_->loadState(in); }
  std::vector<hw::CartridgeStorage> storages() const override { return inner_->storages(); }
  hw::StorageRegion* storage(std::string_view id) override { return inner_->storage(id); }
  bool pokeStorage(std::string_view id, std::uint64_t offset, std::uint8_t value) override {
    return inner_->pokeStorage(id, offset, value);
  }
  hw::CartridgeAddress describeAddress(bool ppu, std::uint16_t a) const override {
    return inner_->describeAddress(ppu, a);
  }
  std::vector<std::string> stateItems() const override { return inner_->stateItems(); }
  std::optional<std::uint32_t> stateValue(std::string_view name) const override {
    return inner_->stateValue(name);
  }
  std::optional<mp::ScriptFailure> scriptError() const override { return inner_->scriptError(); }
  std::vector<std::string> logLines() const override { return inner_->logLines(); }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kLook{1};
  static constexpr std::chrono::seconds kSteadyWriter{5};

  void write(const std::vector<std::uint8_t>& bytes) {
    mappers::writeFileAtomically(file_, bytes);
    written_ = bytes;
    pending_ = false;
  }

  std::shared_ptr<BatterySaves> owner_;
  std::unique_ptr<mp::MapperCartridge> inner_;
  fs::path file_;
  const bool writable_;
  // Simulation thread only: what the file holds as far as this cartridge wrote or read it, the
  // RAM at the last look, and when the oldest change not yet written was seen.
  std::vector<std::uint8_t> written_;
  std::vector<std::uint8_t> seen_;
  Clock::time_point nextLook_{};
  Clock::time_point nextWrite_{};
  Clock::time_point changedAt_{};
  bool pending_ = false;
  bool failed_ = false;
};

BatterySaves::BatterySaves(std::shared_ptr<mp::MapperFactory> inner, fs::path savesFolder,
                           std::shared_ptr<platform::ErrorLog> errorLog,
                           std::shared_ptr<platform::EventSink> events)
    : inner_(std::move(inner)),
      folder_(std::move(savesFolder)),
      errorLog_(std::move(errorLog)),
      events_(std::move(events)) {}

mp::PluginMatch BatterySaves::match(const mp::CartridgeImage& image) {
  return inner_->match(image);
}

fs::path BatterySaves::saveFile(std::uint32_t crc32All) const {
  char name[16];
  std::snprintf(name, sizeof name, "%08X.sav", static_cast<unsigned>(crc32All));
  return folder_ / name;
}

std::unique_ptr<mp::MapperCartridge> BatterySaves::create(const mp::PluginMatch& match,
                                                          const mp::CartridgeImage& image,
                                                          hw::IrqOutput& irq,
                                                          hw::CartridgeHost& host) {
  auto cartridge = inner_->create(match, image, irq, host);
  if (folder_.empty() || batteryStorages(*cartridge).empty()) return cartridge;
  const fs::path file = saveFile(image.crc32All);
  {
    // The same cartridge loaded again: the one still in the slot writes its RAM first, so the
    // new one starts from the latest save rather than the one before.
    std::lock_guard guard(lock_);
    for (Tracked* other : live_) {
      if (other->file() == file) other->flush();
    }
  }
  const bool writable = restore(*cartridge, file);
  auto tracked =
      std::make_unique<Tracked>(shared_from_this(), std::move(cartridge), file, writable);
  std::lock_guard guard(lock_);
  live_.push_back(tracked.get());
  return tracked;
}

BatterySaves::~BatterySaves() {
  {
    std::lock_guard guard(writerLock_);
    stopping_ = true;
  }
  writerWake_.notify_one();
  if (writer_.joinable()) writer_.join();
}

bool BatterySaves::writeLater(const fs::path& file, std::vector<std::uint8_t> bytes) {
  {
    std::lock_guard guard(writerLock_);
    if (failedFiles_.contains(file)) return false;
    const auto queued = std::find_if(writes_.begin(), writes_.end(),
                                     [&](const auto& write) { return write.first == file; });
    if (queued != writes_.end()) {
      queued->second = std::move(bytes);
    } else {
      writes_.emplace_back(file, std::move(bytes));
    }
    if (!writer_.joinable()) writer_ = std::thread([this] { writerLoop(); });
  }
  writerWake_.notify_one();
  return true;
}

void BatterySaves::drain() {
  std::unique_lock guard(writerLock_);
  writerIdle_.wait(guard, [this] { return writes_.empty() && !writing_; });
}

void BatterySaves::writerLoop() {
  std::unique_lock guard(writerLock_);
  while (true) {
    writerWake_.wait(guard, [this] { return stopping_ || !writes_.empty(); });
    if (writes_.empty()) return;  // stopping, everything written
    auto [file, bytes] = std::move(writes_.front());
    writes_.pop_front();
    writing_ = true;
    guard.unlock();
    bool failed = false;
    try {
      mappers::writeFileAtomically(file, bytes);
    } catch (const std::exception& error) {
      failed = true;
      writeFailed(file, error.what());
    }
    guard.lock();
    if (failed) failedFiles_.insert(file);
    writing_ = false;
    if (writes_.empty()) writerIdle_.notify_all();
  }
}

void BatterySaves::flushAll() {
  std::lock_guard guard(lock_);
  for (Tracked* cartridge : live_) cartridge->flush();
}

void BatterySaves::forget(Tracked* cartridge) {
  std::lock_guard guard(lock_);
  std::erase(live_, cartridge);
}

bool BatterySaves::restore(mp::MapperCartridge& cartridge, const fs::path& file) {
  std::error_code error;
  const fs::file_status status = fs::status(file, error);
  if (error || status.type() == fs::file_type::not_found) return true;  // nothing saved yet
  // Anything else there (a folder, a FIFO) is no save; the write reports what it finds.
  if (status.type() != fs::file_type::regular) return true;
  const auto blocks = batteryStorages(cartridge);
  std::uint64_t total = 0;
  for (const auto& block : blocks) total += block.size;
  const std::uintmax_t size = fs::file_size(file, error);
  if (error || size != total) {
    return keepAside(file, "存档大小为 " + std::to_string(error ? 0 : size) +
                               " 字节，卡带的电池存储共 " + std::to_string(total) + " 字节");
  }
  std::vector<char> bytes(static_cast<std::size_t>(size));
  std::ifstream in(file, std::ios::binary);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) {
    return keepAside(file, "存档读取不完整");
  }
  std::uint64_t offset = 0;
  for (const auto& block : blocks) {
    hw::StorageRegion* region = cartridge.storage(block.id);
    for (std::uint64_t i = 0; region && i < block.size; ++i) {
      region->write(i, static_cast<std::uint8_t>(bytes[offset + i]));
    }
    offset += block.size;
  }
  return true;
}

bool BatterySaves::keepAside(const fs::path& file, const std::string& why) {
  // The notice names the files first: a notice shows its first lines only.
  // A save of another program or layout may be all the user has: it moves to a name of its
  // own, never over an older kept copy, before this cartridge can write there.
  fs::path kept;
  int failure = 0;
  for (int n = 1; n <= 1000; ++n) {
    kept = file;
    kept += n == 1 ? std::string(".bak") : ".bak." + std::to_string(n);
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) {
      failure = 0;
      break;
    }
    failure = errno;
    if (failure != EEXIST) break;
  }
  const std::string name = mappers::fileNameText(file);
  if (failure != 0) {
    logError("cartridges.batterySaveIgnored",
             why + "，未载入，也无法改名保留：" + std::strerror(failure), file);
    publish("protected",
            "卡带存档 " + name +
                " 没有载入，也无法改名保留，这次游戏里的存档不会写入，以免覆盖它（" + why + "；" +
                std::strerror(failure) + "）",
            file);
    return false;
  }
  const std::string keptName = mappers::fileNameText(kept);
  logError("cartridges.batterySaveIgnored", why + "，未载入", file, kept);
  publish("kept",
          "卡带存档 " + name + " 没有载入，已改名为 " + keptName + " 保留，新的存档写入 " + name +
              "（" + why + "）",
          file, kept);
  return true;
}

std::vector<std::uint8_t> BatterySaves::contents(mp::MapperCartridge& cartridge) const {
  std::vector<std::uint8_t> bytes;
  for (const auto& block : batteryStorages(cartridge)) {
    const hw::StorageRegion* region = cartridge.storage(block.id);
    const std::size_t at = bytes.size();
    bytes.resize(at + block.size);
    if (region) region->readRange(0, std::span(bytes).subspan(at, block.size));
  }
  return bytes;
}

void BatterySaves::writeFailed(const fs::path& file, const std::string& reason) noexcept {
  try {
    const std::string message = "卡带存档没能写入 " + mappers::fileNameText(file) +
                                "，原有的存档文件没有改动，这次游戏里的存档没有保存（" + reason +
                                "）";
    logError("cartridges.batterySaveFailed", reason, file);
    publish("failed", message, file);
    std::lock_guard guard(failuresLock_);
    writeFailures_.push_back(message);
  } catch (...) {
  }
}

std::vector<std::string> BatterySaves::takeWriteFailures() {
  std::lock_guard guard(failuresLock_);
  return std::exchange(writeFailures_, {});
}

void BatterySaves::logError(const std::string& code, const std::string& message,
                            const fs::path& file, const fs::path& keptAs) const noexcept {
  if (!errorLog_) return;
  try {
    nlohmann::json context{{"file", mappers::fileNameText(file)}};
    if (!keptAs.empty()) context["keptAs"] = mappers::fileNameText(keptAs);
    errorLog_->record({"cartridges", code, message, std::move(context)});
  } catch (...) {
  }
}

void BatterySaves::publish(const char* kind, const std::string& message, const fs::path& file,
                           const fs::path& keptAs) const noexcept {
  if (!events_) return;
  try {
    logic::cartridges::BatterySaveNotice notice{kind, message, mappers::fileNameText(file), {}};
    if (!keptAs.empty()) notice.keptAs = mappers::fileNameText(keptAs);
    events_->publish("cartridges.batterySave",
                     logic::cartridges::cartridgeRecords().batterySave.write(notice));
  } catch (...) {
  }
}

}  // namespace velbra::infra::cartridges
