#include "infra/mcp/mcp_serve.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

namespace velbra::infra::debug {
namespace {

constexpr int kPollMs = 200;
constexpr std::size_t kPiece = 4096;

void sendReply(TcpSocket& socket, const HttpReply& reply) {
  const std::string bytes = writeReply(reply.status, reply.contentType, reply.body, reply.headers);
  socket.sendAll(bytes.data(), bytes.size());
}

void sendError(TcpSocket& socket, int status, std::string_view text) {
  const std::string bytes = errorReply(status, text);
  socket.sendAll(bytes.data(), bytes.size());
}

bool isDecimal(std::string_view text) {
  return !text.empty() && text.size() <= 10 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// While a call runs, the connection's reading side is idle: a watcher reads it so that a
// client that hangs up (or a stopping server) cancels the call instead of letting it issue
// request after request for nobody.
class HangUpWatch {
 public:
  HangUpWatch(TcpSocket& socket, const platform::CancellationToken& serverStopping,
              const platform::CancellationToken& call)
      : thread_([this, &socket, serverStopping, call] {
          char sink[kPiece];
          while (!done_.load(std::memory_order_acquire)) {
            if (serverStopping.cancelled()) call.cancel();
            const auto got = socket.receive(sink, sizeof sink, kPollMs);
            if (got.status == ReceiveStatus::peerClosed || got.status == ReceiveStatus::failed) {
              call.cancel();
              return;
            }
          }
        }) {}
  // The caller shuts the socket down first, which wakes the receive at once.
  void finish() {
    done_.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
  }
  ~HangUpWatch() { finish(); }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace

void serveMcp(TcpSocket& socket, const HttpRequest& request, std::string received,
              const McpEndpoint& endpoint, const McpServeOptions& options,
              const platform::CancellationToken& serverStopping) {
  const HttpVerdict verdict = checkLocalRequest(request, options.port);
  if (!verdict.ok) {
    sendError(socket, verdict.status, verdict.message);
    return;
  }
  // No body is read for a client without the token.
  if (const auto refused = endpoint.refuseUnauthorized(request)) {
    sendReply(socket, *refused);
    return;
  }

  std::string body;
  if (request.method == "POST") {
    const auto length = findHeader(request, "content-length");
    if (!length) {
      sendError(socket, 411, "需要 Content-Length，不支持分块传输");
      return;
    }
    if (!isDecimal(*length)) {
      sendError(socket, 400, "Content-Length 不合格");
      return;
    }
    const std::uint64_t wanted = std::stoull(*length);
    if (wanted > options.maxMessageBytes) {
      sendError(socket, 413, "请求内容太大");
      return;
    }
    body = std::move(received);
    if (body.size() > wanted) body.resize(static_cast<std::size_t>(wanted));
    if (body.empty() && wanted > 0 && findHeader(request, "expect") == "100-continue") {
      socket.sendAll(kContinueReply.data(), kContinueReply.size());
    }
    const auto start = std::chrono::steady_clock::now();
    char buffer[kPiece];
    while (body.size() < wanted && !serverStopping.cancelled()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(options.bodyTimeoutMs)) {
        break;
      }
      const auto missing = std::min<std::uint64_t>(wanted - body.size(), kPiece);
      const auto got = socket.receive(buffer, static_cast<int>(missing), kPollMs);
      if (got.status == ReceiveStatus::received) {
        body.append(buffer, static_cast<std::size_t>(got.length));
      } else if (got.status != ReceiveStatus::timedOut) {
        return;  // the client gave up: nobody to answer
      }
    }
    if (body.size() < wanted) {
      sendError(socket, 408, "读取请求内容超时");
      return;
    }
  }

  const platform::CancellationToken call;
  HangUpWatch watch(socket, serverStopping, call);
  try {
    sendReply(socket, endpoint.handle(request, body, call));
  } catch (const std::exception& error) {
    if (auto* log = endpoint.errorLog()) {
      log->record({"debug", "debug.mcpFailed", error.what(), {{"target", "/mcp"}}});
    }
    sendError(socket, 500, "核心内部错误，详情已写入日志");
  }
  socket.shutdown();
  watch.finish();
}

}  // namespace velbra::infra::debug
