#include "infra/debug_server/tcp_transport.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace velbra::infra::debug {
namespace {

constexpr std::size_t kMaxSendPiece = 1048576;
// Room for a flood of connections between two wakes of the accept thread (the system caps it
// at net.core.somaxconn); the thread drains the whole queue at every wake.
constexpr int kBacklog = 4096;

// 1 ready, 0 timed out, -1 failed; EINTR is retried so a signal does not end a connection.
int pollReadable(int handle, int timeoutMs) noexcept {
  pollfd entry{handle, POLLIN, 0};
  for (;;) {
    const int result = ::poll(&entry, 1, std::max(timeoutMs, 0));
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) return result;
    return 1;
  }
}

}  // namespace

std::string describeSocketError(const std::string& message) {
  const int code = errno;
  return message + "（错误码 " + std::to_string(code) + "）";
}

TcpSocket::TcpSocket(int handle) noexcept : handle_(handle), open_(handle >= 0) {}

TcpSocket::TcpSocket(TcpSocket&& other) noexcept : handle_(other.handle_), open_(other.open_) {
  other.open_ = false;
  other.handle_ = -1;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    open_ = other.open_;
    other.open_ = false;
    other.handle_ = -1;
  }
  return *this;
}

TcpSocket::~TcpSocket() {
  close();
}

ReceiveResult TcpSocket::receive(void* buffer, int size, int timeoutMs) noexcept {
  if (!open_ || size <= 0) return {ReceiveStatus::failed, 0};
  const int ready = pollReadable(handle_, timeoutMs);
  if (ready == 0) return {ReceiveStatus::timedOut, 0};
  if (ready < 0) return {ReceiveStatus::failed, 0};
  ssize_t count;
  do {
    count = ::recv(handle_, buffer, static_cast<std::size_t>(size), 0);
  } while (count < 0 && errno == EINTR);
  if (count > 0) return {ReceiveStatus::received, static_cast<int>(count)};
  if (count == 0) return {ReceiveStatus::peerClosed, 0};
  return {ReceiveStatus::failed, 0};
}

ReceiveResult TcpSocket::receiveNow(void* buffer, int size) noexcept {
  if (!open_ || size <= 0) return {ReceiveStatus::failed, 0};
  ssize_t count;
  do {
    count = ::recv(handle_, buffer, static_cast<std::size_t>(size), MSG_DONTWAIT);
  } while (count < 0 && errno == EINTR);
  if (count > 0) return {ReceiveStatus::received, static_cast<int>(count)};
  if (count == 0) return {ReceiveStatus::peerClosed, 0};
  if (errno == EAGAIN || errno == EWOULDBLOCK) return {ReceiveStatus::timedOut, 0};
  return {ReceiveStatus::failed, 0};
}

bool TcpSocket::sendNow(const void* data, std::size_t size) noexcept {
  if (!open_) return false;
  ssize_t sent;
  do {
    sent = ::send(handle_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(size);
}

bool TcpSocket::sendAll(const void* data, std::size_t size, int stallMs) noexcept {
  if (!open_) return false;
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const std::size_t piece = std::min(size, kMaxSendPiece);
    // MSG_NOSIGNAL: a vanished peer is a false return, not a SIGPIPE for the whole process.
    // Without waiting, so a full socket is waited for in poll, where the stall limit holds.
    const ssize_t sent = ::send(handle_, bytes, piece, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      bytes += sent;
      size -= static_cast<std::size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    // A shutdown of this socket on another thread wakes the poll (the send then fails).
    pollfd entry{handle_, POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&entry, 1, stallMs < 0 ? -1 : stallMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
  }
  return true;
}

void TcpSocket::shutdownReceive() noexcept {
  if (open_) ::shutdown(handle_, SHUT_RD);
}

void TcpSocket::shutdown() noexcept {
  if (open_) ::shutdown(handle_, SHUT_RDWR);
}

void TcpSocket::close() noexcept {
  if (!open_) return;
  ::close(handle_);
  open_ = false;
  handle_ = -1;
}

std::unique_ptr<TcpListener> TcpListener::open(std::uint16_t port, std::string& error) {
  // Non-blocking, so that the accept thread can drain the queue without waiting at its end.
  const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (handle < 0) {
    error = describeSocketError("无法创建套接字");
    return nullptr;
  }
  // Lets a restarted server rebind at once past TIME_WAIT; on Linux it still refuses a port
  // that another socket is listening on.
  const int one = 1;
  ::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only, never INADDR_ANY
  if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = describeSocketError("无法监听端口 " + std::to_string(port) + "，可能已被占用");
    ::close(handle);
    return nullptr;
  }
  if (::listen(handle, kBacklog) != 0) {
    error = describeSocketError("无法开始监听");
    ::close(handle);
    return nullptr;
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  std::uint16_t actual = port;
  if (::getsockname(handle, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
    actual = ntohs(bound.sin_port);
  }
  return std::unique_ptr<TcpListener>(new TcpListener(handle, actual));
}

TcpListener::TcpListener(int handle, std::uint16_t port) noexcept : handle_(handle), port_(port) {}

TcpListener::~TcpListener() {
  close();
}

std::optional<TcpSocket> TcpListener::accept(int timeoutMs) {
  if (!running_.load()) return std::nullopt;
  const int handle = handle_.load();
  if (handle < 0) return std::nullopt;
  if (pollReadable(handle, timeoutMs) != 1 || !running_.load()) return std::nullopt;
  const int client = ::accept4(handle, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return std::nullopt;
  const int one = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return TcpSocket(client);
}

std::optional<TcpSocket> TcpListener::acceptNow(int& error) {
  error = 0;
  const int handle = handle_.load();
  if (!running_.load() || handle < 0) return std::nullopt;
  int client;
  do {
    client = ::accept4(handle, nullptr, nullptr, SOCK_CLOEXEC);
  } while (client < 0 && (errno == EINTR || errno == ECONNABORTED));
  if (client < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK) error = errno;
    return std::nullopt;
  }
  const int one = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return TcpSocket(client);
}

void TcpListener::stop() noexcept {
  running_.exchange(false);
}

void TcpListener::close() noexcept {
  running_.exchange(false);
  const int handle = handle_.exchange(-1);
  if (handle >= 0) {
    // Wakes an accept blocked in poll on Linux before the descriptor goes away.
    ::shutdown(handle, SHUT_RDWR);
    ::close(handle);
  }
}

}  // namespace velbra::infra::debug
