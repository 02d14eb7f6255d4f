// The media panel and the printer popup over a fake media model: rows, enabling, tooltips,
// the calls each control makes, the poll timer and the timeline popup.

#include <gtest/gtest.h>

#include <memory>

#include "lumet/ui/button.hpp"
#include "lumet/ui/checkbox.hpp"
#include "lumet/ui/label.hpp"
#include "lumet/ui/radio_group.hpp"
#include "lumet/ui/row_list.hpp"
#include "lumet/ui/timeline_popup.hpp"
#include "media_fakes.hpp"
#include "velbra/shell/ui/media_panel.hpp"
#include "velbra/shell/ui/printer_popup.hpp"
#include "widget_support.hpp"

namespace velbra::viewtest {
namespace {

using win32::ui::MediaPanelContent;
using win32::ui::PrinterPopupContent;

std::string tip(const lumet::ui::Widget* w) {
  return w->tooltip() ? w->tooltip()->text : std::string("<none>");
}

class MediaPanelTest : public ::testing::Test {
 protected:
  MediaPanelContent& build(std::function<void()> openLibrary = [] {}) {
    auto panel = std::make_unique<MediaPanelContent>(model, std::move(openLibrary));
    panel_ = panel.get();
    ui.root.setContent(std::move(panel));
    ui.root.setSize({900, 200});
    return *panel_;
  }

  FakeMediaModel model;
  uitest::TestRoot ui;
  MediaPanelContent* panel_ = nullptr;
};

TEST_F(MediaPanelTest, BuildsOneRowPerDriveThenTheTapeAndTheExpansionSlots) {
  model.current.drives[1].stateText = "此机型不支持";
  model.current.drives[1].canLoad = false;
  MediaPanelContent& panel = build();
  ASSERT_EQ(panel.driveRows().size(), 2u);
  EXPECT_EQ(panel.driveRows()[0].row->titleLabel()->text(), "软驱 A");
  EXPECT_EQ(panel.driveRows()[1].row->titleLabel()->text(), "软驱 B");
  EXPECT_EQ(panel.driveRows()[1].row->cellLabel(0)->text(), "此机型不支持");
  for (const auto& row : panel.driveRows()) {
    EXPECT_FALSE(row.writeProtect->enabled());
    EXPECT_FALSE(row.eject->enabled());
  }
  EXPECT_TRUE(panel.driveRows()[0].load->enabled());
  EXPECT_FALSE(panel.driveRows()[1].load->enabled());
  EXPECT_EQ(panel.tapeRow()->titleLabel()->text(), "磁带机");
  EXPECT_EQ(panel.expansionRow()->titleLabel()->text(), "扩展槽");
  // The constructor reads the state once at once; the subscription follows the changes.
  EXPECT_EQ(model.polls, 1);
  EXPECT_EQ(model.listenerCount(), 1u);
}

TEST_F(MediaPanelTest, DriveButtonsCallTheModelForTheirOwnDrive) {
  bool libraryOpened = false;
  MediaPanelContent& panel = build([&] { libraryOpened = true; });
  model.current.drives[1].fileText = "dos33.dsk";
  model.current.drives[1].stateText = "空闲";
  model.current.drives[1].canEject = true;
  model.current.drives[1].canWriteProtect = true;
  model.current.drives[1].writeProtected = true;
  model.changed();
  const auto& b = panel.driveRows()[1];
  EXPECT_EQ(b.row->subtitleLabel()->text(), "dos33.dsk");
  EXPECT_EQ(b.row->cellLabel(0)->text(), "空闲");
  EXPECT_EQ(b.writeProtect->effectiveIcon()->first, 47);
  EXPECT_EQ(b.writeProtect->selected(), std::optional<bool>(true));
  EXPECT_EQ(panel.driveRows()[0].writeProtect->effectiveIcon()->first, 48);
  b.writeProtect->click();  // the opposite of the protection the model shows now
  b.load->click();
  b.eject->click();
  b.library->click();
  EXPECT_EQ(model.calls,
            (std::vector<std::string>{"setWriteProtect 1 off", "openFloppy 1", "ejectFloppy 1"}));
  EXPECT_TRUE(libraryOpened);
}

TEST_F(MediaPanelTest, WithoutALibraryCallbackTheLibraryButtonsAreDisabled) {
  MediaPanelContent& panel = build(nullptr);
  for (const auto& row : panel.driveRows()) EXPECT_FALSE(row.library->enabled());
}

TEST_F(MediaPanelTest, DrivesAddedLaterGetNoRow) {
  MediaPanelContent& panel = build();
  auto third = model.current.drives[1];
  third.drive = 2;
  third.name = "软驱 C";
  model.current.drives.push_back(third);
  model.current.drives.resize(1);  // and fewer: the second row keeps what it showed
  model.current.drives[0].fileText = "a.dsk";
  model.changed();
  ASSERT_EQ(panel.driveRows().size(), 2u);
  EXPECT_EQ(panel.driveRows()[0].row->subtitleLabel()->text(), "a.dsk");
  EXPECT_EQ(panel.driveRows()[1].row->subtitleLabel()->text(), "空");
}

struct TapeCase {
  const char* name;
  bool canPlay, canRecord, canStop, canEject;
  std::string note;
  std::vector<std::string> tips;  // play, record, stop, eject
};

TEST_F(MediaPanelTest, TapeButtonsFollowTheFlagsAndShowTheDeviceNote) {
  const std::string note = "磁带机已接入物理设备";
  const std::vector<TapeCase> cases = {
      {"no tape", true, false, false, false, "", {"播放", "录音", "停止", "取出"}},
      {"loaded, machine off", false, false, false, true, "", {"播放", "录音", "停止", "取出"}},
      {"device, input open",
       false,
       true,
       false,
       false,
       note,
       {note, "录音：把声音输入保存成 WAV 文件", note, note}},
      {"device, recording",
       false,
       false,
       true,
       false,
       note,
       {note, note, "停止录音并保存文件", note}},
  };
  MediaPanelContent& panel = build();
  for (const TapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    model.current.tape.canPlay = c.canPlay;
    model.current.tape.canRecord = c.canRecord;
    model.current.tape.canStop = c.canStop;
    model.current.tape.canEject = c.canEject;
    model.current.tape.note = c.note;
    model.changed();
    const bool enabled[] = {c.canPlay, c.canRecord, c.canStop, c.canEject};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(panel.tapeButton(i)->enabled(), enabled[i]) << i;
      EXPECT_EQ(tip(panel.tapeButton(i)), c.tips[static_cast<std::size_t>(i)]) << i;
    }
  }
  model.current.tape = {};
  model.current.tape.canPlay = model.current.tape.canRecord = model.current.tape.canStop = true;
  model.current.tape.canEject = true;
  model.changed();
  for (int i = 0; i < 4; ++i) panel.tapeButton(i)->click();
  EXPECT_EQ(model.calls,
            (std::vector<std::string>{"playTape", "recordTape", "stopTape", "ejectTape"}));
}

TEST_F(MediaPanelTest, TapeTextsFollowTheView) {
  MediaPanelContent& panel = build();
  model.current.tape.title = "game.wav";
  model.current.tape.detail = "0:05 / 1:30";
  model.current.tape.stateText = "播放中";
  model.changed();
  EXPECT_EQ(panel.tapeRow()->subtitleLabel()->text(), "game.wav");
  EXPECT_EQ(panel.tapeRow()->cellLabel(0)->text(), "0:05 / 1:30");
  EXPECT_EQ(panel.tapeRow()->cellLabel(1)->text(), "播放中");
}

TEST_F(MediaPanelTest, ExpansionRowShowsOnlyTheCardsTheMachineOffers) {
  model.current.expansion.note = "不支持";
  MediaPanelContent& panel = build();
  EXPECT_EQ(panel.expansionRow()->subtitleLabel()->text(), "不支持");
  EXPECT_FALSE(panel.z80Box()->visible());
  EXPECT_FALSE(panel.ram128Box()->visible());

  model.current.expansion = {};
  model.current.expansion.expansionSlots = 1;
  model.current.expansion.z80CardAvailable = true;
  model.current.expansion.z80Card = true;
  model.changed();
  EXPECT_EQ(panel.expansionRow()->subtitleLabel()->text(), "");
  EXPECT_TRUE(panel.z80Box()->visible());
  EXPECT_TRUE(panel.z80Box()->checked());
  EXPECT_FALSE(panel.ram128Box()->visible());
  EXPECT_TRUE(model.calls.empty()) << "setting the check state reports nothing";

  // A user's toggle goes to the model; the box then shows what the model says.
  ui.root.mouseDown({panel.z80Box()->bounds().x + 3, panel.z80Box()->bounds().y + 3}, 1, 0, 0);
  ui.root.mouseUp({panel.z80Box()->bounds().x + 3, panel.z80Box()->bounds().y + 3}, 1, 0);
  EXPECT_EQ(model.calls, (std::vector<std::string>{"setZ80Card off"}));
}

TEST_F(MediaPanelTest, PollsEvery500MillisecondsFromTheFirstLayoutOn) {
  build();
  EXPECT_EQ(model.polls, 1);
  ui.advance(499);
  EXPECT_EQ(model.polls, 1);
  ui.advance(1);
  EXPECT_EQ(model.polls, 2);
  ui.advance(1000);
  EXPECT_EQ(model.polls, 4);
  ui.root.setContent(nullptr);  // the panel leaves: no timer, no subscription is left
  EXPECT_TRUE(ui.due.empty());
  EXPECT_EQ(model.listenerCount(), 0u);
}

TEST_F(MediaPanelTest, TimelinePopupOpensOnlyForAnAvailableTimelineAndFollowsTheTape) {
  MediaPanelContent& panel = build();
  model.current.tape.timelineAvailable = false;
  model.changed();
  EXPECT_FALSE(panel.tapeRow()->cellLabel(0)->visible())
      << "while recording the time cell is hidden";
  panel.toggleTimeline({});
  EXPECT_EQ(panel.timelinePopup(), nullptr);

  model.current.tape.timelineAvailable = true;
  model.timelineView.available = true;
  model.timelineView.duration = 90;
  model.timelineView.position = 5;
  model.timelineView.text = "分析中 40%";
  model.timelineView.serial = 7;
  model.changed();
  EXPECT_TRUE(panel.tapeRow()->cellLabel(0)->visible());
  panel.toggleTimeline(panel.tapeRow()->cellHighlight(0));
  ASSERT_NE(panel.timelinePopup(), nullptr);
  EXPECT_TRUE(panel.timelinePopup()->isOpen());
  EXPECT_DOUBLE_EQ(panel.timelinePopup()->duration(), 90);
  EXPECT_DOUBLE_EQ(panel.timelinePopup()->position(), 5);

  model.timelineView.position = 6;
  model.changed();
  EXPECT_DOUBLE_EQ(panel.timelinePopup()->position(), 6);
  panel.timelinePopup()->onSeek(42);
  EXPECT_EQ(model.calls.back(), "seekTape 42.000000");

  panel.toggleTimeline({});  // a second click on the cell closes it
  EXPECT_FALSE(panel.timelinePopup()->isOpen());

  panel.toggleTimeline(panel.tapeRow()->cellHighlight(0));
  ASSERT_TRUE(panel.timelinePopup()->isOpen());
  model.timelineView = {};  // ejected: no timeline any more
  model.changed();
  EXPECT_FALSE(panel.timelinePopup()->isOpen());
}

TEST_F(MediaPanelTest, ClickOnTheTimeCellOpensTheTimeline) {
  MediaPanelContent& panel = build();
  model.current.tape.timelineAvailable = true;
  model.timelineView.available = true;
  model.timelineView.duration = 30;
  model.changed();
  const lumet::ui::Rect cell = panel.tapeRow()->cellHighlight(0);
  const lumet::ui::Point p{cell.x + cell.width / 2, cell.y + cell.height / 2};
  ui.root.mouseMove(p, 0);
  ui.root.mouseDown(p, 1, 0, 0);
  ui.root.mouseUp(p, 1, 0);
  ASSERT_NE(panel.timelinePopup(), nullptr);
  EXPECT_TRUE(panel.timelinePopup()->isOpen());
}

class PrinterPopupTest : public ::testing::Test {
 protected:
  PrinterPopupContent& build() {
    auto popup = std::make_unique<PrinterPopupContent>(model);
    popup_ = popup.get();
    ui.root.setContent(std::move(popup));
    ui.root.setSize({260, 300});
    return *popup_;
  }
  FakeMediaModel model;
  uitest::TestRoot ui;
  PrinterPopupContent* popup_ = nullptr;
};

TEST_F(PrinterPopupTest, ShowsThePrinterViewAndEnablesWhatItAllows) {
  PrinterPopupContent& popup = build();
  EXPECT_EQ(popup.modelChoice()->value(), "none");
  EXPECT_EQ(popup.stateLabel()->text(), "状态：未接");
  EXPECT_EQ(popup.pagesLabel()->text(), "还没有输出");
  EXPECT_EQ(popup.lastPageLabel()->text(), "最近一页：—");
  EXPECT_FALSE(popup.flushButton()->enabled());
  EXPECT_FALSE(popup.widePaper()->enabled());
  EXPECT_TRUE(popup.folderButton()->enabled());

  // 9 pins with wide paper stored: shown checked, but only the 24-pin printer lets it change.
  model.current.printer.model = "pins9";
  model.current.printer.widePaper = true;
  model.current.printer.stateText = "空闲";
  model.changed();
  EXPECT_EQ(popup.modelChoice()->value(), "pins9");
  EXPECT_TRUE(popup.widePaper()->checked());
  EXPECT_FALSE(popup.widePaper()->enabled());
  EXPECT_EQ(popup.stateLabel()->text(), "状态：空闲");

  model.current.printer.model = "pins24";
  model.current.printer.pins24 = true;
  model.current.printer.canFlush = true;
  model.current.printer.outputText = "已输出 2 页";
  model.current.printer.lastPageText = "最近一页：page-0002.png";
  model.changed();
  EXPECT_TRUE(popup.widePaper()->enabled());
  EXPECT_TRUE(popup.flushButton()->enabled());
  EXPECT_EQ(popup.pagesLabel()->text(), "已输出 2 页");
  EXPECT_EQ(popup.lastPageLabel()->text(), "最近一页：page-0002.png");
  EXPECT_TRUE(model.calls.empty()) << "showing the view changes nothing";
}

TEST_F(PrinterPopupTest, ControlsCallTheModel) {
  model.current.printer.pins24 = true;
  model.current.printer.canFlush = true;
  PrinterPopupContent& popup = build();
  popup.modelChoice()->onChange("pins24");
  const lumet::ui::Rect box = popup.widePaper()->bounds();
  ui.root.mouseDown({box.x + 3, box.y + 3}, 1, 0, 0);
  ui.root.mouseUp({box.x + 3, box.y + 3}, 1, 0);
  popup.flushButton()->click();
  popup.folderButton()->click();
  EXPECT_EQ(model.calls, (std::vector<std::string>{"setPrinterModel pins24", "setPrinterPaper wide",
                                                   "flushPrinter", "openPrinterDirectory"}));
}

TEST_F(PrinterPopupTest, LeavingEndsTheSubscription) {
  build();
  EXPECT_EQ(model.listenerCount(), 1u);
  ui.root.setContent(nullptr);
  EXPECT_EQ(model.listenerCount(), 0u);
}

}  // namespace
}  // namespace velbra::viewtest
