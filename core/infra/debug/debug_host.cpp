#include "infra/debug/debug_host.hpp"

#include <nlohmann/json.hpp>
#include <utility>

#include "infra/debug/debug_record_table.hpp"

namespace velbra::infra::debug {

DebugHost::DebugHost(DebugHostOptions options, RequestDispatcher dispatcher,
                     std::shared_ptr<const nlohmann::json> openRpc,
                     std::shared_ptr<platform::EventSink> events,
                     std::shared_ptr<platform::ErrorLog> errorLog, DebugServerFactory serverFactory)
    : options_(std::move(options)),
      dispatcher_(std::move(dispatcher)),
      openRpc_(std::move(openRpc)),
      events_(std::move(events)),
      errorLog_(std::move(errorLog)),
      serverFactory_(std::move(serverFactory)) {}

DebugHost::~DebugHost() {
  stop();
}

void DebugHost::apply(const DebugConfig& config) {
  std::shared_ptr<DebugServer> current;
  {
    std::lock_guard guard(stateLock_);
    current = server_;
  }
  if (current && current->ownsCallingThread()) {
    deferApply(config);
    return;
  }
  applyNow(config);
}

void DebugHost::deferApply(const DebugConfig& config) {
  std::lock_guard guard(deferLock_);
  if (deferClosed_) return;
  pending_ = config;  // the latest configuration wins
  if (!restarter_.joinable()) restarter_ = std::thread([this] { restartLoop(); });
  deferWake_.notify_one();
}

void DebugHost::restartLoop() {
  std::unique_lock guard(deferLock_);
  for (;;) {
    deferWake_.wait(guard, [&] { return pending_ || deferClosed_; });
    if (deferClosed_) return;
    const DebugConfig config = *pending_;
    pending_.reset();
    guard.unlock();
    applyNow(config);
    guard.lock();
  }
}

void DebugHost::applyNow(const DebugConfig& config) {
  std::lock_guard applying(applyLock_);
  std::shared_ptr<DebugServer> current;
  std::uint16_t currentPort = 0;
  {
    std::lock_guard guard(stateLock_);
    current = server_;
    currentPort = port_;
  }
  const bool keep = config.enabled && current && current->listening() && currentPort == config.port;
  std::shared_ptr<DebugServer> next = keep ? current : nullptr;
  std::string error;
  if (!keep) {
    // The old server goes first, so the new one can take the same port.
    if (current) current->stop();
    if (config.enabled) {
      DebugServerOptions options;
      options.port = config.port;
      options.endpointFile = options_.endpointFile;
      options.coreVersion = options_.coreVersion;
      options.appVersion = options_.appVersion;
      next = serverFactory_ ? serverFactory_(options, dispatcher_, openRpc_, errorLog_) : nullptr;
      if (next) {
        next->setStatusCallback([weak = weak_from_this()] {
          if (auto host = weak.lock()) host->publishStatus();
        });
        if (!next->start(error)) next.reset();
      } else {
        error = "调试服务无法在本机监听";
      }
      if (!next && errorLog_) {
        errorLog_->record(
            {"debug", "debug.listenFailed", error, nlohmann::json{{"port", config.port}}});
      }
    }
  }
  {
    std::lock_guard guard(stateLock_);
    server_ = next;
    enabled_ = config.enabled;
    port_ = config.port;
    error_ = error;
  }
  publishStatus();
}

void DebugHost::stop() {
  std::thread restarter;
  {
    std::lock_guard guard(deferLock_);
    deferClosed_ = true;
    pending_.reset();
    restarter = std::move(restarter_);
    deferWake_.notify_one();
  }
  // A restart under way finishes first, so no server starts after this stop.
  if (restarter.joinable()) restarter.join();
  {
    std::lock_guard guard(deferLock_);
    deferClosed_ = false;
  }
  std::lock_guard applying(applyLock_);
  std::shared_ptr<DebugServer> server;
  {
    std::lock_guard guard(stateLock_);
    server = std::move(server_);
    server_.reset();
    enabled_ = false;
  }
  if (server) server->stop();
}

contracts::debug::DebugStatusResult DebugHost::status() {
  contracts::debug::DebugStatusResult result;
  std::shared_ptr<DebugServer> server;
  {
    std::lock_guard guard(stateLock_);
    result.enabled = enabled_;
    server = server_;
    if (!error_.empty()) result.error = error_;
  }
  if (server) {
    result.listening = server->listening();
    result.port = result.listening ? server->port() : 0;
    result.connections = server->connections();
  }
  return result;
}

void DebugHost::publishEvent(const std::string& name, const nlohmann::json& payload) {
  std::shared_ptr<DebugServer> server;
  {
    std::lock_guard guard(stateLock_);
    server = server_;
  }
  if (server) server->broadcast(name, payload);
}

void DebugHost::publishStatus() {
  if (!events_) return;
  const auto now = status();
  events_->publish("debug.statusChanged", debugRecords().statusChanged.write(
                                              {now.enabled, now.listening, now.port,
                                               static_cast<std::int64_t>(now.connections.size())}));
}

}  // namespace velbra::infra::debug
