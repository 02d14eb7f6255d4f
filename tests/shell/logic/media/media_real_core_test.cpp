// The media controller against the real in-process core, through the shell's request router
// with its media handlers, as the program runs it: a disk image from the shared data in the
// drive of an Apple II, a tape made with sox played, sought, analysed and recorded over, and a
// page printed by a tiny FC program, each step's view record and texts as the panel shows them,
// and the printer poll that redraws nothing while nothing changes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "lumet/ui/event_loop.hpp"
#include "media_fakes.hpp"
#include "plugin_fixtures.hpp"
#include "printing_cartridge.hpp"
#include "shell_kit/fake_shell_api.hpp"
#include "testdata.hpp"
#include "ui_pump.hpp"
#include "velbra/shell/contracts/error_logger.hpp"
#include "velbra/shell/entry/main_request_router.hpp"
#include "velbra/shell/entry/media_handlers.hpp"
#include "velbra/shell/infra/in_process_core_gateway.hpp"
#include "velbra/shell/infra/latest_frame_slot.hpp"
#include "velbra/shell/logic/media/media_module.hpp"
#include "velbra/shell/platform/ui_thread.hpp"

namespace velbra::tests::shellmedia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using win32::contracts::CoreReply;
using win32::contracts::CoreStatus;
using win32::contracts::MediaView;
using win32::logic::MediaController;

fs::path freshHome() {
  std::random_device random;
  const auto home = fs::temp_directory_path() /
                    ("velbra-shell-media-" + std::to_string(random()) + std::to_string(random()));
  fs::create_directories(home / "user");
  fs::create_directories(home / "files");
  return home;
}

class QuietLogger final : public win32::contracts::ErrorLogger {
 public:
  void report(const win32::contracts::ErrorEntry& entry) override { entries.push_back(entry); }
  std::vector<win32::contracts::ErrorEntry> entries;
};

// The router as the controller's broker, counting what is still unanswered.
class CountingBroker final : public win32::contracts::RequestBroker {
 public:
  explicit CountingBroker(win32::contracts::RequestBroker& inner) : inner_(inner) {}
  void request(std::string method, json params, win32::contracts::ReplyFunction reply) override {
    ++outstanding;
    inner_.request(std::move(method), std::move(params),
                   [this, reply = std::move(reply)](CoreReply answer) {
                     --outstanding;
                     reply(std::move(answer));
                   });
  }
  int outstanding = 0;

 private:
  win32::contracts::RequestBroker& inner_;
};

// A 12 KB Apple II system ROM that only loops at its reset address: the machine runs, with its
// drives and cassette port, and touches neither.
std::vector<std::uint8_t> idleAppleRom() {
  std::vector<std::uint8_t> rom(12 * 1024, 0xEA);
  const std::uint8_t loop[] = {0x4C, 0x00, 0xD0};  // $D000: JMP $D000
  std::copy(std::begin(loop), std::end(loop), rom.begin());
  for (std::size_t vector = 0x2FFA; vector < 0x3000; vector += 2) {
    rom[vector] = 0x00;
    rom[vector + 1] = 0xD0;
  }
  return rom;
}

class MediaRealCoreTest : public ::testing::Test {
 protected:
  MediaRealCoreTest() {
    router_.add(win32::entry::createMediaHandlers({gateway_, dialog_, dropped_, opener_}));
    state_.current.printerModel = "pins9";
  }
  ~MediaRealCoreTest() override {
    if (detach_) detach_();
    gateway_.stop();
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  // The composition root's order: modules attach before the gateway starts the core.
  void start() {
    detach_ = module_.attach(shell_);
    unsubscribe_ = controller_.subscribe([this] { ++changes_; });
    gateway_.start();
    ASSERT_TRUE(pumpUntil([&] { return gateway_.status().state != CoreStatus::starting; }));
    ASSERT_EQ(gateway_.status().state, CoreStatus::running) << gateway_.status().error;
    ASSERT_TRUE(settled());
  }
  bool pumpUntil(const std::function<bool()>& done) { return testsupport::pumpUntil(loop_, done); }
  // Every request the controller made has its reply.
  bool settled() {
    return pumpUntil([&] { return broker_.outstanding == 0; });
  }
  // Waits for a view, running the printer poll meanwhile as the UI thread's timer would.
  bool viewUntil(const std::function<bool(const MediaView&)>& done) {
    return pumpUntil([&] {
      if (broker_.outstanding != 0) return false;
      if (done(controller_.view())) return true;
      shell_.fireAll(MediaController::kPrinterPollMs);
      return false;
    });
  }
  CoreReply call(const std::string& method, json params = json::object()) {
    std::optional<CoreReply> answer;
    gateway_.request(method, std::move(params),
                     [&](CoreReply reply) { answer = std::move(reply); });
    EXPECT_TRUE(pumpUntil([&] { return answer.has_value(); })) << method << " got no reply";
    return answer.value_or(CoreReply{});
  }
  std::uint64_t drop(const fs::path& path) { return dropped_.add({path.string()}).at(0).id; }
  std::optional<win32::contracts::ShellStatusItemView> statusItem(const std::string& id) {
    for (const auto& item : module_.statusItems)
      if (item.id == id) return item.provider();
    ADD_FAILURE() << "no status item " << id;
    return std::nullopt;
  }
  void bootIdleApple() {
    const auto rom = home_ / "files" / "idle.bin";
    testsupport::writeBytes(rom, idleAppleRom());
    const auto boot =
        call("machines.bootWithRom",
             {{"machine", "apple2"}, {"path", rom.string()}, {"powerOn", true}, {"resume", true}});
    ASSERT_TRUE(boot.ok) << boot.code << " " << boot.message;
  }

  fs::path home_ = freshHome();
  lumet::ui::EventLoop loop_;
  win32::platform::UiThread ui_{loop_};
  win32::infra::LatestFrameSlot slot_{ui_};
  QuietLogger logger_;
  win32::infra::InProcessCoreGateway gateway_{
      {(home_ / "user").string(), "1.4.0", std::string(VELBRA_FEW_PLUGINS_DIR), std::nullopt},
      ui_,
      slot_,
      logger_};
  ChosenFile dialog_;
  DroppedPaths dropped_;
  OpenedFolders opener_;
  MemoryShellState state_;
  win32::entry::MainRequestRouter router_{gateway_, logger_};
  CountingBroker broker_{router_};
  MediaController controller_{broker_, gateway_, state_};
  win32::contracts::ShellModule module_ = win32::logic::createMediaModule(controller_);
  testsupport::FakeShellApi shell_;
  std::function<void()> detach_;
  std::function<void()> unsubscribe_;
  int changes_ = 0;
};

TEST_F(MediaRealCoreTest, ADiskImageGoesInIsWriteProtectedAndComesOutOfAnAppleIIDrive) {
  const auto shared = testsupport::testdataPath("disks/dos33/new-init.do");
  VELBRA_REQUIRE_DATA(shared);
  // The drive writes back what the machine changes: it works on a copy.
  const auto image = home_ / "files" / "new-init.do";
  fs::copy_file(shared, image);
  start();
  bootIdleApple();
  ASSERT_TRUE(viewUntil([](const MediaView& view) { return view.expansion.expansionSlots == 2; }));
  {
    const auto view = controller_.view();
    EXPECT_EQ(view.expansion.note, "");
    EXPECT_TRUE(view.expansion.z80CardAvailable);
    EXPECT_TRUE(view.expansion.ramCard128Available);
    EXPECT_TRUE(view.expansion.secondFloppy);
    ASSERT_EQ(view.drives.size(), 2u) << "drives A and B";
    EXPECT_EQ(view.drives[1].name, "软驱 B");
    EXPECT_EQ(view.drives[1].stateText, "无盘片");
    EXPECT_TRUE(view.drives[1].canLoad);
    EXPECT_FALSE(view.drives[0].canEject);
    EXPECT_FALSE(statusItem("media.floppy.0"));
    ASSERT_TRUE(module_.panelTabs[0].lamp());
    EXPECT_FALSE(module_.panelTabs[0].lamp()->on);
  }

  controller_.openDroppedFloppy(drop(image));
  ASSERT_TRUE(viewUntil([](const MediaView& view) {
    return view.drives[0].fileText == "new-init.do";
  })) << controller_.view().drives[0].fileText
      << " " << shell_.noticeTexts().size();
  {
    const auto drive = controller_.view().drives[0];
    EXPECT_EQ(drive.name, "软驱 A");
    EXPECT_EQ(drive.stateText, "空闲");
    EXPECT_FALSE(drive.writeProtected);
    EXPECT_TRUE(drive.canWriteProtect);
    EXPECT_TRUE(drive.canLoad);
    EXPECT_TRUE(drive.canEject);
    const auto item = statusItem("media.floppy.0");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text, "new-init.do");
    EXPECT_EQ(item->tooltip, "软驱 A 的盘片");
    EXPECT_EQ(item->secondaryText, "A:");
  }

  controller_.setWriteProtect(0, true);
  ASSERT_TRUE(viewUntil([](const MediaView& view) { return view.drives[0].writeProtected; }));
  EXPECT_EQ(controller_.view().drives[0].fileText, "new-init.do");

  controller_.ejectFloppy(0);
  ASSERT_TRUE(viewUntil([](const MediaView& view) { return view.drives[0].fileText == "空"; }));
  EXPECT_EQ(controller_.view().drives[0].stateText, "无盘片");
  EXPECT_FALSE(controller_.view().drives[0].canEject);
  EXPECT_FALSE(statusItem("media.floppy.0"));

  // A file that is no disk image is refused by the shell's handler, with the action's title.
  controller_.openDroppedFloppy(drop(home_ / "files" / "idle.bin"));
  ASSERT_TRUE(pumpUntil([&] { return !shell_.notices.empty(); }));
  EXPECT_EQ(shell_.notices.back().text,
            "载入软盘镜像失败：拖入的文件已失效或不是软盘镜像，请重新拖入");
  EXPECT_EQ(shell_.notices.back().kind, 3u);
  EXPECT_EQ(fs::file_size(image), fs::file_size(shared));
}

TEST_F(MediaRealCoreTest, ATapeMadeWithSoxPlaysSeeksShowsItsTimelineAndIsRecordedOver) {
  const auto tape = home_ / "files" / "tone.wav";
  // A second of silence, two seconds of tone, two more of silence.
  const std::string make =
      "sox -q -n -r 22050 -c 1 -b 16 '" + tape.string() + "' synth 2 sine 1000 pad 1 2";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  start();
  {
    const auto view = controller_.view();
    EXPECT_EQ(view.tape.title, "空");
    EXPECT_EQ(view.tape.detail, "—");
    EXPECT_EQ(view.tape.stateText, "无磁带");
    EXPECT_FALSE(view.tape.canRecord) << "no powered machine";
  }
  bootIdleApple();
  ASSERT_TRUE(viewUntil([](const MediaView& view) { return view.tape.canRecord; }))
      << "the deck is connected";

  controller_.openDroppedTape(drop(tape));
  ASSERT_TRUE(viewUntil([](const MediaView& view) {
    return view.tape.title == "tone.wav" && view.tape.detail == "0:00 / 0:05";
  })) << controller_.view().tape.title
      << " " << controller_.view().tape.detail;
  {
    const auto view = controller_.view().tape;
    EXPECT_EQ(view.stateText, "已停止");
    EXPECT_TRUE(view.canEject);
    EXPECT_TRUE(view.canPlay);
    EXPECT_TRUE(view.canRecord);
    EXPECT_FALSE(view.canStop);
    EXPECT_TRUE(view.timelineAvailable);
    EXPECT_EQ(view.note, "");
  }
  // The analysis runs in the background; media.tapeAnalyzed brings the finished timeline.
  ASSERT_TRUE(pumpUntil([&] { return controller_.timeline().ready; }))
      << controller_.timeline().text;
  {
    const auto timeline = controller_.timeline();
    EXPECT_TRUE(timeline.available);
    EXPECT_EQ(timeline.text, "");
    EXPECT_NEAR(timeline.duration, 5, 0.05);
    EXPECT_GT(timeline.step, 0);
    ASSERT_FALSE(timeline.peaks.empty());
    EXPECT_NEAR(timeline.peaks.size() * timeline.step, 5, 0.5);
    EXPECT_GT(*std::max_element(timeline.peaks.begin(), timeline.peaks.end()), 20)
        << "the tone is loud";
  }

  controller_.playTape();
  ASSERT_TRUE(viewUntil([](const MediaView& view) { return view.tape.stateText == "播放中"; }));
  EXPECT_TRUE(controller_.view().tape.canStop);
  EXPECT_FALSE(controller_.view().tape.canPlay);

  // Seeking while it plays: the position follows from the chosen point on.
  controller_.seekTape(3.5);
  ASSERT_TRUE(pumpUntil([&] {
    if (broker_.outstanding != 0) return false;
    if (controller_.timeline().position >= 3.5) return true;
    controller_.poll();
    return false;
  })) << controller_.timeline().position;
  controller_.stopTape();
  ASSERT_TRUE(viewUntil([](const MediaView& view) { return view.tape.stateText == "已停止"; }));
  controller_.seekTape(1.0);
  ASSERT_TRUE(viewUntil([](const MediaView& view) { return view.tape.detail == "0:01 / 0:05"; }))
      << controller_.view().tape.detail;

  // Recording over the loaded tape: no timeline while it records.
  controller_.recordTape();
  ASSERT_TRUE(viewUntil([](const MediaView& view) { return view.tape.stateText == "录音中"; }))
      << controller_.view().tape.stateText;
  EXPECT_TRUE(controller_.view().tape.canStop);
  EXPECT_FALSE(controller_.view().tape.timelineAvailable);
  EXPECT_FALSE(controller_.timeline().available);
  controller_.stopTape();
  ASSERT_TRUE(viewUntil([](const MediaView& view) { return view.tape.stateText == "已停止"; }));
  EXPECT_TRUE(controller_.view().tape.canEject);
  EXPECT_TRUE(shell_.notices.empty()) << shell_.noticeTexts().front();

  controller_.ejectTape();
  ASSERT_TRUE(viewUntil([](const MediaView& view) { return view.tape.stateText == "无磁带"; }));
  EXPECT_EQ(controller_.view().tape.title, "空");
  EXPECT_FALSE(controller_.timeline().available);
}

TEST_F(MediaRealCoreTest, AnFcProgramPrintsAPageThatIsAnnouncedListedAndPolledWithoutRedraws) {
  start();
  const auto package = home_ / "files" / "lptmedia.emap";
  testsupport::writeBytes(package,
                          testsupport::pluginPackage(testsupport::printerPortManifest("lptmedia")));
  ASSERT_TRUE(call("mappers.install", {{"path", package.string()}}).ok);
  {
    const auto printer = controller_.view().printer;
    EXPECT_EQ(printer.model, "pins9");
    EXPECT_EQ(printer.outputText, "还没有输出");
    EXPECT_EQ(printer.lastPageText, "最近一页：—");
    EXPECT_FALSE(printer.canFlush);
    const auto item = statusItem("media.printer");
    ASSERT_TRUE(item) << "the printer state came with the first refresh";
    EXPECT_EQ(item->tooltip, "打印机：9 针（空闲）");
    EXPECT_EQ(item->icons, (std::vector<std::int32_t>{3}));
  }

  const auto cartridge = home_ / "files" / "print.nes";
  testsupport::writeBytes(cartridge, testsupport::printingCartridge("VELBRA MEDIA\r\n"));
  const auto load = call("cartridges.load", {{"path", cartridge.string()}});
  ASSERT_TRUE(load.ok) << load.code << " " << load.message;
  // Only the poll sees the printer take the text: no media event tells of it.
  ASSERT_TRUE(viewUntil([](const MediaView& view) { return view.printer.canFlush; }))
      << controller_.view().printer.stateText;

  controller_.flushPrinter();
  ASSERT_TRUE(
      viewUntil([](const MediaView& view) { return view.printer.outputText == "已输出 1 页"; }));
  ASSERT_TRUE(pumpUntil([&] { return !shell_.notices.empty(); }));
  const auto printer = controller_.view().printer;
  EXPECT_EQ(printer.stateText, "打印完成");
  EXPECT_FALSE(printer.canFlush);
  ASSERT_EQ(printer.lastPageText.rfind("最近一页：", 0), 0u);
  const std::string file = printer.lastPageText.substr(std::string("最近一页：").size());
  EXPECT_EQ(fs::path(file).extension(), ".png");
  EXPECT_TRUE(fs::exists(home_ / "user" / "printer-output" / file));
  ASSERT_EQ(shell_.notices.size(), 1u) << "one page, one notice";
  EXPECT_EQ(shell_.notices[0].text, "打印机输出了第 1 页：" + file);
  EXPECT_EQ(shell_.notices[0].kind, 0u);
  EXPECT_EQ(shell_.notices[0].actionLabel, "打开图片目录");
  EXPECT_EQ(statusItem("media.printer")->tooltip, "打印机：9 针（打印完成）");

  // The notice's button opens the printer folder through the shell's handler.
  shell_.notices[0].action();
  ASSERT_TRUE(pumpUntil([&] { return !opener_.opened.empty(); }));
  EXPECT_EQ(fs::path(opener_.opened[0]), home_ / "user" / "printer-output");

  // With nothing changing, the 400 ms poll keeps asking and redraws nothing.
  ASSERT_TRUE(settled());
  const int changes = changes_;
  const int redraws = shell_.viewChanges;
  for (int tick = 0; tick < 5; ++tick) {
    ASSERT_EQ(shell_.timers.size(), 1u);
    EXPECT_EQ(shell_.timers.begin()->second.delayMs, 400u);
    ASSERT_EQ(shell_.fireAll(400), 1);
    EXPECT_EQ(broker_.outstanding, 1) << "one printer status request a tick";
    ASSERT_TRUE(settled());
  }
  EXPECT_EQ(changes_, changes);
  EXPECT_EQ(shell_.viewChanges, redraws);

  // A flush of an empty sheet fails with the core's reason under the action's title.
  controller_.flushPrinter();
  ASSERT_TRUE(pumpUntil([&] { return shell_.notices.size() == 2; }));
  EXPECT_EQ(shell_.notices[1].text.rfind("退纸失败：", 0), 0u) << shell_.notices[1].text;
  EXPECT_EQ(shell_.notices[1].kind, 3u);

  // The core goes away: the printer item and the view's state go with it.
  gateway_.stop();
  ASSERT_TRUE(pumpUntil([&] { return !statusItem("media.printer"); }));
  EXPECT_TRUE(shell_.timers.empty()) << "the poll stops with the core";
  EXPECT_EQ(controller_.view().printer.outputText, "还没有输出");
}

}  // namespace
}  // namespace velbra::tests::shellmedia
