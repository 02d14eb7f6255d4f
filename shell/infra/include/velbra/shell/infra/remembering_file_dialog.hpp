#pragma once
// The shell's file and folder dialogs over the desktop's chooser. Each opens in the folder last
// used for its purpose and, after a choice, remembers the new folder under the same purpose.
// A cancel, a chooser that cannot start and an unreadable answer all give nothing; a chooser that
// cannot start is also written to the error log.

#include <functional>
#include <optional>
#include <string>

#include "velbra/shell/contracts/error_logger.hpp"
#include "velbra/shell/contracts/file_dialog.hpp"
#include "velbra/shell/contracts/last_directories.hpp"
#include "velbra/shell/platform/file_chooser.hpp"

namespace velbra::win32::infra {

class RememberingFileDialog final : public contracts::FileDialog {
 public:
  // Asked afresh for every dialog: the window that owns it and the loop that runs meanwhile.
  using OwnerProvider = std::function<platform::FileChooserOwner()>;
  // (title, question) -> yes; asked before a name that got its default extension here replaces
  // an existing file (the chooser itself only asked about the name as typed).
  using Confirm = std::function<bool(const std::string& title, const std::string& text)>;
  using Chooser = std::function<platform::FileChooserResult(const platform::FileChooserRequest&,
                                                            const platform::FileChooserOwner&)>;

  RememberingFileDialog(OwnerProvider owner, contracts::LastDirectoriesService& directories,
                        contracts::ErrorLogger& log, Confirm confirm,
                        Chooser chooser = platform::runFileChooser);

  std::optional<std::string> openFile(const contracts::FileDialogRequest& request) override;
  std::optional<std::string> pickFolder(const contracts::FolderDialogRequest& request) override;
  std::optional<std::string> saveFile(const contracts::FileDialogRequest& request) override;

 private:
  std::optional<std::string> show(const platform::FileChooserRequest& request);

  OwnerProvider owner_;
  contracts::LastDirectoriesService& directories_;
  contracts::ErrorLogger& log_;
  Confirm confirm_;
  Chooser chooser_;
};

// The path without its last component and the separators before it; a root stays itself.
std::string parentFolderOf(const std::string& path);

}  // namespace velbra::win32::infra
