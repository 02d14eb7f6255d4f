#pragma once
// The in-process face of the emulator core: started once with a launch text, then asked for
// requests (answered on the worker pool through a reply callback) and handed input (straight to
// the runtime), then stopped. All traffic is JSON text except frames.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bootstrap/host/core_events.hpp"
#include "bootstrap/host/core_frames.hpp"
#include "contracts/hardware/input.hpp"
#include "contracts/runtime/runtime_service.hpp"
#include "platform/cancellation_token.hpp"
#include "platform/error_log.hpp"
#include "platform/frame_output.hpp"
#include "platform/request_router.hpp"
#include "platform/worker_pool.hpp"
#include "requests/host/module_table.hpp"

namespace velbra::requests::host {

struct LaunchOptions {
  std::string userDataPath;
  std::string appVersion;
  unsigned workerCount = 0;  // 0: the pool's default
  std::string bundledPluginsPath;
  std::optional<std::uint16_t> debugPort;
};

// SchemaError with the "options..." messages.
LaunchOptions parseLaunchOptions(const std::string& text);
// SchemaError with the "输入消息" messages.
contracts::hardware::InputEvent parseInputMessage(const std::string& text);

class Core {
 public:
  using EventCallback = bootstrap::CoreEvents::PrimaryListener;
  using FrameCallback = bootstrap::CoreFrames::Callback;
  using ReplyCallback = std::function<void(bool ok, const std::string& text)>;

  Core();
  // Another module table, for tests of the start and stop sequence.
  explicit Core(std::span<const ModuleEntry> modules);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  void setEventCallback(EventCallback callback);
  void setFrameCallback(FrameCallback callback);

  // The answer {"coreVersion","requests"}; throws on bad options and wiring faults, after
  // running the stop hooks of the modules that registered.
  std::string start(const std::string& launchText);
  // The reply callback runs exactly once: here when the request is refused, else on a worker.
  void request(const std::string& id, const std::string& method, const std::string& paramsText,
               ReplyCallback reply);
  void input(const std::string& messageText);
  // Refuses new requests, runs the modules' stop hooks last to first (the runtime's ends a run
  // under way, so a request waiting on it returns) and lets the pool answer every queued
  // request before it ends.
  void stop();

 private:
  void runJob(const std::string& id, const std::string& method, const std::string& paramsText,
              const platform::CancellationToken& token, const ReplyCallback& reply);

  const std::span<const ModuleEntry> modules_;
  std::mutex lock_;
  bool started_ = false;
  bool stopping_ = false;
  std::map<std::string, std::shared_ptr<platform::CancellationToken>, std::less<>> pending_;
  std::shared_ptr<bootstrap::CoreEvents> events_;
  std::shared_ptr<bootstrap::CoreFrames> frames_;
  std::shared_ptr<contracts::runtime::RuntimeService> runtime_;
  std::shared_ptr<platform::ErrorLog> errorLog_;
  std::unique_ptr<platform::RequestRouter> router_;
  std::unique_ptr<platform::WorkerPool> pool_;
  std::vector<bootstrap::Hook> stopHooks_;
};

}  // namespace velbra::requests::host
