#pragma once
// The shell's door to the emulator core, which runs in this process: started on a thread of its
// own, its replies, events and status changes carried to the UI thread, its frames handed straight
// from the simulation thread to the latest-frame slot. Every public operation runs on the UI
// thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "velbra/shell/contracts/core_gateway.hpp"
#include "velbra/shell/contracts/error_logger.hpp"

namespace velbra::win32::platform {
class UiThread;
}
namespace velbra::win32::entry {
class CoreHost;
}

namespace velbra::win32::infra {

class LatestFrameSlot;

class InProcessCoreGateway final : public contracts::CoreGateway {
 public:
  struct Options {
    std::string userDataPath;  // UTF-8
    std::string appVersion;
    std::optional<std::string> bundledPluginsPath;  // UTF-8
    std::optional<std::int32_t> debugPort;
  };

  // The real core, idle until start.
  InProcessCoreGateway(Options options, platform::UiThread& uiThread, LatestFrameSlot& frameSlot,
                       contracts::ErrorLogger& errorLogger);
  // Over another core host (tests).
  InProcessCoreGateway(Options options, platform::UiThread& uiThread, LatestFrameSlot& frameSlot,
                       contracts::ErrorLogger& errorLogger, std::unique_ptr<entry::CoreHost> core);
  // Stops the core; closures still queued on the UI thread then do nothing.
  ~InProcessCoreGateway() override;
  InProcessCoreGateway(const InProcessCoreGateway&) = delete;
  InProcessCoreGateway& operator=(const InProcessCoreGateway&) = delete;

  void start() override;
  void stop() override;
  contracts::CoreStatus status() const override;
  void request(std::string method, nlohmann::json params, contracts::ReplyFunction reply) override;
  void sendInput(nlohmann::json message) override;
  contracts::Unsubscribe onEvent(
      std::function<void(const std::string&, const nlohmann::json&)> handler) override;
  contracts::Unsubscribe onStatusChange(
      std::function<void(const contracts::CoreStatus&)> handler) override;

  // The launch object `start` hands the core, serialised.
  std::string launchText() const;

  struct Shared;

 private:
  void onCoreStarted(bool ok, const std::string& text);
  void setStatus(contracts::CoreStatus status);
  void dispatch(std::string method, const nlohmann::json& params, contracts::ReplyFunction reply);
  void answerQueueNotReady();

  Options options_;
  platform::UiThread& uiThread_;
  LatestFrameSlot& frameSlot_;
  contracts::ErrorLogger& errorLogger_;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<entry::CoreHost> core_;
  std::thread startThread_;
  std::atomic<std::uint64_t> nextRequestId_{1};
};

// The core's answer as the shell's reply: a success text that is not JSON gives an empty object;
// a failure without a string "code" gives "core.internal".
contracts::CoreReply coreReplyFromAnswer(bool ok, const std::string& text);
// "core.unavailable": the core is not started, has failed or is stopping.
contracts::CoreReply notReadyReply();

}  // namespace velbra::win32::infra
