#include "velbra/shell/bootstrap/shell_wiring.hpp"

#include <algorithm>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

#include "velbra/shell/logic/reply_readers.hpp"
#include "velbra/shell/platform/launch_arguments.hpp"
#include "velbra/shell/platform/main_window_platform.hpp"
#include "velbra/shell/platform/text.hpp"
#include "velbra/shell/platform/ui_thread.hpp"

namespace velbra::win32::bootstrap {

void ForwardingNotifier::notify(const std::string& text, unsigned kind,
                                const contracts::ShellNotificationAction& action) {
  if (target_) target_->notify(text, kind, action);
}

void ForwardingWindowControl::toggleFullScreen() {
  if (platform_) platform_->toggleFullScreen();
}
void ForwardingWindowControl::toggleAlwaysOnTop() {
  if (platform_) platform_->toggleAlwaysOnTop();
}
void ForwardingWindowControl::setScreenSize(std::int32_t step) {
  if (screenSize_) screenSize_(step);
}
void ForwardingWindowControl::setScreenColor(contracts::ScreenColor color) {
  if (screenColor_) screenColor_(color);
}
void ForwardingWindowControl::quit() {
  if (quit_) quit_();
}

std::uint32_t UiThreadTimer::start(std::uint32_t delayMs, std::function<void()> callback) {
  return ui_.startTimer(delayMs, std::move(callback));
}
void UiThreadTimer::cancel(std::uint32_t id) {
  ui_.cancelTimer(id);
}

void UiThreadDispatcher::post(std::function<void()> task) {
  ui_.post(std::move(task));
}
std::uint32_t UiThreadDispatcher::startTimer(std::uint64_t delayMs, std::function<void()> fire) {
  const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::uint32_t>::max());
  return ui_.startTimer(static_cast<std::uint32_t>(std::min(delayMs, limit)), std::move(fire));
}
void UiThreadDispatcher::cancelTimer(std::uint32_t id) {
  ui_.cancelTimer(id);
}

std::map<std::string, contracts::DialogDescriptor> dialogDescriptors(
    const std::map<std::string, contracts::ShellDialogDefinition>& dialogs) {
  std::map<std::string, contracts::DialogDescriptor> result;
  for (const auto& [id, d] : dialogs) {
    contracts::DialogDescriptor out;
    out.id = d.id;
    out.title = d.title;
    out.width = d.width;
    out.height = d.height;
    out.minWidth = d.minWidth;
    out.minHeight = d.minHeight;
    out.minWidthFromContent = d.minWidthFromContent;
    out.minHeightFromContent = d.minHeightFromContent;
    out.independent = d.showInTaskbar;
    out.docked = d.showInTaskbar && d.fixedWhenOwned;
    result.emplace(id, std::move(out));
  }
  return result;
}

std::optional<std::string> forwardedCartridge(const std::string& workingFolder,
                                              const std::vector<std::string>& arguments) {
  const shared::LaunchArguments launch = shared::parseLaunchArguments(arguments);
  if (!launch.cartridge) return std::nullopt;
  std::filesystem::path path = platform::pathFromUtf8(*launch.cartridge);
  if (path.empty()) return std::nullopt;
  if (path.is_relative()) {
    const std::filesystem::path folder = platform::pathFromUtf8(workingFolder);
    if (folder.empty()) return std::nullopt;  // no folder to find it in
    path = folder / path;
  }
  std::string text = platform::pathToUtf8(path);
  if (text.empty()) return std::nullopt;
  return text;
}

contracts::ErrorEntry shellReport(const std::string& source, const std::string& message) {
  return {std::nullopt, "shell.mainError", message, nlohmann::json{{"source", source}}};
}

contracts::ReplyFunction launchCartridgeReplyHandler(contracts::ErrorLogger& errors,
                                                     contracts::ShellNotifier& notifier) {
  return [&errors, &notifier](const contracts::CoreReply& reply) {
    if (reply.ok) return;
    errors.report(shellReport("launchCartridge", "指定的卡带加载失败：" + reply.code));
    notifier.notify(logic::failureText("打开卡带", reply.message), contracts::kNoticeError, {});
  };
}

nlohmann::json frameDiagnosticsJson(const FrameDiagnostics& d) {
  nlohmann::json out{{"seconds", d.seconds},
                     {"published", d.published},
                     {"consumed", d.consumed},
                     {"dropped", d.dropped},
                     {"latency",
                      {{"count", d.latencyCount},
                       {"averageMs", d.averageMs},
                       {"p95Ms", d.p95Ms},
                       {"maxMs", d.maxMs}}}};
  // Only when the UI thread's time was measured: the file keeps its keys otherwise.
  if (d.uiFrames > 0)
    out["uiThread"] = {{"frames", d.uiFrames}, {"medianMs", d.uiMedianMs}, {"p99Ms", d.uiP99Ms}};
  return out;
}

void writeFrameDiagnostics(const std::filesystem::path& file, const FrameDiagnostics& diagnostics) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return;
  out << frameDiagnosticsJson(diagnostics).dump(2);
}

}  // namespace velbra::win32::bootstrap
