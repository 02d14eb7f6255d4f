#pragma once
// The debug server: listens on 127.0.0.1 at one port, accepts connections on one accept
// thread, and gives each its reader thread (and, once it is a WebSocket, a writer thread). A
// WebSocket connection speaks JSON-RPC with the core; a plain HTTP request whose target has a
// registered handler is served by it. Core events are only queued per connection, so a
// publishing thread never waits for a client.
// Up to 32 connections that proved the token (debug.hello, or an HTTP request with it) are
// served. A new connection first waits in the accept thread's waiting room (ConnectionGate)
// until its head and, for a WebSocket, its first message have come; only then does it get its
// threads. Those that have not yet proved the token keep a pool of their own, where the oldest
// is closed when a new one arrives and the pool is full: any local account can open
// connections, and without a pool of their own such connections took every place.
// A client that takes no byte of what it is sent for `sendStallMs` is dropped, and a closing
// one has `closeDrainMs` to take the rest and the close frame: one that never reads must not
// keep its threads and its place.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <thread>
#include <vector>

#include "contracts/debug/debug_connection_records.hpp"
#include "infra/debug/debug_host.hpp"
#include "infra/debug_server/connection_gate.hpp"
#include "infra/debug_server/http_handler.hpp"
#include "infra/debug_server/outgoing_queue.hpp"
#include "infra/debug_server/rpc_session.hpp"
#include "infra/debug_server/tcp_transport.hpp"
#include "platform/cancellation_token.hpp"
#include "platform/error_log.hpp"

namespace velbra::infra::debug {

inline constexpr std::size_t kMaxConnections = 32;         // with the token proved
inline constexpr std::size_t kMaxPendingConnections = 16;  // still without, on their threads

// The request layer's readers and writers of the session's own methods.
struct SessionCodecs {
  std::function<contracts::debug::DebugHelloParams(const nlohmann::json&)> readHello;
  std::function<nlohmann::json(const contracts::debug::DebugHelloResult&)> writeHello;
  std::function<contracts::debug::DebugSubscribeParams(const nlohmann::json&)> readSubscribe;
  std::function<nlohmann::json(const contracts::debug::DebugStatusResult&)> writeStatus;
};

class LoopbackDebugServer final : public DebugServer {
 public:
  // Opens nothing; a fresh session token is drawn for this server.
  LoopbackDebugServer(DebugServerOptions options, RequestDispatcher dispatcher,
                      std::shared_ptr<const nlohmann::json> openRpc,
                      std::shared_ptr<platform::ErrorLog> errorLog, SessionCodecs codecs,
                      const std::vector<HttpRoute>& routes);
  ~LoopbackDebugServer() override;
  LoopbackDebugServer(const LoopbackDebugServer&) = delete;
  LoopbackDebugServer& operator=(const LoopbackDebugServer&) = delete;

  void setStatusCallback(std::function<void()> callback) override;
  bool start(std::string& error) override;
  // Joins every thread; within about 1.2 s however the clients behave. Must not run on one of
  // this server's own threads (the host defers such a restart).
  void stop() override;
  bool listening() const override { return listening_.load(); }
  std::uint16_t port() const override { return port_.load(); }
  std::vector<contracts::debug::DebugConnection> connections() const override;
  void broadcast(const std::string& name, const nlohmann::json& payload) override;
  bool ownsCallingThread() const override;

  const std::string& token() const noexcept { return context_->token; }

 private:
  struct Connection;

  void acceptLoop();
  // Gives a connection from the waiting room its reader thread.
  void admit(ReadyConnection ready, const OutgoingQueueLimits& limits);
  void pruneConnections();
  // Counts the connection among the authenticated ones; false when their places are all taken.
  bool promote(Connection& connection);
  void serveConnection(const std::shared_ptr<Connection>& connection);
  void serveRoute(Connection& connection);
  void serveHttp(Connection& connection, HttpHandler& handler, const HttpRequest& request,
                 std::string received);
  void serveWebSocket(Connection& connection, std::string received);
  void writeLoop(Connection& connection);
  void notifyStatusChanged();
  contracts::debug::DebugStatusResult statusResult() const;

  const DebugServerOptions options_;
  const std::shared_ptr<platform::ErrorLog> errorLog_;
  std::shared_ptr<SessionContext> context_;
  std::map<std::string, std::shared_ptr<HttpHandler>, std::less<>> handlers_;
  std::string tokenError_;

  std::unique_ptr<TcpListener> listener_;
  std::thread acceptThread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> listening_{false};
  std::atomic<std::uint16_t> port_{0};
  std::atomic<std::uint64_t> nextId_{1};

  mutable std::mutex registryLock_;  // taken before a session's lock, never after
  std::vector<std::shared_ptr<Connection>> connections_;
  std::function<void()> statusCallback_;
};

}  // namespace velbra::infra::debug
