#pragma once
// The desktop's file chooser: zenity (GTK's chooser) run as a child program, modal to its owner.
// The owner window is disabled and a nested loop keeps the program painting until zenity ends.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumet::ui {
class EventLoop;
class HostWindow;
}  // namespace lumet::ui

namespace velbra::win32::platform {

enum class FileChooserKind { Open, Save, Folder };

struct FileChooserFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot, or "*"
};

struct FileChooserRequest {
  FileChooserKind kind = FileChooserKind::Open;
  std::string title;
  std::vector<FileChooserFilter> filters;  // ignored for folders
  std::optional<std::string> startFolder;
  std::optional<std::string> defaultName;  // Save only
};

// The window the chooser belongs to; both may be null (no owner: zenity runs unattached and the
// call blocks the thread until it ends).
struct FileChooserOwner {
  lumet::ui::EventLoop* loop = nullptr;
  lumet::ui::HostWindow* window = nullptr;
};

struct FileChooserResult {
  std::optional<std::string> path;  // absolute, well-formed UTF-8; nothing for a cancel
  int startError = 0;               // errno when zenity could not be started
};

// zenity's arguments after the program name; ownerXid 0 leaves out --attach.
std::vector<std::string> fileChooserArguments(const FileChooserRequest& request,
                                              std::uint64_t ownerXid);

// "*." + the extension with every ASCII letter written as [xX]; "*" stays "*".
std::string caseFoldedPattern(const std::string& extension);

FileChooserResult runFileChooser(const FileChooserRequest& request, const FileChooserOwner& owner);

}  // namespace velbra::win32::platform
