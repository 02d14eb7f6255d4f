#pragma once
// A minimal HTTP/1.1 server on 127.0.0.1 for the built-in documentation: GET and HEAD only, one
// request per connection, the Host header must name the loopback address or "localhost" with
// this server's port (so pages of other sites cannot reach it under another name). Accepting
// runs on a thread of its own and every connection on one more, so the site handler is called
// from several threads at once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velbra::win32::platform {

struct HttpResponse {
  std::int32_t status = 200;
  std::string contentType;                                   // not sent when empty
  std::vector<std::pair<std::string, std::string>> headers;  // after the standard ones, in order
  std::vector<std::uint8_t> body;
};

class LoopbackHttpServer {
 public:
  // Takes the request target exactly as received.
  using SiteHandler = std::function<HttpResponse(const std::string& target)>;

  explicit LoopbackHttpServer(SiteHandler handler);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // Listens on a port the system picks; true when running (also when it already was).
  bool start();
  // 0 while not running.
  std::uint16_t port() const { return port_.load(); }
  // Stops accepting and waits for every connection to end; never from a connection thread.
  void stop();

  // That status, "text/plain; charset=utf-8", no extra headers, no body.
  static HttpResponse errorResponse(std::int32_t status);

 private:
  void acceptLoop();
  void serveConnection(int fd);
  HttpResponse answer(const std::string& head, bool& withBody) const;

  SiteHandler handler_;
  int listener_ = -1;
  std::atomic<std::uint16_t> port_{0};
  std::thread acceptThread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> activeConnections_{0};
};

// The help-site file a request target names ("/" is "index.html", "/manual/" is
// "manual/index.html"); none for an encoded slash or backslash, a bad "%" escape, a NUL, ":" or
// "\", and a "." or ".." piece. Query and fragment are cut off.
std::optional<std::string> helpSitePath(const std::string& target);
// The content type by the file's lower-cased extension; "application/octet-stream" otherwise.
std::string mimeTypeFor(const std::string& path);
// "X-Content-Type-Options" and the site's "Content-Security-Policy", in that order.
std::vector<std::pair<std::string, std::string>> helpSecurityHeaders();

}  // namespace velbra::win32::platform
