#pragma once
// The shell's only way to ask the user for a file or a folder. Every request names a purpose,
// the key under which the dialog remembers the folder last used for it.

#include <optional>
#include <string>
#include <vector>

namespace velbra::win32::contracts {

struct FileFilter {
  std::string name;                     // the label in the type box, such as "NES 卡带"
  std::vector<std::string> extensions;  // without the dot, or the single "*" for all files
};

struct FileDialogRequest {
  std::string title;
  std::vector<FileFilter> filters;         // in display order; the first is selected
  std::string purpose;                     // such as "cartridge" or "tapeRecording"
  std::optional<std::string> directory;    // opens here instead of the remembered folder (openFile)
  std::optional<std::string> defaultName;  // proposed file name (saveFile)
};

struct FolderDialogRequest {
  std::string title;
  std::string purpose;
};

// Modal and synchronous on the UI thread; each returns the chosen full path (UTF-8) or nothing,
// and a cancel, a failure and an unreadable result all look the same.
class FileDialog {
 public:
  virtual ~FileDialog() = default;

  virtual std::optional<std::string> openFile(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> pickFolder(const FolderDialogRequest& request) = 0;
  // The user has already confirmed overwriting an existing file.
  virtual std::optional<std::string> saveFile(const FileDialogRequest& request) = 0;
};

}  // namespace velbra::win32::contracts
