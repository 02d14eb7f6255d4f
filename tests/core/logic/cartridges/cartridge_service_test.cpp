// The cartridges requests over the real runtime and FC machine, with the plug-in registry and
// battery saves between them, on fixture folders.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <nlohmann/json.hpp>

#include "bootstrap/fc_machine/fc_machine.hpp"
#include "bootstrap/hardware/standard_circuit_catalog.hpp"
#include "bootstrap/hardware/standard_hardware_catalog.hpp"
#include "contracts/hardware/storage_region.hpp"
#include "infra/cartridges/battery_saves.hpp"
#include "infra/cartridges/disk_cartridge_file_reader.hpp"
#include "infra/mappers/registry/plugin_registry.hpp"
#include "logic/cartridges/cartridge_manager.hpp"
#include "logic/cartridges/ines_cartridge_loader.hpp"
#include "logic/runtime/simulation_runtime.hpp"
#include "platform/request_router.hpp"
#include "plugin_fixtures.hpp"
#include "recording_sinks.hpp"
#include "requests/cartridges/cartridge_requests.hpp"
#include "shared/core_error.hpp"
#include "shared/json_text.hpp"

namespace velbra {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

class FcHosts final : public contracts::runtime::MachineFactory {
 public:
  std::unique_ptr<contracts::hardware::Machine> createHost(const std::string&) override {
    return std::make_unique<bootstrap::FcMachine>();
  }
  std::unique_ptr<contracts::hardware::Machine> createMachine(
      const std::string& model, std::span<const std::uint8_t>,
      const contracts::runtime::MachineOptions&) override {
    throw shared::CoreError("runtime.hostUnsupported", model);
  }
};

// Counts the frames the machine finished, read from the test's thread without a job.
class NoFrames final : public platform::FrameOutput {
 public:
  void deliver(const platform::FrameView&) override {
    delivered.fetch_add(1, std::memory_order_relaxed);
  }
  std::atomic<std::uint64_t> delivered{0};
};

// NROM with an endless loop at $8000 and 8 KiB of battery RAM at $6000.
constexpr const char* kBatteryManifest =
    R"({"id": "nrom-save", "name": "NROM 存档", "version": "1.0.0",
  "apiVersion": 1, "publisher": "Velbra", "host": ["fc"], "match": [{"mapper": 0}],
  "storage": [{"id": "prg", "kind": "rom", "from": "file.prg"},
              {"id": "chr", "kind": "rom", "from": "file.chr", "fallback": {"kind": "ram", "size": 8192}},
              {"id": "save", "kind": "ram", "size": 8192, "battery": true}],
  "windows": [
    {"id": "prg", "bus": "cpu", "range": "$8000-$FFFF", "storage": "prg", "size": 32768, "access": "r"},
    {"id": "ram", "bus": "cpu", "range": "$6000-$7FFF", "storage": "save", "size": 8192, "access": "rw"},
    {"id": "chr", "bus": "ppu", "range": "$0000-$1FFF", "storage": "chr", "size": 8192, "access": "rw"}],
  "nametable": "header"})";

Bytes nromFile(std::uint8_t tag, std::uint8_t flags7 = 0, std::uint8_t mapperLow = 0) {
  Bytes file = {'N',   'E', 'S', 0x1A, 2, 1, static_cast<std::uint8_t>(0x02 | (mapperLow << 4)),
                flags7};
  file.resize(16, 0);
  Bytes prg(32768, 0xEA);
  prg[0] = 0x4C;  // JMP $8000
  prg[1] = 0x00;
  prg[2] = 0x80;
  prg[0x7FFC] = 0x00;
  prg[0x7FFD] = 0x80;
  prg[100] = tag;  // tells cartridges apart by their CRC
  file.insert(file.end(), prg.begin(), prg.end());
  file.resize(file.size() + 8192, 0);
  return file;
}

Bytes readFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CartridgeServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("velbra-cartridges-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    testsupport::writeBytes(root_ / "bundled" / "nrom-save.emap",
                            testsupport::pluginPackage(kBatteryManifest));
    start();
  }
  void TearDown() override {
    stop();
    fs::remove_all(root_);
  }
  void start() {
    infra::mappers::PluginRegistrySettings settings;
    settings.builtInFolder = root_ / "bundled";
    settings.userFolder = root_ / "plugins";
    settings.errorLog = log_;
    settings.circuits = std::make_shared<bootstrap::hardware::StandardCircuitCatalog>();
    settings.hardwareCatalog = std::make_shared<bootstrap::hardware::StandardHardwareCatalog>();
    auto registry = std::make_shared<infra::mappers::PluginRegistry>(std::move(settings));
    saves_ =
        std::make_shared<infra::cartridges::BatterySaves>(registry, root_ / "saves", log_, events_);
    logic::runtime::RuntimeDependencies deps;
    deps.machineFactory = std::make_shared<FcHosts>();
    deps.mapperFactory = saves_;
    frames_ = std::make_shared<NoFrames>();
    deps.frameOutput = frames_;
    deps.events = events_;
    deps.errorLog = log_;
    deps.framesPerSecond = 0;
    runtime_ = std::make_shared<logic::runtime::SimulationRuntime>(std::move(deps));
    auto manager = std::make_shared<logic::cartridges::CartridgeManager>(
        std::make_shared<infra::cartridges::DiskCartridgeFileReader>(),
        std::make_shared<logic::cartridges::InesCartridgeLoader>(saves_), runtime_, events_);
    router_ = std::make_unique<platform::RequestRouter>();
    requests::cartridges::addCartridgeRequests(*router_, manager, saves_);
  }
  // The core going down: the runtime stops and drops its machine.
  void stop() {
    router_.reset();
    if (runtime_) runtime_->shutdown();
    runtime_.reset();
  }

  json call(const std::string& method, const json& params = json::object()) {
    return router_->dispatch(method, params, platform::CancellationToken{});
  }
  std::string failure(const std::string& method, const json& params = json::object()) {
    try {
      call(method, params);
    } catch (const shared::CoreError& error) {
      return error.code() + " " + error.what();
    }
    return "ok";
  }
  std::string put(const std::string& name, const Bytes& bytes) {
    testsupport::writeBytes(root_ / name, bytes);
    return (root_ / name).string();
  }
  Bytes batteryRam() {
    Bytes out(8192);
    runtime_->inspect([&](contracts::runtime::DebugContext& context) {
      context.cartridge->storage("save")->readRange(0, out);
    });
    return out;
  }
  void fillBatteryRam(std::uint8_t seed) {
    runtime_->inspect([&](contracts::runtime::DebugContext& context) {
      for (std::uint32_t i = 0; i < 8192; ++i) {
        context.cartridge->pokeStorage("save", i, static_cast<std::uint8_t>(i * 13 + seed));
      }
    });
  }
  static Bytes pattern(std::uint8_t seed) {
    Bytes out(8192);
    for (std::uint32_t i = 0; i < 8192; ++i) out[i] = static_cast<std::uint8_t>(i * 13 + seed);
    return out;
  }
  fs::path saveOf(const std::string& path) {
    const json header = call("cartridges.parseHeader", {{"path", path}});
    return root_ / "saves" / (header["header"]["crc32All"].get<std::string>() + ".sav");
  }

  std::vector<json> batteryEvents() {
    std::vector<json> out;
    for (const auto& event : events_->events()) {
      if (event.name == "cartridges.batterySave") out.push_back(event.payload);
    }
    return out;
  }

  fs::path root_;
  std::shared_ptr<testsupport::RecordingErrorLog> log_ =
      std::make_shared<testsupport::RecordingErrorLog>();
  std::shared_ptr<testsupport::RecordingEvents> events_ =
      std::make_shared<testsupport::RecordingEvents>();
  std::shared_ptr<infra::cartridges::BatterySaves> saves_;
  std::shared_ptr<NoFrames> frames_;
  std::shared_ptr<logic::runtime::SimulationRuntime> runtime_;
  std::unique_ptr<platform::RequestRouter> router_;
};

TEST_F(CartridgeServiceTest, HeaderPreviewWithoutAPlugInStillSucceeds) {
  // NES 2.0, mapper 0x105 submapper 2: no plug-in serves it.
  Bytes file = nromFile(1, 0x08, 5);
  file[8] = 0x21;
  const json result = call("cartridges.parseHeader", {{"path", put("n2.nes", file)}});
  EXPECT_EQ(result["header"]["mapper"], 0x105);
  EXPECT_EQ(result["header"]["variant"], 2);
  EXPECT_EQ(result["header"]["battery"], true);
  EXPECT_FALSE(result.contains("match"));
  EXPECT_EQ(result["matchError"]["code"], "mappers.noMatch");
  EXPECT_EQ(result["matchError"]["message"],
            "缺少 mapper 号 261、变体 2 的插件，请在“mapper 插件”页安装");

  const json matched = call("cartridges.parseHeader", {{"path", put("a.nes", nromFile(1))}});
  EXPECT_EQ(
      shared::jsonText(matched["match"]),
      R"({"devices":[],"host":"fc","pluginId":"nrom-save","pluginName":"NROM 存档","pluginVersion":"1.0.0"})");
  EXPECT_EQ(failure("cartridges.parseHeader", {{"path", put("e.nes", {})}}).substr(0, 18),
            "cartridges.notInes");
}

TEST_F(CartridgeServiceTest, LoadInfoEjectAndEvents) {
  EXPECT_EQ(failure("cartridges.info"), "cartridges.empty 卡槽是空的，没有插入卡带");
  EXPECT_EQ(call("cartridges.eject")["state"]["power"], "off");
  const std::string path = put("a.nes", nromFile(1));
  const json loaded = call("cartridges.load", {{"path", path}, {"resume", false}});
  EXPECT_EQ(loaded["cartridge"]["pluginId"], "nrom-save");
  EXPECT_EQ(loaded["state"]["power"], "on");
  EXPECT_EQ(call("cartridges.info")["cartridge"]["path"], path);

  EXPECT_EQ(failure("cartridges.load", {{"path", put("b.nes", nromFile(2, 0, 9))}}),
            "mappers.noMatch 缺少 mapper 号 9、变体 0 的插件，请在“mapper 插件”页安装");
  EXPECT_EQ(call("cartridges.info")["cartridge"]["path"], path);
  const json off = call("cartridges.load", {{"path", path}, {"powerOn", false}, {"resume", true}});
  EXPECT_EQ(off["state"]["power"], "off");
  EXPECT_EQ(off["state"]["mode"], "paused");
  int loadedEvents = 0;
  for (const auto& event : events_->events()) loadedEvents += event.name == "cartridges.loaded";
  EXPECT_EQ(loadedEvents, 2);
}

TEST_F(CartridgeServiceTest, BatteryRamSurvivesEjectReloadAndShutdown) {
  const std::string a = put("a.nes", nromFile(1));
  const std::string b = put("b.nes", nromFile(2));
  call("cartridges.load", {{"path", a}});
  fillBatteryRam(1);
  call("cartridges.eject");
  const fs::path saveA = saveOf(a);
  ASSERT_TRUE(fs::exists(saveA));
  call("cartridges.load", {{"path", a}});
  EXPECT_EQ(batteryRam(), pattern(1));

  // Loading the same cartridge again keeps what was written since the last load.
  fillBatteryRam(2);
  call("cartridges.load", {{"path", a}});
  EXPECT_EQ(batteryRam(), pattern(2));

  // Another cartridge: the first is saved, the second starts from its own (empty) RAM.
  fillBatteryRam(3);
  call("cartridges.load", {{"path", b}});
  EXPECT_NE(batteryRam(), pattern(3));
  fillBatteryRam(4);
  stop();
  start();
  call("cartridges.load", {{"path", a}});
  EXPECT_EQ(batteryRam(), pattern(3));
  call("cartridges.load", {{"path", b}});
  EXPECT_EQ(batteryRam(), pattern(4));
  EXPECT_TRUE(log_->entries().empty());
}

// The machine reads a battery cartridge's memory as it reads any plug-in's: straight from the
// pages its chip shows, and a write to its RAM leaves a picture unit behind the CPU alone.
TEST_F(CartridgeServiceTest, BatteryCartridgeShowsItsChipsPagesAndWriteReach) {
  call("cartridges.load", {{"path", put("a.nes", nromFile(1))}});
  fillBatteryRam(7);
  runtime_->inspect([&](contracts::runtime::DebugContext& context) {
    const contracts::hardware::CartridgeView* view = context.cartridge->view();
    ASSERT_NE(view, nullptr) << "no direct pages: every access goes through the sides";
    ASSERT_NE(view->cpu[0x80], nullptr);
    EXPECT_EQ(view->cpu[0x80][0], 0x4C) << "$8000 shows the program";
    ASSERT_NE(view->cpu[0x61], nullptr);
    EXPECT_EQ(view->cpu[0x61][2], static_cast<std::uint8_t>(0x102 * 13 + 7)) << "$6102";
    EXPECT_NE(view->pattern[0], nullptr);
    EXPECT_EQ(context.cartridge->cpuWriteReach(0x6000, 1),
              contracts::hardware::WriteReach::kNothing)
        << "the picture unit cannot see the battery RAM";
  });
}

TEST_F(CartridgeServiceTest, FailedSaveWriteKeepsThePreviousSave) {
  const std::string a = put("a.nes", nromFile(1));
  call("cartridges.load", {{"path", a}});
  fillBatteryRam(5);
  call("cartridges.eject");
  const fs::path save = saveOf(a);
  // A write that dies before its rename: here the temporary name cannot be written at all.
  fs::create_directories(fs::path(save.string() + ".tmp"));
  call("cartridges.load", {{"path", a}});
  fillBatteryRam(6);
  const json ejected = call("cartridges.eject");
  ASSERT_EQ(log_->entries().size(), 1u);
  EXPECT_EQ(log_->entries()[0].code, "cartridges.batterySaveFailed");
  // The reply and the window hear of it too.
  const std::string told = "卡带存档没能写入 " + save.filename().string() +
                           "，原有的存档文件没有改动，这次游戏里的存档没有保存（无法写入文件：" +
                           save.filename().string() + "）";
  EXPECT_EQ(ejected["warnings"], json::array({told}));
  EXPECT_EQ(ejected["state"]["power"], "off");
  EXPECT_EQ(batteryEvents(),
            std::vector<json>(
                {{{"kind", "failed"}, {"message", told}, {"file", save.filename().string()}}}));
  EXPECT_FALSE(call("cartridges.eject").contains("warnings"))
      << "a later eject has nothing to tell";
  fs::remove_all(fs::path(save.string() + ".tmp"));
  // A stale temporary file from a crash is never read.
  testsupport::writeText(fs::path(save.string() + ".tmp"), "torn");
  call("cartridges.load", {{"path", a}});
  EXPECT_EQ(batteryRam(), pattern(5));
}

// A save during play is written off the simulation thread: a disk that takes its time (here a
// FIFO whose reader takes only half of the file at first, in place of the temporary file) holds
// up neither the frames nor the sound they carry, and the save lands once the write can go on.
TEST_F(CartridgeServiceTest, ASaveDuringPlayThatWaitsOnTheDiskLeavesTheFramesRunning) {
  const std::string a = put("a.nes", nromFile(1));
  const fs::path save = saveOf(a);
  const std::string temporary = save.string() + ".tmp";
  fs::create_directories(save.parent_path());
  ASSERT_EQ(::mkfifo(temporary.c_str(), 0600), 0);
  const int reader = ::open(temporary.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_GT(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
  call("cartridges.load", {{"path", a}});
  fillBatteryRam(8);  // stands still from here: written at the next look but one
  Bytes got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto readSome = [&] {
    std::uint8_t chunk[4096];
    const ssize_t n = ::read(reader, chunk, sizeof chunk);
    if (n > 0) got.insert(got.end(), chunk, chunk + n);
  };
  // Nothing is read until the pipe is full: the writer then waits for the reader.
  int queued = 0;
  while (queued < 4096 && std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(::ioctl(reader, FIONREAD, &queued), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(queued, 4096) << "no write began";
  // The writer waits for the reader to take the rest; the machine goes on meanwhile.
  const std::uint64_t before = frames_->delivered.load();
  while (frames_->delivered.load() < before + 120 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(frames_->delivered.load(), before + 120) << "the frames waited for the disk";
  while (got.size() < 8192 && std::chrono::steady_clock::now() < deadline) {
    readSome();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::close(reader);
  EXPECT_EQ(got, pattern(8));
  // The eject waits for that write, then writes its own over it.
  call("cartridges.eject");
  EXPECT_EQ(readFileBytes(save), pattern(8));
  EXPECT_TRUE(log_->entries().empty());
}

TEST_F(CartridgeServiceTest, SaveOfTheWrongSizeIsLoggedAndIgnored) {
  const std::string a = put("a.nes", nromFile(1));
  const fs::path save = saveOf(a);
  testsupport::writeText(save, "short");
  call("cartridges.load", {{"path", a}});
  EXPECT_EQ(batteryRam(), Bytes(8192, 0));
  ASSERT_EQ(log_->entries().size(), 1u);
  EXPECT_EQ(log_->entries()[0].code, "cartridges.batterySaveIgnored");
  EXPECT_EQ(log_->entries()[0].module, "cartridges");
}

TEST_F(CartridgeServiceTest, ARefusedSaveIsKeptBesideTheNewOneAndNeverWrittenOver) {
  const std::string a = put("a.nes", nromFile(1));
  const fs::path save = saveOf(a);
  const std::string name = save.filename().string();
  // A save of another program (4096 bytes for this 8 KB cartridge), and an older kept copy.
  Bytes foreign(4096);
  for (std::size_t i = 0; i < foreign.size(); ++i) foreign[i] = static_cast<std::uint8_t>(i);
  testsupport::writeBytes(save, foreign);
  testsupport::writeText(fs::path(save.string() + ".bak"), "older copy");
  call("cartridges.load", {{"path", a}});
  EXPECT_EQ(batteryRam(), Bytes(8192, 0));

  const fs::path kept = save.string() + ".bak.2";
  EXPECT_EQ(readFileBytes(kept), foreign);
  EXPECT_EQ(testsupport::readText(fs::path(save.string() + ".bak")), "older copy");
  EXPECT_FALSE(fs::exists(save));
  const std::string why = "存档大小为 4096 字节，卡带的电池存储共 8192 字节";
  ASSERT_EQ(log_->entries().size(), 1u);
  EXPECT_EQ(log_->entries()[0].code, "cartridges.batterySaveIgnored");
  EXPECT_EQ(log_->entries()[0].message, why + "，未载入");
  EXPECT_EQ(log_->entries()[0].context, json({{"file", name}, {"keptAs", name + ".bak.2"}}));
  EXPECT_EQ(
      batteryEvents(),
      std::vector<json>({{{"kind", "kept"},
                          {"message", "卡带存档 " + name + " 没有载入，已改名为 " + name +
                                          ".bak.2 保留，新的存档写入 " + name + "（" + why + "）"},
                          {"file", name},
                          {"keptAs", name + ".bak.2"}}}));

  // The game's own save goes to the usual name; the kept copies stay as they were.
  fillBatteryRam(7);
  EXPECT_FALSE(call("cartridges.eject").contains("warnings"));
  EXPECT_EQ(readFileBytes(save), pattern(7));
  EXPECT_EQ(readFileBytes(kept), foreign);
  call("cartridges.load", {{"path", a}});
  EXPECT_EQ(batteryRam(), pattern(7));
  EXPECT_EQ(log_->entries().size(), 1u);
}

TEST_F(CartridgeServiceTest, ARefusedSaveThatCannotBeSetAsideIsNeverWrittenOver) {
  const std::string a = put("a.nes", nromFile(1));
  const fs::path save = saveOf(a);
  testsupport::writeText(save, "short");
  // Every name a kept copy may take is taken already.
  testsupport::writeText(fs::path(save.string() + ".bak"), "kept 1");
  for (int n = 2; n <= 1000; ++n) {
    testsupport::writeText(fs::path(save.string() + ".bak." + std::to_string(n)), "kept");
  }
  call("cartridges.load", {{"path", a}});
  fillBatteryRam(3);
  EXPECT_FALSE(call("cartridges.eject").contains("warnings"));
  EXPECT_EQ(testsupport::readText(save), "short");
  EXPECT_EQ(testsupport::readText(fs::path(save.string() + ".bak")), "kept 1");
  const auto told = batteryEvents();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0]["kind"], "protected");
  EXPECT_EQ(told[0]["message"].get<std::string>().rfind(
                "卡带存档 " + save.filename().string() + " 没有载入，也无法改名保留", 0),
            0u);
}

TEST_F(CartridgeServiceTest, ASaveReachedThroughALinkIsLoaded) {
  const std::string a = put("a.nes", nromFile(1));
  const fs::path save = saveOf(a);
  testsupport::writeBytes(root_ / "elsewhere" / "game.sav", pattern(9));
  fs::create_directories(save.parent_path());
  fs::create_symlink(root_ / "elsewhere" / "game.sav", save);
  call("cartridges.load", {{"path", a}});
  EXPECT_EQ(batteryRam(), pattern(9));
  EXPECT_TRUE(batteryEvents().empty());
}

TEST_F(CartridgeServiceTest, AFolderWhereTheSaveShouldBeIsReportedAndLeftAlone) {
  const std::string a = put("a.nes", nromFile(1));
  const fs::path save = saveOf(a);
  fs::create_directories(save / "inside");
  call("cartridges.load", {{"path", a}});
  fillBatteryRam(8);
  const json ejected = call("cartridges.eject");
  ASSERT_EQ(ejected["warnings"].size(), 1u);
  EXPECT_NE(ejected["warnings"][0].get<std::string>().find("卡带存档没能写入 " +
                                                           save.filename().string()),
            std::string::npos);
  EXPECT_TRUE(fs::is_directory(save / "inside"));
  EXPECT_EQ(batteryEvents().size(), 1u);
  EXPECT_EQ(batteryEvents()[0]["kind"], "failed");
}

// Runs `body` in a child process inside a mount namespace of its own, with a 64 KiB tmpfs over
// `folder`: 0 passed, 77 when this machine gives no such namespace, anything else failed.
int onASmallFileSystem(const fs::path& folder, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0) {
      const uid_t uid = ::geteuid();
      const gid_t gid = ::getegid();
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
      testsupport::writeText("/proc/self/setgroups", "deny");
      testsupport::writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
      testsupport::writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    // Private first: the mount below must never reach the machine's own namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
    fs::create_directories(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) ::_exit(77);
    ::_exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(CartridgeServiceTest, AFullDiskLeavesTheOldSaveByteIdenticalAndTheEjectSaysSo) {
  stop();  // no threads across the fork; the child starts its own core
  const fs::path saves = root_ / "saves";
  const int result = onASmallFileSystem(saves, [&]() -> int {
    start();
    const std::string a = put("a.nes", nromFile(1));
    call("cartridges.load", {{"path", a}});
    fillBatteryRam(5);
    call("cartridges.eject");
    const fs::path save = saveOf(a);
    if (readFileBytes(save) != pattern(5)) return 1;
    {
      // Fill what is left of the file system.
      std::ofstream filler(saves / "filler", std::ios::binary);
      const std::string block(4096, 'f');
      for (int i = 0; i < 64 && filler; ++i) filler.write(block.data(), block.size());
    }
    call("cartridges.load", {{"path", a}});
    fillBatteryRam(6);
    const json ejected = call("cartridges.eject");
    if (!ejected.contains("warnings") || ejected["warnings"].size() != 1) return 2;
    if (readFileBytes(save) != pattern(5)) return 3;
    if (fs::exists(save.string() + ".tmp")) return 4;
    const auto told = batteryEvents();
    if (told.size() != 1 || told[0]["kind"] != "failed") return 5;
    stop();
    return 0;
  });
  start();
  if (result == 77) GTEST_SKIP() << "no mount namespace for a small file system here";
  EXPECT_EQ(result, 0) << "1: first save, 2: no warning in the eject's reply, 3: old save changed, "
                          "4: temporary left, 5: no event";
}

}  // namespace
}  // namespace velbra
