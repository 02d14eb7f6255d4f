#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "lumet/ui/event_loop.hpp"
#include "sdl_drop.hpp"
#include "support.hpp"
#include "velbra/shell/platform/drag_drop.hpp"

namespace {

namespace platform = velbra::win32::platform;
namespace ui = lumet::ui;
using velbra::shell_platform_test::ScopedEnv;
using velbra::uitest::pushDrop;

struct Recorder {
  std::vector<std::string> calls;
  std::vector<std::string> paths;
  bool answer = true;

  platform::FileDropTarget::CanDrop canDrop() {
    return [this](platform::DropKind kind, int, int) {
      calls.push_back("canDrop " + std::to_string(static_cast<int>(kind)));
      return answer;
    };
  }
  platform::FileDropTarget::OnDrop onDrop() {
    return [this](platform::DropKind kind, int, int, const std::vector<std::string>& dropped,
                  std::uint64_t id) {
      calls.push_back("onDrop " + std::to_string(static_cast<int>(kind)) + " " +
                      std::to_string(id));
      paths = dropped;
    };
  }
  platform::FileDropTarget::OnLeave onLeave() {
    return [this] { calls.push_back("onLeave"); };
  }
};

// Drops arrive as SDL events; the toolkit's loop makes one DropFiles of each complete drop and
// the shell's routing gives it to the window's target first.
class Drops : public ::testing::Test {
 protected:
  Drops() : video_("SDL_VIDEODRIVER", "dummy") {
    loop_.setEventHandler([this](const ui::WindowEvent& event) {
      if (!platform::routeFileDrop(event)) unrouted_.push_back(event);
    });
  }
  void deliver() {
    for (int i = 0; i < 3; ++i) loop_.step(std::chrono::milliseconds(0));
  }

  ScopedEnv video_;
  ui::EventLoop loop_;
  std::vector<ui::WindowEvent> unrouted_;
};

TEST_F(Drops, TargetIsAskedThenGetsTheFilesThenLeaves) {
  Recorder library;
  platform::FileDropTarget target(7, library.canDrop(), library.onDrop(), library.onLeave());
  pushDrop(7, {"/media/卡带.nes", "/media/bad\xFF.nes", "/media/b.dsk"});
  deliver();
  EXPECT_EQ(library.calls, (std::vector<std::string>{"canDrop 0", "onDrop 0 0", "onLeave"}));
  EXPECT_EQ(library.paths, (std::vector<std::string>{"/media/卡带.nes", "", "/media/b.dsk"}));
  EXPECT_TRUE(unrouted_.empty());

  library.calls.clear();
  library.answer = false;
  pushDrop(7, {"/media/c.nes"});
  deliver();
  EXPECT_EQ(library.calls, (std::vector<std::string>{"canDrop 0", "onLeave"}));
}

TEST_F(Drops, WindowsWithoutATargetGetThePlainDropEvent) {
  Recorder library;
  {
    platform::FileDropTarget target(7, library.canDrop(), library.onDrop(), library.onLeave());
    // A second target for the same window stays unregistered, as the desktop allows one.
    Recorder other;
    platform::FileDropTarget second(7, other.canDrop(), other.onDrop(), other.onLeave());
    pushDrop(9, {"/media/main.nes", "\xC0\xAF"});
    deliver();
    EXPECT_TRUE(other.calls.empty());
  }
  pushDrop(7, {"/media/after.nes"});
  deliver();
  EXPECT_TRUE(library.calls.empty());
  ASSERT_EQ(unrouted_.size(), 2u);
  EXPECT_EQ(unrouted_[0].kind, ui::WindowEventKind::DropFiles);
  EXPECT_EQ(unrouted_[0].window, 9u);
  EXPECT_EQ(unrouted_[0].paths, (std::vector<std::string>{"/media/main.nes", ""}));
  EXPECT_EQ(unrouted_[1].window, 7u);
  EXPECT_EQ(unrouted_[1].paths, (std::vector<std::string>{"/media/after.nes"}));
}

TEST_F(Drops, DragsReturnAtOnceWithoutAPressedButtonOrPaths) {
  Recorder library;
  platform::FileDropTarget target(7, library.canDrop(), library.onDrop(), library.onLeave());
  platform::setDragSessionHost({&loop_, 9, [](const std::vector<std::string>&) { FAIL(); }, {}});
  platform::dragDiskEntries({{"DOCS/README.TXT", false, {1, 2}}}, 5);
  platform::dragFiles({}, 6);
  platform::dragFiles({"/media/a.dsk"}, 7);
  EXPECT_TRUE(library.calls.empty());
  platform::setDragSessionHost({});
}

TEST(ErrorMessage, WithoutADisplayGoesToStandardError) {
  ScopedEnv display("DISPLAY", std::nullopt);
  testing::internal::CaptureStderr();
  platform::showErrorMessage("Velbra", "无法启动：找不到用户数据目录。");
  platform::showErrorMessage("Velbra", "bad \xFF text");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "无法启动：找不到用户数据目录。\n\n");
}

}  // namespace
