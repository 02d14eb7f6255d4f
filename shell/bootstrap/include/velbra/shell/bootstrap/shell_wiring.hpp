#pragma once
// The small adapters and rules with which the composition root ties the shell together: services
// that forward to objects made later (and do nothing before), the UI thread behind the timer and
// dispatcher interfaces, the dialog table for the dialog host, the cartridge a second start
// forwards, and the frame-statistics file. UI thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velbra/shell/contracts/core_gateway.hpp"
#include "velbra/shell/contracts/dialog_opener.hpp"
#include "velbra/shell/contracts/error_logger.hpp"
#include "velbra/shell/contracts/shell_module.hpp"
#include "velbra/shell/contracts/shell_window.hpp"
#include "velbra/shell/infra/update/ui_dispatcher.hpp"

namespace velbra::win32::platform {
class MainWindowPlatform;
class UiThread;
}  // namespace velbra::win32::platform

namespace velbra::win32::bootstrap {

// The program's version (three dotted numbers) and when it was built ("YYYY-MM-DD HH:MM:SS").
const std::string& programVersion();
const std::string& buildTimeText();

// Hands notifications to the shell view once it exists; before that they are lost.
class ForwardingNotifier final : public contracts::ShellNotifier {
 public:
  void setTarget(contracts::ShellNotifier* target) { target_ = target; }
  void notify(const std::string& text, unsigned kind,
              const contracts::ShellNotificationAction& action) override;

 private:
  contracts::ShellNotifier* target_ = nullptr;
};

// The shell controller's window requests, forwarded to the main window's platform object and to
// three functions, each doing nothing until it is set.
class ForwardingWindowControl final : public contracts::ShellWindowControl {
 public:
  void setPlatform(platform::MainWindowPlatform* platform) { platform_ = platform; }
  void setQuit(std::function<void()> quit) { quit_ = std::move(quit); }
  void setScreenSizeFunction(std::function<void(std::int32_t)> fn) { screenSize_ = std::move(fn); }
  void setScreenColorFunction(std::function<void(contracts::ScreenColor)> fn) {
    screenColor_ = std::move(fn);
  }

  void toggleFullScreen() override;
  void toggleAlwaysOnTop() override;
  void setScreenSize(std::int32_t step) override;
  void setScreenColor(contracts::ScreenColor color) override;
  void quit() override;

 private:
  platform::MainWindowPlatform* platform_ = nullptr;
  std::function<void()> quit_;
  std::function<void(std::int32_t)> screenSize_;
  std::function<void(contracts::ScreenColor)> screenColor_;
};

// The shell controller's one-shot timers on the UI thread.
class UiThreadTimer final : public contracts::ShellTimer {
 public:
  explicit UiThreadTimer(platform::UiThread& ui) : ui_(ui) {}
  std::uint32_t start(std::uint32_t delayMs, std::function<void()> callback) override;
  void cancel(std::uint32_t id) override;

 private:
  platform::UiThread& ui_;
};

// The updater's and the ROM pack's view of the UI thread.
class UiThreadDispatcher final : public infra::UiDispatcher {
 public:
  explicit UiThreadDispatcher(platform::UiThread& ui) : ui_(ui) {}
  void post(std::function<void()> task) override;
  // Delays past the 32-bit range wait as long as that range allows.
  std::uint32_t startTimer(std::uint64_t delayMs, std::function<void()> fire) override;
  void cancelTimer(std::uint32_t id) override;

 private:
  platform::UiThread& ui_;
};

// The registry's dialogs as the dialog host takes them: a dialog with its own taskbar button is
// independent of the main window, and one that is also fixed while owned (the media library)
// docks beside it.
std::map<std::string, contracts::DialogDescriptor> dialogDescriptors(
    const std::map<std::string, contracts::ShellDialogDefinition>& dialogs);

// The cartridge of a command line forwarded by a second start: its arguments read as at start-up,
// a relative path joined to the forwarded working folder. Nothing without a cartridge.
std::optional<std::string> forwardedCartridge(const std::string& workingFolder,
                                              const std::vector<std::string>& arguments);

// The report of the composition root: code "shell.mainError", context {"source": source}.
contracts::ErrorEntry shellReport(const std::string& source, const std::string& message);

// The reply to loading the cartridge of the command line or of a second start: a failure goes to
// the error log with its code, and the user sees the notice an opened cartridge's failure shows
// (its message), as the window alone would otherwise stay black or keep the old game.
contracts::ReplyFunction launchCartridgeReplyHandler(contracts::ErrorLogger& errors,
                                                     contracts::ShellNotifier& notifier);

// The frame-statistics file written at a normal end when VELBRA_WIN_DIAGNOSTICS names it.
struct FrameDiagnostics {
  double seconds = 0;
  std::uint64_t published = 0, consumed = 0, dropped = 0;
  std::uint64_t latencyCount = 0;
  double averageMs = 0, p95Ms = 0, maxMs = 0;
  std::uint64_t uiFrames = 0;
  double uiMedianMs = 0, uiP99Ms = 0;
};
nlohmann::json frameDiagnosticsJson(const FrameDiagnostics& diagnostics);
// Two-blank indentation, no final line break; a file that cannot be written is left alone.
void writeFrameDiagnostics(const std::filesystem::path& file, const FrameDiagnostics& diagnostics);

}  // namespace velbra::win32::bootstrap
