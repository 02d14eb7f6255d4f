#pragma once
// The debug server's loopback TCP layer: a listener bound to 127.0.0.1 only, accepting with a
// time-out, and a connected socket with a polled receive, a send loop with a stall limit and
// shutdown. It knows
// nothing of HTTP or WebSocket.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velbra::infra::debug {

enum class ReceiveStatus : std::uint8_t { received = 0, timedOut = 1, peerClosed = 2, failed = 3 };

struct ReceiveResult {
  ReceiveStatus status = ReceiveStatus::failed;
  int length = 0;
};

// The message followed by "（错误码 N）" with the current errno.
std::string describeSocketError(const std::string& message);

// One connected socket; exactly one object owns and closes the descriptor. The reader thread
// receives while the writer thread sends: each direction has one user, so there is no lock.
class TcpSocket {
 public:
  TcpSocket() = default;
  explicit TcpSocket(int handle) noexcept;
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;
  ~TcpSocket();

  bool isOpen() const noexcept { return open_; }
  int handle() const noexcept { return handle_; }
  ReceiveResult receive(void* buffer, int size, int timeoutMs) noexcept;
  // Without waiting: timedOut when nothing is there yet.
  ReceiveResult receiveNow(void* buffer, int size) noexcept;
  // False when the peer is gone, or when not one byte could be sent for `stallMs` (a peer that
  // stopped reading; negative: no limit), so a writer never waits on a client for ever.
  bool sendAll(const void* data, std::size_t size, int stallMs = -1) noexcept;
  // Without waiting, for a short reply on a fresh connection: false when it did not all fit.
  bool sendNow(const void* data, std::size_t size) noexcept;
  // Both directions; the descriptor stays owned so a blocked receive on it wakes up.
  void shutdown() noexcept;
  // Only the receiving side: a receive waiting on another thread returns at once, while a
  // reply can still be sent.
  void shutdownReceive() noexcept;
  void close() noexcept;

 private:
  int handle_ = -1;
  bool open_ = false;
};

class TcpListener {
 public:
  // Empty with `error` set when the socket cannot be made, bound or put to listening.
  static std::unique_ptr<TcpListener> open(std::uint16_t port, std::string& error);
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;
  ~TcpListener();

  std::uint16_t port() const noexcept { return port_; }
  // Empty after stop, on time-out or on a failed accept; the caller simply polls again.
  std::optional<TcpSocket> accept(int timeoutMs);
  // The next connection of the listen queue without waiting; empty when there is none (`error`
  // 0), after stop, or when the accept failed (`error` its errno, such as EMFILE).
  std::optional<TcpSocket> acceptNow(int& error);
  // For poll; -1 once closed.
  int handle() const noexcept { return handle_.load(); }
  // Makes a thread inside accept return empty at its next check; the descriptor stays open.
  void stop() noexcept;
  void close() noexcept;

 private:
  TcpListener(int handle, std::uint16_t port) noexcept;

  std::atomic<int> handle_;
  const std::uint16_t port_;
  std::atomic<bool> running_{true};
};

}  // namespace velbra::infra::debug
