#pragma once
// Small fakes of the shell services the media controller and the shell's media handlers use.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "velbra/shell/contracts/directory_opener.hpp"
#include "velbra/shell/contracts/dropped_files.hpp"
#include "velbra/shell/contracts/file_dialog.hpp"
#include "velbra/shell/contracts/shell_state.hpp"

namespace velbra::tests::shellmedia {

class MemoryShellState final : public win32::contracts::ShellStateService {
 public:
  const win32::contracts::ShellState& state() const override { return current; }
  void save(const win32::contracts::ShellState& state) override {
    current = state;
    ++saves;
  }
  void setReleaseNotesVersion(const std::string& version) override {
    current.releaseNotesVersion = version;
  }
  void setFileManagerRoot(const std::optional<std::string>& root) override {
    current.fileManagerRoot = root;
  }
  void flush() override {}

  win32::contracts::ShellState current;
  int saves = 0;
};

class ChosenFile final : public win32::contracts::FileDialog {
 public:
  std::optional<std::string> openFile(const win32::contracts::FileDialogRequest& request) override {
    titles.push_back(request.title);
    return choice;
  }
  std::optional<std::string> pickFolder(
      const win32::contracts::FolderDialogRequest& request) override {
    titles.push_back(request.title);
    return choice;
  }
  std::optional<std::string> saveFile(const win32::contracts::FileDialogRequest& request) override {
    titles.push_back(request.title);
    return choice;
  }
  std::optional<std::string> choice;  // nothing: the user cancels
  std::vector<std::string> titles;
};

class DroppedPaths final : public win32::contracts::DroppedFilesService {
 public:
  std::vector<win32::contracts::DroppedFile> add(const std::vector<std::string>& list) override {
    std::vector<win32::contracts::DroppedFile> out;
    for (const auto& path : list) {
      paths[next] = path;
      out.push_back({next++, path.substr(path.find_last_of('/') + 1)});
    }
    return out;
  }
  std::optional<std::string> pathOf(std::uint64_t id) const override {
    const auto found = paths.find(id);
    if (found == paths.end()) return std::nullopt;
    return found->second;
  }
  std::map<std::uint64_t, std::string> paths;
  std::uint64_t next = 1;
};

class OpenedFolders final : public win32::contracts::DirectoryOpener {
 public:
  std::string openDirectory(const std::string& folder) override {
    opened.push_back(folder);
    return failure;
  }
  std::string revealFile(const std::string&) override { return failure; }
  std::string openFile(const std::string&) override { return failure; }
  std::vector<std::string> opened;
  std::string failure;  // the reason opening fails; empty: it works
};

}  // namespace velbra::tests::shellmedia
