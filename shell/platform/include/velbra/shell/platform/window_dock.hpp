#pragma once
// A docked dialog: an independent window that sits flush against the left edge of its owner (the
// main window), as tall as it, and moves, minimises, restores and stacks with it. Dragged away it
// stays where it is; released within 16 DIPs of the owner's left edge it snaps back. The window
// manager runs the drag, so the snap is applied once when the button is released. UI thread only.

#include <cstdint>
#include <functional>

#include "lumet/ui/event_loop.hpp"
#include "lumet/ui/monitors.hpp"
#include "lumet/ui/window_event.hpp"

namespace velbra::win32::platform {

// Restacks a shown, not minimised window to the top without activating it.
void restackWithoutFocus(lumet::ui::WindowId id);

class WindowDock {
 public:
  WindowDock(lumet::ui::EventLoop& loop, lumet::ui::WindowId owner, lumet::ui::WindowId window,
             std::function<double()> scale);
  ~WindowDock();
  WindowDock(const WindowDock&) = delete;
  WindowDock& operator=(const WindowDock&) = delete;

  // Places the dialog left of the owner; false (and not attached) when it had to be clamped to
  // the work area or the owner is minimised or fills its monitor.
  bool attach(bool matchHeight);
  // The dialog's message hook.
  bool handleMessage(const lumet::ui::WindowEvent& event);
  // The dialog's width-request handler: widens the pair around its centre.
  bool requestWidth(int width);
  // The owner moved, was sized, minimised or restored.
  void ownerMoved();
  // The owner was activated: the dialog right below it.
  void raise();
  bool attached() const { return attached_; }
  // Called after raise has put the pair on top for the owner: the owner's other dialogs go back
  // above them (the dialog's own activation keeps it in front).
  void setAfterRestack(std::function<void()> afterRestack) {
    afterRestack_ = std::move(afterRestack);
  }
  bool dragging() const { return dragging_; }

 private:
  void snap();
  void syncTopmost();
  void dialogMoved();
  void endDrag();
  void snapReleased();
  void pollDrag();
  bool ownerFillsMonitor() const;
  int snapDistance() const;

  lumet::ui::EventLoop& loop_;
  lumet::ui::WindowId owner_;
  lumet::ui::WindowId window_;
  std::function<double()> scale_;
  bool attached_ = false;
  bool moving_ = false;
  bool windowWasIconic_ = false;
  bool detachedByOwnerFill_ = false;
  bool movedInDrag_ = false;
  int dockedHeight_ = 0;
  lumet::ui::PixelRect ownerRect_;
  bool ownerWasIconic_ = false;
  bool dragging_ = false;
  lumet::ui::EventLoop::TimerId dragPoll_ = 0;
  lumet::ui::EventLoop::TimerId dragTail_ = 0;  // set while late moves still end the last drag
  std::function<void()> afterRestack_;
};

}  // namespace velbra::win32::platform
