#pragma once
// The top-level window of every secondary dialog: one toolkit DialogFrame in a host window with
// the program's own frame, placed centred on its owner, modal to it unless independent, with
// per-dialog key claims and mouse gestures seen before the toolkit. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "lumet/ui/theme.hpp"
#include "lumet/ui/widget.hpp"
#include "lumet/ui/window_event.hpp"

namespace lumet::ui {
class DialogFrame;
class EventLoop;
class HostWindow;
class Tooltip;
}  // namespace lumet::ui

namespace velbra::win32::platform {

class WindowFrame;

struct DialogWindowOptions {
  lumet::ui::WindowId owner = 0;  // may be 0
  std::string title;              // the window's own title (task switcher); UTF-8
  double width = 0;               // DIPs; 0 or less: automatic
  double height = 0;
  double minWidth = 0;  // DIPs; 0: none
  double minHeight = 0;
  bool minWidthFromContent = false;
  bool minHeightFromContent = false;
  bool maximizable = false;
  bool minimizable = false;
  bool independent = false;  // a window of its own: no owner, owner not disabled, minimises itself
  lumet::ui::ThemeName theme = lumet::ui::ThemeName::Dark;
  bool customFrame = true;
  std::function<void()> onClose;                           // close control, Escape, a close request
  std::function<bool(const std::string&)> onKeyCode;       // first presses as key-code names
  std::function<bool(unsigned, unsigned)> onKey;           // virtual key and modifier bits
  std::function<bool(const std::string&)> onMouseGesture;  // "MiddleClick", "RightDoubleClick"
};

class DialogWindow {
 public:
  // Builds the window hidden and places it.
  DialogWindow(lumet::ui::EventLoop& loop, DialogWindowOptions options,
               std::unique_ptr<lumet::ui::DialogFrame> frame);
  // Enables the owner again (handing it the focus when this dialog had it), then goes.
  ~DialogWindow();
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  // Disables the owner (unless independent), shows the window and focuses the frame.
  void show();
  // Restores a minimised window and raises it.
  void focus();
  lumet::ui::WindowId hwnd() const;
  lumet::ui::HostWindow& hostWindow() { return *host_; }
  lumet::ui::DialogFrame& frame() { return *frame_; }
  const DialogWindowOptions& options() const { return options_; }
  lumet::ui::Point screenToDips(int x, int y) const;
  // DIPs of the last normal rectangle's width; 0 when unknown.
  double restoredWidth() const;
  bool resizeWidthBy(double deltaDips);
  void setTheme(lumet::ui::ThemeName theme);
  void setMessageHook(std::function<bool(const lumet::ui::WindowEvent&)> hook);
  void setWidthRequestHandler(std::function<bool(int widthPixels)> handler);
  // DIPs: the fixed minimums, raised to the frame's content minimum when the flags ask.
  std::pair<double, double> minimumSize() const;
  bool ownerDisabled() const { return ownerDisabled_; }
  // The minimise control: an owned dialog minimises its owner (and with it itself).
  void minimizeForUser();

 private:
  bool handleMessage(const lumet::ui::WindowEvent& event);
  bool handleGesture(const lumet::ui::WindowEvent& event);
  bool handleKey(const lumet::ui::WindowEvent& event);
  void placeInitially();
  double scale() const;
  void minimumMayHaveChanged();
  // Lets the owner take input again, and hands it the focus when this dialog held it.
  void releaseOwner();

  lumet::ui::EventLoop& loop_;
  std::uint64_t minimumCheck_ = 0;  // the loop's timer, 0 when none is due
  DialogWindowOptions options_;
  std::unique_ptr<lumet::ui::HostWindow> host_;
  lumet::ui::DialogFrame* frame_ = nullptr;
  std::unique_ptr<lumet::ui::Tooltip> tooltip_;
  std::unique_ptr<WindowFrame> windowFrame_;
  bool ownerDisabled_ = false;
  std::function<bool(const lumet::ui::WindowEvent&)> messageHook_;
  std::function<bool(int)> widthRequestHandler_;
  std::set<int> heldKeys_;
  std::uint32_t lastRightDownTime_ = 0;
  bool rightDownPending_ = false;
  bool suppressMiddleUp_ = false;
  bool suppressRightUp_ = false;
};

}  // namespace velbra::win32::platform
