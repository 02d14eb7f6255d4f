#pragma once
// Plain HTTP requests on the debug port (anything that is not the WebSocket upgrade, such as
// the agent endpoint's POST on "/mcp"). The server routes a complete request head whose target
// equals a registered target exactly to its handler, on the connection's reader thread, after
// the Host and Origin checks have passed; the handler reads the body it needs through the
// reader and returns the reply, which the server writes before closing the connection.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "infra/debug/debug_host.hpp"
#include "infra/debug_server/http_messages.hpp"
#include "platform/cancellation_token.hpp"
#include "platform/error_log.hpp"

namespace velbra::infra::debug {

class TcpSocket;

enum class BodyStatus : std::uint8_t {
  complete = 0,
  timedOut = 1,  // the time limit passed, or the server is stopping (answer 408)
  peerGone = 2,  // the client closed or the socket failed: end without a reply
};

// The request body as it arrives: the bytes received with the head first, then the socket.
class HttpBodyReader {
 public:
  HttpBodyReader(TcpSocket& socket, std::string received, int timeLimitMs,
                 const std::atomic<bool>& stopping);

  // Whether any body byte came with the head (an "Expect: 100-continue" client waits if not).
  bool anyReceived() const noexcept { return !received_.empty(); }
  // Reads until `length` bytes are there, in pieces of at most 4096 bytes and 200 ms polls,
  // within the time limit counted from the first call. Bytes beyond `length` are dropped.
  BodyStatus read(std::size_t length, std::string& body);
  // Bytes sent ahead of the reply (the interim "HTTP/1.1 100 Continue").
  bool sendInterim(std::string_view bytes);
  // After the body, while the handler works: whether the client hung up, waiting at most
  // `timeoutMs`; anything more it sends is dropped.
  bool clientGone(int timeoutMs);
  // Ends the receiving side so that a clientGone wait returns at once; the reply still goes out.
  void stopReceiving() noexcept;

 private:
  TcpSocket& socket_;
  std::string received_;
  const int timeLimitMs_;
  const std::atomic<bool>& stopping_;
};

class HttpHandler {
 public:
  virtual ~HttpHandler() = default;
  // `cancel` is raised when the server stops. An exception that escapes is logged as
  // "debug.mcpFailed" with {"target"} and answered 500.
  virtual HttpReply serve(const HttpRequest& request, HttpBodyReader& body,
                          const platform::CancellationToken& cancel) = 0;
  // Whether the head carries the credentials this handler asks for. Such a connection is
  // served among the authenticated ones; any other waits in the pool of connections that may
  // be closed to make room.
  virtual bool authorizes(const HttpRequest& request) const = 0;
};

// What a handler is built from; each server builds its own handlers once, when it is made.
struct HttpHandlerContext {
  RequestDispatcher dispatcher;
  std::shared_ptr<platform::ErrorLog> errorLog;
  std::string coreVersion;
  std::string appVersion;
  std::uint64_t maxMessageBytes = 4194304;  // the largest request body to accept
  std::string token;  // the server's session token, the one debug.hello must carry
};

struct HttpRoute {
  std::string target;  // compared exactly with the request target, query included
  std::function<std::shared_ptr<HttpHandler>(const HttpHandlerContext&)> make;
};

}  // namespace velbra::infra::debug
