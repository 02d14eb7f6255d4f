#pragma once
// Stand-ins for the services the shell's file-manager handlers take, for tests that run the
// media library over the real core: a folder dialog that answers with a set folder, no desktop,
// no recent cartridges and an error log that only records.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velbra/shell/contracts/directory_opener.hpp"
#include "velbra/shell/contracts/error_logger.hpp"
#include "velbra/shell/contracts/file_dialog.hpp"
#include "velbra/shell/contracts/recent_cartridges.hpp"

namespace velbra::testsupport {

class FolderDialog final : public win32::contracts::FileDialog {
 public:
  std::optional<std::string> openFile(const win32::contracts::FileDialogRequest&) override {
    return std::nullopt;
  }
  std::optional<std::string> pickFolder(
      const win32::contracts::FolderDialogRequest& request) override {
    titles.push_back(request.title);
    return folder;
  }
  std::optional<std::string> saveFile(const win32::contracts::FileDialogRequest&) override {
    return std::nullopt;
  }
  std::optional<std::string> folder;
  std::vector<std::string> titles;
};

class NoDesktop final : public win32::contracts::DirectoryOpener {
 public:
  std::string openDirectory(const std::string&) override { return "没有桌面"; }
  std::string revealFile(const std::string&) override { return "没有桌面"; }
  std::string openFile(const std::string&) override { return "没有桌面"; }
};

class NoRecent final : public win32::contracts::RecentCartridgesService {
 public:
  std::vector<win32::contracts::RecentCartridge> list() override { return {}; }
  void remember(const std::string&) override {}
  void forget(const std::string&) override {}
  std::optional<std::string> pathOf(std::uint64_t) override { return std::nullopt; }
  void flush() override {}
};

class QuietLogger final : public win32::contracts::ErrorLogger {
 public:
  void report(const win32::contracts::ErrorEntry& entry) override { entries.push_back(entry); }
  std::vector<win32::contracts::ErrorEntry> entries;
};

}  // namespace velbra::testsupport
