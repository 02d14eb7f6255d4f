#pragma once
// Folders and files handed to the desktop: xdg-open for folders and files, the file manager's
// ShowItems on the session bus to show a file selected (its folder through xdg-open when no file
// manager answers). Error texts are complete sentences; "（错误码 N）" carries an errno.

#include <filesystem>
#include <string>

#include "velbra/shell/contracts/directory_opener.hpp"

namespace velbra::win32::infra {

// Creates the folder with its parents, then opens it; the messages of both steps.
std::string openFolderCreatingIt(const std::filesystem::path& folder);

// One fixed folder (the logs, the ROMs).
class DesktopDirectory final : public contracts::OpenableDirectory {
 public:
  explicit DesktopDirectory(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::string open() override { return openFolderCreatingIt(folder_); }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

class DesktopDirectoryOpener final : public contracts::DirectoryOpener {
 public:
  std::string openDirectory(const std::string& folder) override;
  std::string revealFile(const std::string& file) override;
  std::string openFile(const std::string& file) override;
};

}  // namespace velbra::win32::infra
