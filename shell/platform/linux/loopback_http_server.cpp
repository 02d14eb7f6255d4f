#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "velbra/shell/platform/loopback_http_server.hpp"

namespace velbra::win32::platform {

namespace {

constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kHeadLimit = 16385;  // a head still open at this size is refused
constexpr std::size_t kSendChunk = 1048576;
constexpr int kReceiveMs = 5000;
constexpr int kSendMs = 10000;

const char* statusText(std::int32_t status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Internal Server Error";
  }
}

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string text) {
  for (char& c : text) c = asciiLower(c);
  return text;
}

// The value of the first header line whose name matches, trimmed of spaces and tabs.
std::string headerValue(const std::string& head, const std::string& name) {
  const std::string key = lowered(name) + ":";
  std::size_t line = head.find("\r\n");
  while (line != std::string::npos) {
    line += 2;
    const std::size_t end = std::min(head.find("\r\n", line), head.size());
    if (end - line >= key.size() && lowered(head.substr(line, key.size())) == key) {
      std::size_t first = line + key.size();
      std::size_t last = end;
      while (first < last && (head[first] == ' ' || head[first] == '\t')) ++first;
      while (last > first && (head[last - 1] == ' ' || head[last - 1] == '\t')) --last;
      return head.substr(first, last - first);
    }
    if (end >= head.size()) break;
    line = end;
  }
  return {};
}

// Waits until `fd` is readable or the deadline passes; false on time-out or error.
bool waitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, POLLIN, 0};
    const int n = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

// Each send waits at most kSendMs for room; stops at the first call that sends nothing or fails.
void sendAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, std::min(size, kSendChunk), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
}

void writeResponse(int fd, const HttpResponse& response, bool withBody) {
  std::string head =
      "HTTP/1.1 " + std::to_string(response.status) + " " + statusText(response.status) + "\r\n";
  head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  if (!response.contentType.empty()) head += "Content-Type: " + response.contentType + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  head += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
  if (withBody && !response.body.empty() && response.body.size() <= kSendChunk - head.size()) {
    // Small answers leave in one segment.
    head.append(response.body.begin(), response.body.end());
    withBody = false;
  }
  sendAll(fd, reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
  if (withBody) sendAll(fd, response.body.data(), response.body.size());
}

// Reads and drops what the client still sends, briefly, so that closing with unread bytes does
// not reset the connection before the client has read the answer.
void drainBeforeClose(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  std::size_t dropped = 0;
  char buffer[kReadChunk];
  while (dropped < 4 * kSendChunk && waitReadable(fd, deadline)) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    dropped += static_cast<std::size_t>(n);
  }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(SiteHandler handler) : handler_(std::move(handler)) {}

LoopbackHttpServer::~LoopbackHttpServer() {
  stop();
}

HttpResponse LoopbackHttpServer::errorResponse(std::int32_t status) {
  HttpResponse response;
  response.status = status;
  response.contentType = "text/plain; charset=utf-8";
  return response;
}

bool LoopbackHttpServer::start() {
  if (port_.load() != 0) return true;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, SOMAXCONN) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return false;
  }
  listener_ = fd;
  stop_.store(false);
  port_.store(ntohs(address.sin_port));
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return true;
}

void LoopbackHttpServer::stop() {
  if (port_.load() == 0) return;
  stop_.store(true);
  // shutdown wakes the blocked accept; close alone would not.
  ::shutdown(listener_, SHUT_RDWR);
  if (acceptThread_.joinable()) acceptThread_.join();
  ::close(listener_);
  while (activeConnections_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  listener_ = -1;
  port_.store(0);
}

void LoopbackHttpServer::acceptLoop() {
  while (!stop_.load()) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stop_.load()) break;
      // Out of descriptors or memory: a short pause instead of a busy loop until some free up.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      continue;
    }
    if (stop_.load()) {
      ::close(fd);
      break;
    }
    activeConnections_.fetch_add(1);
    try {
      std::thread([this, fd] {
        serveConnection(fd);
        activeConnections_.fetch_sub(1);
      }).detach();
    } catch (...) {
      ::close(fd);
      activeConnections_.fetch_sub(1);
    }
  }
}

HttpResponse LoopbackHttpServer::answer(const std::string& head, bool& withBody) const {
  withBody = false;
  const std::string requestLine = head.substr(0, head.find("\r\n"));
  std::string method;
  std::string target;
  if (const std::size_t first = requestLine.find(' '); first != std::string::npos) {
    method = requestLine.substr(0, first);
    if (const std::size_t second = requestLine.find(' ', first + 1); second != std::string::npos) {
      target = requestLine.substr(first + 1, second - first - 1);
    }
  }
  if (method != "GET" && method != "HEAD") return errorResponse(405);
  if (target.empty() || target.front() != '/') return errorResponse(400);
  const std::string host = lowered(headerValue(head, "Host"));
  const std::string port = std::to_string(port_.load());
  if (host != "127.0.0.1:" + port && host != "localhost:" + port) return errorResponse(403);
  if (!handler_) return errorResponse(500);
  try {
    HttpResponse response = handler_(target);
    withBody = method == "GET";
    return response;
  } catch (...) {
    return errorResponse(500);
  }
}

void LoopbackHttpServer::serveConnection(int fd) {
  const timeval sendLimit{kSendMs / 1000, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
  // The whole head must arrive within the receive limit, not each piece of it: a client that
  // trickles bytes cannot hold a connection thread for longer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReceiveMs);
  std::string head;
  bool complete = false;
  bool unread = false;  // bytes after the head, which a body may follow
  char buffer[kReadChunk];
  while (head.size() < kHeadLimit) {
    if (!waitReadable(fd, deadline)) break;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    const std::size_t searchFrom = head.size() >= 3 ? head.size() - 3 : 0;
    head.append(buffer, static_cast<std::size_t>(n));
    if (const std::size_t end = head.find("\r\n\r\n", searchFrom); end != std::string::npos) {
      unread = head.size() > end + 4;
      head.resize(end + 4);
      complete = true;
      break;
    }
  }
  bool withBody = false;
  if (complete) {
    const HttpResponse response = answer(head, withBody);
    writeResponse(fd, response, withBody);
  } else {
    writeResponse(fd, errorResponse(head.size() >= kHeadLimit ? 431 : 400), false);
  }
  ::shutdown(fd, SHUT_WR);
  if (!complete || unread) drainBeforeClose(fd);
  ::close(fd);
}

}  // namespace velbra::win32::platform
