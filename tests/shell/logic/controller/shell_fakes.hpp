#pragma once
// The window-side services the shell controller forwards to, recording what reached them, and
// a shell state kept in memory.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "velbra/shell/contracts/dialog_opener.hpp"
#include "velbra/shell/contracts/dropped_files.hpp"
#include "velbra/shell/contracts/shell_state.hpp"
#include "velbra/shell/contracts/shell_window.hpp"

namespace velbra::shell_logic_test {

class MemoryShellState : public win32::contracts::ShellStateService {
 public:
  const win32::contracts::ShellState& state() const override { return state_; }
  void save(const win32::contracts::ShellState& state) override {
    state_ = state;
    ++saves;
  }
  void setReleaseNotesVersion(const std::string& version) override {
    state_.releaseNotesVersion = version;
  }
  void setFileManagerRoot(const std::optional<std::string>& root) override {
    state_.fileManagerRoot = root;
  }
  void flush() override {}

  win32::contracts::ShellState& edit() { return state_; }
  int saves = 0;

 private:
  win32::contracts::ShellState state_;
};

class RecordingWindow : public win32::contracts::ShellWindowControl {
 public:
  void toggleFullScreen() override { calls.push_back("toggleFullScreen"); }
  void toggleAlwaysOnTop() override { calls.push_back("toggleAlwaysOnTop"); }
  void setScreenSize(std::int32_t step) override {
    calls.push_back("setScreenSize " + std::to_string(step));
  }
  void setScreenColor(win32::contracts::ScreenColor color) override {
    calls.push_back("setScreenColor " + std::to_string(static_cast<int>(color)));
  }
  void quit() override { calls.push_back("quit"); }
  std::vector<std::string> calls;
};

class FakeDialogs : public win32::contracts::ShellDialogOpener {
 public:
  void openDialog(const std::string& id) override {
    calls.push_back("open " + id);
    open.insert(id);
  }
  void closeDialog(const std::string& id) override {
    calls.push_back("close " + id);
    open.erase(id);
  }
  bool isDialogOpen(const std::string& id) override { return open.count(id) > 0; }
  std::set<std::string> open;
  std::vector<std::string> calls;
};

struct SentNotice {
  std::string text;
  unsigned kind = 0;
  std::string actionLabel;
};

class RecordingNotifier : public win32::contracts::ShellNotifier {
 public:
  void notify(const std::string& text, unsigned kind,
              const win32::contracts::ShellNotificationAction& action) override {
    notices.push_back({text, kind, action.label});
  }
  std::vector<SentNotice> notices;
};

class ManualTimer : public win32::contracts::ShellTimer {
 public:
  std::uint32_t start(std::uint32_t delayMs, std::function<void()> callback) override {
    const std::uint32_t id = next++;
    pending[id] = {delayMs, std::move(callback)};
    return id;
  }
  void cancel(std::uint32_t id) override { pending.erase(id); }
  std::map<std::uint32_t, std::pair<std::uint32_t, std::function<void()>>> pending;
  std::uint32_t next = 1;
};

// Numbers dropped paths from 1 and names them after their last component; `refuse` makes it
// yield nothing, as a drop of no readable file does.
class CountingDroppedFiles : public win32::contracts::DroppedFilesService {
 public:
  std::vector<win32::contracts::DroppedFile> add(const std::vector<std::string>& paths) override {
    std::vector<win32::contracts::DroppedFile> files;
    if (refuse) return files;
    for (const std::string& path : paths) {
      const auto slash = path.find_last_of("/\\");
      files.push_back({next, slash == std::string::npos ? path : path.substr(slash + 1)});
      kept[next++] = path;
    }
    return files;
  }
  std::optional<std::string> pathOf(std::uint64_t id) const override {
    const auto it = kept.find(id);
    if (it == kept.end()) return std::nullopt;
    return it->second;
  }
  bool refuse = false;
  std::uint64_t next = 1;
  std::map<std::uint64_t, std::string> kept;
};

}  // namespace velbra::shell_logic_test
