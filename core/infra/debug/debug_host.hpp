#pragma once
// The owner of the loopback debug server: turns the configuration (on or off, and a port) into
// a running or stopped server, reports its status, hands every core event to it and publishes
// "debug.statusChanged". The server itself is reached through DebugServer, so the host does not
// depend on the transport.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "contracts/debug/debug_service.hpp"
#include "platform/cancellation_token.hpp"
#include "platform/error_log.hpp"
#include "platform/events.hpp"

namespace velbra::infra::debug {

struct DebugConfig {
  bool enabled = false;
  std::uint16_t port = 0;
};

struct DebugHostOptions {
  std::filesystem::path endpointFile;
  std::string coreVersion;
  std::string appVersion;
};

using RequestDispatcher = std::function<nlohmann::json(
    std::string_view method, const nlohmann::json& params, const platform::CancellationToken&)>;

struct DebugServerOptions {
  std::uint16_t port = 0;
  std::filesystem::path endpointFile;
  std::string coreVersion;
  std::string appVersion;
  std::uint64_t maxMessageBytes = 4194304;
  std::uint32_t eventQueueLength = 1024;
  std::uint32_t helloDeadlineMs = 5000;
  std::uint32_t pingIntervalMs = 30000;
  std::uint32_t idleTimeoutMs = 90000;
  // A client that sends requests without reading the replies is closed past this many bytes.
  std::size_t queueByteLimit = std::size_t{64} << 20;
  // A peer that takes no byte for this long is dropped (as patient as the idle time-out), and
  // a closing connection gets this long to take what is left and its close frame.
  std::uint32_t sendStallMs = 90000;
  std::uint32_t closeDrainMs = 5000;
};

// One listening server: created stopped, started once, stopped once.
class DebugServer {
 public:
  virtual ~DebugServer() = default;
  // Called when a connection completes its greeting or a greeted connection ends.
  virtual void setStatusCallback(std::function<void()> callback) = 0;
  // False with the reason when it cannot listen.
  virtual bool start(std::string& error) = 0;
  // Ends its threads and removes the endpoint file.
  virtual void stop() = 0;
  virtual bool listening() const = 0;
  virtual std::uint16_t port() const = 0;
  virtual std::vector<contracts::debug::DebugConnection> connections() const = 0;
  virtual void broadcast(const std::string& name, const nlohmann::json& payload) = 0;
  // Whether the caller runs on one of the server's own connection threads, which a stop would
  // have to join.
  virtual bool ownsCallingThread() const { return false; }
};

// Empty result: no server can be made (the start then fails with "debug.listenFailed").
using DebugServerFactory = std::function<std::shared_ptr<DebugServer>(
    const DebugServerOptions& options, RequestDispatcher dispatcher,
    std::shared_ptr<const nlohmann::json> openRpc, std::shared_ptr<platform::ErrorLog> errorLog)>;

class DebugHost final : public contracts::debug::DebugService,
                        public std::enable_shared_from_this<DebugHost> {
 public:
  DebugHost(DebugHostOptions options, RequestDispatcher dispatcher,
            std::shared_ptr<const nlohmann::json> openRpc,
            std::shared_ptr<platform::EventSink> events,
            std::shared_ptr<platform::ErrorLog> errorLog, DebugServerFactory serverFactory);
  ~DebugHost() override;
  DebugHost(const DebugHost&) = delete;
  DebugHost& operator=(const DebugHost&) = delete;

  // From one of the server's own connection threads (a preference change sent over the
  // WebSocket), the apply runs later on the host's restart thread: stopping the server there
  // would have to join the very thread that asks.
  void apply(const DebugConfig& config);
  void stop();
  contracts::debug::DebugStatusResult status() override;
  void publishEvent(const std::string& name, const nlohmann::json& payload);
  void publishStatus();

 private:
  void applyNow(const DebugConfig& config);
  void deferApply(const DebugConfig& config);
  void restartLoop();

  const DebugHostOptions options_;
  const RequestDispatcher dispatcher_;
  const std::shared_ptr<const nlohmann::json> openRpc_;
  const std::shared_ptr<platform::EventSink> events_;
  const std::shared_ptr<platform::ErrorLog> errorLog_;
  const DebugServerFactory serverFactory_;

  std::mutex applyLock_;  // one reconfiguration at a time, server joins included
  std::mutex stateLock_;  // only to copy or store the four values below
  std::shared_ptr<DebugServer> server_;
  bool enabled_ = false;
  std::uint16_t port_ = 0;
  std::string error_;

  std::mutex deferLock_;  // the restart thread and its one pending configuration
  std::condition_variable deferWake_;
  std::optional<DebugConfig> pending_;
  bool deferClosed_ = false;
  std::thread restarter_;
};

}  // namespace velbra::infra::debug
