#pragma once
// A minimal HTTP/1.1 server on 127.0.0.1 for the built-in documentation: GET and HEAD only, one
// request per connection, the Host header must name the loopback address or "localhost" with
// this server's port (so pages of other sites cannot reach it under another name). One thread
// accepts and reads the request heads of every open connection; a small fixed pool answers
// them, so the site handler is called from several threads at once. Open connections are
// capped (at the cap the one that has waited longest for its head is closed to make room) and a
// head that does not arrive in time gets 400: idle clients, however many, hold neither threads
// nor the pool, nor the user's page out.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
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

  // Threads that answer, and connections open at once (reading, waiting or being answered).
  static constexpr int kWorkers = 8;
  static constexpr int kMaxConnections = 256;

 private:
  // A connection whose head has arrived, was cut off or timed out, waiting for a worker.
  struct Job {
    int fd = -1;
    std::string head;
    bool complete = false;  // the head ended with its blank line
    bool unread = false;    // bytes came after the head
  };
  void acceptLoop();
  void workLoop();
  // Answers; true when the client may still be sending and its bytes are to be drained.
  bool serveConnection(const Job& job);
  HttpResponse answer(const std::string& head, bool& withBody) const;
  void release();  // closes what start opened

  SiteHandler handler_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};  // a pipe that ends the accept thread's wait at stop
  std::atomic<std::uint16_t> port_{0};
  std::thread acceptThread_;
  std::vector<std::thread> workers_;
  std::atomic<bool> stop_{false};
  std::atomic<int> activeConnections_{0};
  std::mutex jobsLock_;
  std::condition_variable jobsReady_;
  std::deque<Job> jobs_;
  // Answered connections whose client may still be sending, handed back to the accept thread,
  // which reads and drops the rest for a moment before it closes them (closing with unread
  // bytes would reset the connection before the client read the answer).
  std::vector<int> draining_;  // under jobsLock_
  bool workersStop_ = false;   // under jobsLock_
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
