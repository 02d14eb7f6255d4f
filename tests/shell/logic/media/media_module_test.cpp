// The "media" shell module: its records, the devices tab's floppy lamp, the drive and printer
// status items as the controller's state changes, and the dropped-file handlers.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "media_fakes.hpp"
#include "shell_kit/fake_shell_api.hpp"
#include "shell_kit/scripted_core.hpp"
#include "velbra/shell/logic/media/media_module.hpp"

namespace velbra::tests::shellmedia {
namespace {

using nlohmann::json;
using testsupport::FakeShellApi;
using testsupport::ScriptedCore;
using win32::contracts::ShellModule;
using win32::contracts::ShellStatusItemDefinition;
using win32::logic::MediaController;

const ShellStatusItemDefinition& item(const ShellModule& module, const std::string& id) {
  for (const auto& candidate : module.statusItems)
    if (candidate.id == id) return candidate;
  throw std::logic_error("no status item " + id);
}

TEST(MediaModule, DeclaresItsTabItemsAndHandlersUnderItsOwnName) {
  ScriptedCore core;
  MemoryShellState state;
  MediaController controller(core, core, state);
  const auto module = createMediaModule(controller);
  EXPECT_EQ(module.name, "media");
  EXPECT_FALSE(module.displayArea);
  EXPECT_TRUE(module.dialogs.empty());
  EXPECT_TRUE(module.commands.empty());
  EXPECT_TRUE(module.menuEntries.empty());
  EXPECT_TRUE(module.titleBarItems.empty());

  ASSERT_EQ(module.panelTabs.size(), 1u);
  const auto& tab = module.panelTabs[0];
  EXPECT_EQ(tab.id, "media.devices");
  EXPECT_EQ(tab.title, "设备");
  EXPECT_EQ(tab.icon, 2);
  EXPECT_FALSE(tab.look);
  EXPECT_TRUE(tab.autoCollapsible);
  EXPECT_TRUE(tab.menuCommands.empty());

  std::vector<std::string> items;
  for (const auto& status : module.statusItems) {
    items.push_back(status.id + (status.area == 0 ? " left" : " right") +
                    (status.hasPopup ? " popup" : ""));
    EXPECT_FALSE(status.action) << status.id;
  }
  EXPECT_EQ(items, (std::vector<std::string>{"media.floppy.0 left", "media.floppy.1 left",
                                             "media.floppy.2 left", "media.floppy.3 left",
                                             "media.printer right popup"}));

  ASSERT_EQ(module.fileHandlers.size(), 2u);
  EXPECT_EQ(module.fileHandlers[0].id, "media.floppyImage");
  EXPECT_EQ(module.fileHandlers[0].extensions,
            (std::vector<std::string>{"img", "ima", "vfd", "dsk", "flp", "do", "po", "d13", "2mg",
                                      "2img", "nib", "woz"}));
  EXPECT_EQ(module.fileHandlers[1].id, "media.tapeSound");
  EXPECT_EQ(
      module.fileHandlers[1].extensions,
      (std::vector<std::string>{"m4a", "mp3", "wav", "aac", "flac", "ogg", "opus", "mp4", "mka"}));
}

TEST(MediaModule, TheLampAndTheStatusItemsFollowTheHeldState) {
  ScriptedCore core;
  MemoryShellState state;
  state.current.printerModel = "pins24";
  FakeShellApi shell;
  MediaController controller(core, core, state);
  const auto module = createMediaModule(controller);
  auto detach = module.attach(shell);
  const auto& lamp = module.panelTabs[0].lamp;
  const auto& printer = item(module, "media.printer");
  EXPECT_FALSE(lamp()) << "no lamp before the first floppy reply";
  EXPECT_FALSE(printer.provider()) << "no printer item before the first printer reply";
  for (int drive = 0; drive < 4; ++drive)
    EXPECT_FALSE(item(module, "media.floppy." + std::to_string(drive)).provider());

  // One drive with a disk: its name alone, without a drive letter.
  core.answer(
      "media.floppyStatus",
      ScriptedCore::ok({{"drives", {{{"drive", 0}, {"inserted", true}, {"fileName", "a.dsk"}}}}}));
  auto a = item(module, "media.floppy.0").provider();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->text, "a.dsk");
  EXPECT_EQ(a->tooltip, "软驱 A 的盘片");
  EXPECT_EQ(a->secondaryText, "");
  EXPECT_TRUE(a->icons.empty());
  EXPECT_EQ(lamp()->on, false);
  EXPECT_EQ(lamp()->label, "软驱读写灯");
  EXPECT_TRUE(lamp()->displayFlag);
  core.answer("media.printerStatus",
              ScriptedCore::ok({{"status", {{"state", "idle"}, {"model", "pins24"}}}}));
  auto idle = printer.provider();
  ASSERT_TRUE(idle);
  EXPECT_EQ(idle->icons, (std::vector<std::int32_t>{3}));
  EXPECT_EQ(idle->text, "");
  EXPECT_EQ(idle->tooltip, "打印机：24 针（空闲）");

  // Two drives, B turning with unsaved changes; A empty shows no item.
  core.emit("media.changed");
  core.answer("media.floppyStatus", ScriptedCore::ok({{"drives",
                                                       {{{"drive", 0}},
                                                        {{"drive", 1},
                                                         {"inserted", true},
                                                         {"fileName", "b.do"},
                                                         {"modified", true},
                                                         {"motor", true}}}}}));
  EXPECT_FALSE(item(module, "media.floppy.0").provider());
  auto b = item(module, "media.floppy.1").provider();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->text, "b.do（有未保存的修改）");
  EXPECT_EQ(b->tooltip, "软驱 B 的盘片");
  EXPECT_EQ(b->secondaryText, "B:");
  EXPECT_TRUE(lamp()->on);

  core.emit("media.printed", {{"fileName", "p.png"}, {"page", 1}, {"updated", true}});
  core.answer(core.sent.size() - 1,
              ScriptedCore::ok({{"status", {{"state", "printing"}, {"model", "pins24"}}}}));
  EXPECT_EQ(printer.provider()->icons, (std::vector<std::int32_t>{4, 5, 6}));
  EXPECT_EQ(printer.provider()->tooltip, "打印机：24 针（打印中）");

  // The core stops: the lamp and every item disappear.
  core.setStatus(win32::contracts::CoreStatus::stopped);
  EXPECT_FALSE(lamp());
  EXPECT_FALSE(printer.provider());
  EXPECT_FALSE(item(module, "media.floppy.1").provider());
  detach();
}

TEST(MediaModule, DroppedImagesGoToDriveZeroAndSoundsToTheTape) {
  ScriptedCore core;
  MemoryShellState state;
  FakeShellApi shell;
  MediaController controller(core, core, state);
  const auto module = createMediaModule(controller);
  auto detach = module.attach(shell);
  const auto before = core.sent.size();
  module.fileHandlers[0].handler({5, "disk.woz"});
  module.fileHandlers[1].handler({6, "song.flac"});
  ASSERT_EQ(core.sent.size(), before + 2);
  EXPECT_EQ(core.sent[before].method, "media.openFloppy");
  EXPECT_EQ(core.sent[before].params, (json{{"drive", 0}, {"droppedId", 5}}));
  EXPECT_EQ(core.sent[before + 1].method, "media.openTape");
  EXPECT_EQ(core.sent[before + 1].params, (json{{"droppedId", 6}}));
  detach();
}

}  // namespace
}  // namespace velbra::tests::shellmedia
