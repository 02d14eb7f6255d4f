#include "infra/debug_server/loopback_debug_server.hpp"

#include <chrono>
#include <ctime>
#include <exception>
#include <future>
#include <nlohmann/json.hpp>
#include <utility>

#include "infra/debug/debug_endpoint_file.hpp"
#include "infra/debug_server/session_token.hpp"
#include "infra/debug_server/websocket.hpp"

namespace velbra::infra::debug {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int kPollMs = 200;
constexpr std::string_view kInternalError = "核心内部错误，详情已写入日志";
constexpr std::string_view kConnectionsFull = "调试连接已满，请稍后再试";

// Marks the connection threads of one server, so a request that would restart that server can
// be recognised on the thread it arrives on.
thread_local const LoopbackDebugServer* tServingFor = nullptr;

bool elapsed(Clock::time_point since, std::uint32_t ms) {
  return Clock::now() - since > std::chrono::milliseconds(ms);
}

}  // namespace

struct LoopbackDebugServer::Connection {
  Connection(std::uint64_t id, ReadyConnection ready, std::shared_ptr<const SessionContext> context,
             OutgoingQueueLimits limits)
      : id(id),
        session(id, std::move(context)),
        socket(std::move(ready.socket)),
        kind(ready.kind),
        request(std::move(ready.request)),
        received(std::move(ready.received)),
        arrivedAt(ready.arrivedAt),
        queue(limits) {}

  const std::uint64_t id;
  RpcSession session;
  TcpSocket socket;
  // What the waiting room read: the head, and the bytes after it, for the reader thread.
  const ReadyConnection::Kind kind;
  const HttpRequest request;
  std::string received;
  const Clock::time_point arrivedAt;
  platform::CancellationToken httpCancel;  // raised only by stop, for plain HTTP handlers
  std::string connectedAt;
  std::thread reader;
  std::atomic<bool> finished{false};
  // What arrived with it has been dealt with (the first messages, the route's verdict): only
  // then may it be closed to make room, so a burst of clients with the token, each with its
  // hello already received, does not push itself out before the hellos are read.
  std::atomic<bool> settled{false};
  // Guarded by the registry lock: proved the token / closed to make room in the waiting pool.
  bool authenticated = false;
  bool evicted = false;
  OutgoingQueue queue;
};

LoopbackDebugServer::LoopbackDebugServer(DebugServerOptions options, RequestDispatcher dispatcher,
                                         std::shared_ptr<const json> openRpc,
                                         std::shared_ptr<platform::ErrorLog> errorLog,
                                         SessionCodecs codecs, const std::vector<HttpRoute>& routes)
    : options_(std::move(options)), errorLog_(std::move(errorLog)) {
  auto context = std::make_shared<SessionContext>();
  context->dispatcher = dispatcher;
  context->openRpcDocument = std::move(openRpc);
  context->errorLog = errorLog_;
  context->coreVersion = options_.coreVersion;
  context->appVersion = options_.appVersion;
  try {
    context->token = makeSessionToken();
  } catch (const std::exception& error) {
    tokenError_ = error.what();  // the start fails: no server runs without its secret
  }
  context->readHello = std::move(codecs.readHello);
  context->writeHello = std::move(codecs.writeHello);
  context->readSubscribe = std::move(codecs.readSubscribe);
  context->status = [this, write = std::move(codecs.writeStatus)] { return write(statusResult()); };
  context_ = std::move(context);
  const HttpHandlerContext handlerContext{std::move(dispatcher),    errorLog_,
                                          options_.coreVersion,     options_.appVersion,
                                          options_.maxMessageBytes, context_->token};
  for (const auto& route : routes) {
    if (auto handler = route.make ? route.make(handlerContext) : nullptr) {
      handlers_.emplace(route.target, std::move(handler));
    }
  }
}

LoopbackDebugServer::~LoopbackDebugServer() {
  stop();
}

void LoopbackDebugServer::setStatusCallback(std::function<void()> callback) {
  std::lock_guard guard(registryLock_);
  statusCallback_ = std::move(callback);
}

bool LoopbackDebugServer::start(std::string& error) {
  if (listener_) return true;
  if (!tokenError_.empty()) {
    error = tokenError_;
    return false;
  }
  auto listener = TcpListener::open(options_.port, error);
  if (!listener) return false;
  listener_ = std::move(listener);
  stopping_ = false;
  port_ = listener_->port();
  listening_ = true;
  if (!options_.endpointFile.empty()) {
    writeDebugEndpointFile(
        options_.endpointFile,
        {port_.load(), options_.coreVersion, options_.appVersion, context_->token},
        errorLog_.get());
  }
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return true;
}

void LoopbackDebugServer::stop() {
  if (!listener_) return;
  // The endpoint file goes first: a client that reads "not listening" must find no stale file.
  if (!options_.endpointFile.empty()) removeDebugEndpointFile(options_.endpointFile);
  stopping_ = true;
  listener_->stop();
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::shared_ptr<Connection>> connections;
  {
    std::lock_guard guard(registryLock_);
    connections = connections_;
  }
  for (const auto& connection : connections) {
    connection->session.cancelCurrentRequest();
    connection->httpCancel.cancel();
  }
  // Idle connections notice the stop within one poll and close with 1001 by themselves.
  const auto allFinished = [&] {
    for (const auto& connection : connections) {
      if (!connection->finished.load()) return false;
    }
    return true;
  };
  for (int i = 0; i < 20 && !allFinished(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (const auto& connection : connections) {
    if (!connection->finished.load()) connection->socket.shutdown();
  }
  for (const auto& connection : connections) {
    if (connection->reader.joinable()) connection->reader.join();
  }
  {
    std::lock_guard guard(registryLock_);
    connections_.clear();
  }
  listening_ = false;
  port_ = 0;
  listener_->close();
  listener_.reset();
}

bool LoopbackDebugServer::ownsCallingThread() const {
  return tServingFor == this;
}

std::vector<contracts::debug::DebugConnection> LoopbackDebugServer::connections() const {
  return statusResult().connections;
}

contracts::debug::DebugStatusResult LoopbackDebugServer::statusResult() const {
  contracts::debug::DebugStatusResult status;
  status.enabled = true;
  status.listening = listening_.load();
  status.port = port_.load();
  std::lock_guard guard(registryLock_);
  for (const auto& connection : connections_) {
    // A hello refused for want of a place is no connection, even while its close goes out;
    // nor is one that is closing and only waits for its last frames to be taken.
    if (connection->finished.load() || !connection->authenticated ||
        !connection->session.helloDone() || connection->queue.closed()) {
      continue;
    }
    status.connections.push_back({static_cast<std::int64_t>(connection->id),
                                  connection->session.clientName(), connection->connectedAt});
  }
  return status;
}

void LoopbackDebugServer::broadcast(const std::string& name, const json& payload) {
  std::vector<std::shared_ptr<Connection>> connections;
  {
    std::lock_guard guard(registryLock_);
    connections = connections_;
  }
  for (const auto& connection : connections) {
    if (auto message = connection->session.eventMessage(name, payload)) {
      connection->queue.enqueue(message->opcode, std::move(message->bytes), true);
    }
  }
}

void LoopbackDebugServer::notifyStatusChanged() {
  std::function<void()> callback;
  {
    std::lock_guard guard(registryLock_);
    callback = statusCallback_;
  }
  if (callback) callback();
}

void LoopbackDebugServer::acceptLoop() {
  const OutgoingQueueLimits limits{options_.eventQueueLength, options_.queueByteLimit};
  ConnectionGate gate({port_.load(), static_cast<int>(options_.helloDeadlineMs),
                       kMaxWaitingConnections,
                       [this](const std::string& target) { return handlers_.contains(target); }});
  while (!stopping_.load()) {
    auto ready = gate.poll(*listener_, kPollMs);
    // Before the pool is counted, so a finished connection frees its place for this one.
    pruneConnections();
    for (auto& next : ready) {
      if (stopping_.load()) break;
      admit(std::move(next), limits);
    }
  }
  gate.closeAll();
}

void LoopbackDebugServer::admit(ReadyConnection ready, const OutgoingQueueLimits& limits) {
  std::shared_ptr<Connection> connection;
  std::shared_ptr<Connection> oldest;
  {
    std::lock_guard guard(registryLock_);
    std::size_t waiting = 0;
    for (const auto& other : connections_) {
      if (other->authenticated || other->evicted || other->finished.load() ||
          !other->settled.load()) {
        continue;
      }
      if (!oldest) oldest = other;  // the registry keeps the order of arrival
      ++waiting;
    }
    if (waiting < kMaxPendingConnections) {
      oldest.reset();
    } else {
      oldest->evicted = true;
    }
    connection =
        std::make_shared<Connection>(nextId_.fetch_add(1), std::move(ready), context_, limits);
    connection->connectedAt = utcTimestamp();
    connections_.push_back(connection);
  }
  // Its reader sees the socket end and finishes; the next prune joins it. No pause: the new
  // connection has already sent its head (and its first message), so it is served at once.
  if (oldest) oldest->socket.shutdown();
  // The thread holds its own reference, so the registry may drop its one at any time.
  connection->reader = std::thread([this, connection] { serveConnection(connection); });
}

bool LoopbackDebugServer::promote(Connection& connection) {
  std::lock_guard guard(registryLock_);
  if (connection.authenticated) return true;
  if (connection.evicted) return false;
  std::size_t served = 0;
  // One that is closing and only waits for its last frames to be taken holds no place: the
  // status already leaves it out, and a client told a place is free must get it.
  for (const auto& other : connections_) {
    if (other->authenticated && !other->finished.load() && !other->queue.closed()) ++served;
  }
  if (served >= kMaxConnections) return false;
  connection.authenticated = true;
  return true;
}

void LoopbackDebugServer::pruneConnections() {
  std::vector<std::shared_ptr<Connection>> done;
  {
    std::lock_guard guard(registryLock_);
    std::erase_if(connections_, [&](const std::shared_ptr<Connection>& connection) {
      if (!connection->finished.load()) return false;
      done.push_back(connection);
      return true;
    });
  }
  for (const auto& connection : done) {
    if (connection->reader.joinable()) connection->reader.join();
  }
}

void LoopbackDebugServer::serveConnection(const std::shared_ptr<Connection>& connection) {
  tServingFor = this;
  if (connection->kind == ReadyConnection::Kind::webSocket) {
    serveWebSocket(*connection, std::move(connection->received));
  } else {
    serveRoute(*connection);
    connection->socket.shutdown();
  }
  connection->finished = true;
}

void LoopbackDebugServer::serveRoute(Connection& connection) {
  const auto handler = handlers_.find(connection.request.target);
  if (handler == handlers_.end() || stopping_.load()) return;
  // A request with the token is served as an authenticated connection; one without is
  // answered (401) from the waiting pool.
  const bool refused = handler->second->authorizes(connection.request) && !promote(connection);
  connection.settled = true;
  if (refused) {
    const auto reply = errorReply(503, kConnectionsFull);
    connection.socket.sendAll(reply.data(), reply.size(), static_cast<int>(options_.sendStallMs));
    return;
  }
  serveHttp(connection, *handler->second, connection.request, std::move(connection.received));
}

void LoopbackDebugServer::serveHttp(Connection& connection, HttpHandler& handler,
                                    const HttpRequest& request, std::string received) {
  auto& socket = connection.socket;
  const auto send = [&](const std::string& bytes) {
    socket.sendAll(bytes.data(), bytes.size(), static_cast<int>(options_.sendStallMs));
  };
  // Checked here for every handler, so none can forget the rebinding and foreign-page guard.
  const auto local = checkLocalRequest(request, port_.load());
  if (!local.ok) {
    send(errorReply(local.status, local.message));
    return;
  }
  HttpBodyReader body(socket, std::move(received), static_cast<int>(options_.helloDeadlineMs),
                      stopping_);
  try {
    const auto reply = handler.serve(request, body, connection.httpCancel);
    send(writeReply(reply.status, reply.contentType, reply.body, reply.headers));
  } catch (const std::exception& error) {
    if (errorLog_) {
      errorLog_->record(
          {"debug", "debug.mcpFailed", error.what(), json{{"target", request.target}}});
    }
    send(errorReply(500, kInternalError));
  }
}

void LoopbackDebugServer::serveWebSocket(Connection& connection, std::string received) {
  std::promise<void> writerDone;
  auto writerEnded = writerDone.get_future();
  std::thread writer([this, &connection, &writerDone] {
    writeLoop(connection);
    writerDone.set_value();
  });
  WebSocketReader reader(options_.maxMessageBytes, false);
  reader.feed(received);
  auto& queue = connection.queue;
  auto& session = connection.session;
  // The hello's time runs from the upgrade, the time in the waiting room included.
  const auto greetedAt = connection.arrivedAt;
  auto pingedAt = Clock::now();
  auto heardAt = pingedAt;
  // A hello with the token takes its place before any reply: one over the limit is closed
  // without being told it is in.
  const auto admit = [this, &connection] { return promote(connection); };
  bool greeted = false;
  std::string buffer(65536, '\0');
  while (!stopping_.load() && !queue.closed()) {
    bool closing = false;
    while (!closing) {
      auto message = reader.next();
      if (!message) break;
      switch (message->opcode) {
        case 1: {
          auto outcome = session.handleText(message->payload, admit);
          for (auto& reply : outcome.messages) {
            queue.enqueue(reply.opcode, std::move(reply.bytes), false);
          }
          if (!greeted && session.helloDone()) {
            greeted = true;
            notifyStatusChanged();
          }
          if (outcome.closeCode) {
            queue.close(*outcome.closeCode, outcome.closeReason);
            closing = true;
          }
          heardAt = Clock::now();  // a request may have run for a long time
          break;
        }
        case 2:
          queue.close(kCloseUnsupportedData, "不接受客户端发送的二进制消息");
          closing = true;
          break;
        case 8: {
          const auto& payload = message->payload;
          std::uint16_t code = kCloseNormal;
          if (payload.size() >= 2) {
            code = static_cast<std::uint16_t>((static_cast<std::uint8_t>(payload[0]) << 8) |
                                              static_cast<std::uint8_t>(payload[1]));
          }
          if (code == 1005 || code == 1006 || code == 1015) code = kCloseNormal;
          queue.close(code, "");
          closing = true;
          break;
        }
        case 9:
          queue.enqueue(10, std::move(message->payload), false);
          break;
        default:
          break;
      }
    }
    if (closing) break;
    if (const auto error = reader.error(); error != WebSocketError::none) {
      queue.close(error == WebSocketError::tooLarge      ? kCloseMessageTooBig
                  : error == WebSocketError::invalidUtf8 ? kCloseInvalidPayload
                                                         : kCloseProtocolError,
                  "");
      break;
    }
    if (!greeted && elapsed(greetedAt, options_.helloDeadlineMs)) {
      queue.close(kCloseHandshakeMissing, "握手后没有及时完成 debug.hello");
      break;
    }
    if (elapsed(heardAt, options_.idleTimeoutMs)) {
      queue.close(kClosePolicyViolation, "长时间没有收到数据");
      break;
    }
    if (elapsed(pingedAt, options_.pingIntervalMs)) {
      pingedAt = Clock::now();
      queue.enqueue(9, {}, false);
    }
    connection.settled = true;
    const auto got =
        connection.socket.receive(buffer.data(), static_cast<int>(buffer.size()), kPollMs);
    if (got.status == ReceiveStatus::received) {
      heardAt = Clock::now();
      reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got.length)));
    } else if (got.status != ReceiveStatus::timedOut) {
      break;
    }
  }
  session.cancelCurrentRequest();
  queue.close(kCloseGoingAway, "");  // nothing when a close is already queued
  // A peer that does not take the rest and the close frame in time is cut off: a closed
  // connection must not keep its threads and its place for as long as the client likes.
  if (writerEnded.wait_for(std::chrono::milliseconds(options_.closeDrainMs)) !=
      std::future_status::ready) {
    connection.socket.shutdown();
  }
  writer.join();
  connection.socket.shutdown();
  if (greeted) {
    // Finished first, so the status the callback leads to no longer lists this connection.
    connection.finished = true;
    notifyStatusChanged();
  }
}

void LoopbackDebugServer::writeLoop(Connection& connection) {
  while (auto message = connection.queue.take()) {
    const auto frame = encodeFrame(message->opcode, message->payload);
    const bool sent = connection.socket.sendAll(frame.data(), frame.size(),
                                                static_cast<int>(options_.sendStallMs));
    if (!sent || message->opcode == 8) break;
  }
  connection.queue.abort();
  connection.socket.shutdown();
}

}  // namespace velbra::infra::debug
