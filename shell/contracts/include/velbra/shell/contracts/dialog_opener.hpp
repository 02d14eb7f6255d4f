#pragma once
// The named dialogs of the shell: how a module describes one, and how controllers open and close
// them by id.

#include <string>

namespace velbra::win32::contracts {

struct DialogDescriptor {
  std::string id;     // "filemanager.dialog"
  std::string title;  // caption and window title, UTF-8
  int width = 0;      // DIPs; 0: automatic
  int height = 0;
  int minWidth = 0;  // DIPs; 0: none
  int minHeight = 0;
  bool minWidthFromContent = false;
  bool minHeightFromContent = false;
  bool independent = false;  // a window of its own, not modal
  bool docked = false;       // with independent: docked to the main window's left edge
};

class ShellDialogOpener {
 public:
  virtual ~ShellDialogOpener() = default;
  virtual void openDialog(const std::string& id) = 0;
  virtual void closeDialog(const std::string& id) = 0;
  virtual bool isDialogOpen(const std::string& id) = 0;
};

}  // namespace velbra::win32::contracts
