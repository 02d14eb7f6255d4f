#pragma once
// The X drag-and-drop protocol (XDND) from the giving side: a drag the program runs over another
// program's window offers that window a list of files ("text/uri-list"). It talks to the X server
// on a connection of its own, so that SDL's connection, which answers selection requests for the
// clipboard, never sees the drag's messages. The session polls it; UI thread only.

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velbra::win32::platform {

// "file://" addresses of local paths, one a line with CR LF after each, bytes outside the
// unreserved set and '/' written as %XX.
std::string fileUriList(const std::vector<std::string>& paths);

class XdndSource {
 public:
  // Called when a target first asks for the files, or at the drop: the paths it offers.
  using Paths = std::function<std::vector<std::string>()>;

  // Null when there is no X display to reach.
  static std::unique_ptr<XdndSource> connect(Paths paths);
  ~XdndSource();
  XdndSource(const XdndSource&) = delete;
  XdndSource& operator=(const XdndSource&) = delete;

  enum class Under { Nothing, Own, Other };
  struct Hit {
    Under under = Under::Nothing;
    ::Window target = 0;  // Other: the window that takes drops
    ::Window proxy = 0;   // where its messages go (the target itself unless it names a proxy)
    int version = 0;
  };
  // What lies under the screen point, by the server's stacking order: a window of this process
  // (its own windows, or any window marked with this process id), another program's window that
  // takes XDND drops, or neither.
  Hit hitAt(int x, int y, const std::vector<::Window>& own);

  // The pointer is at (x, y) over `hit`: a new target is entered (the old one left), a move is
  // reported once the target has answered the last one.
  void moveTo(const Hit& hit, int x, int y);
  // Handles what the server has sent: the target's answers and its requests for the files.
  void pump();
  // The target under the pointer has said it takes the drop.
  bool accepted() const { return accepted_; }
  bool overTarget() const { return target_ != 0; }

  // The button was released. Waits (calling `wait` between looks, up to `answerLimit`) for the
  // answer to the last move; an accepting target gets the drop and is waited for until it says it
  // has finished (up to `finishLimit`), any other is left. True when the files were dropped.
  bool release(const std::function<void()>& wait,
               std::chrono::milliseconds answerLimit = std::chrono::seconds(10),
               std::chrono::milliseconds finishLimit = std::chrono::seconds(60));
  // Esc, or the pointer went back to the program: the target (if any) is left.
  void leave();
  // Takes the keyboard for the drag, wherever the focus is (another program's window shown or
  // clicked meanwhile may hold it), until this ends; false when another client holds it.
  bool grabKeyboard();
  // Esc was pressed while the keyboard was taken (seen by pump).
  bool escaped() const { return escaped_; }

 private:
  XdndSource(Display* display, Paths paths);
  void send(long type, long l1, long l2, long l3, long l4);
  void sendPosition();
  void answer(const XSelectionRequestEvent& request);
  const std::string& data();
  Time serverTime();

  Display* display_;
  ::Window window_ = 0;
  Paths paths_;
  bool haveData_ = false;
  std::string data_;

  Atom aware_, proxyAtom_, selection_, enter_, position_, status_, leave_, drop_, finish_,
      actionCopy_, uriList_, targets_, pid_;

  ::Window target_ = 0;
  ::Window proxy_ = 0;
  int version_ = 0;
  bool awaitingStatus_ = false;
  bool moved_ = false;  // moved while waiting for an answer
  bool accepted_ = false;
  bool finished_ = false;
  bool gone_ = false;
  bool keyboardGrabbed_ = false;
  bool escaped_ = false;
  int x_ = 0, y_ = 0;
};

}  // namespace velbra::win32::platform
