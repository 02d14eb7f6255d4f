#pragma once
// A blocking WebSocket client of the debug server for tests and benchmarks: raw TCP to
// 127.0.0.1, the upgrade request, masked frames out and whole messages in (decoded with the
// server's own reader in client role), plus JSON-RPC helpers. Header-only test infrastructure.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "infra/debug_server/websocket.hpp"

namespace velbra::testsupport {

class DebugClient {
 public:
  struct Frame {
    std::uint8_t opcode = 0;  // 0: none arrived in time
    std::string payload;
    bool closed = false;  // the TCP connection ended
  };

  // Connects only; call upgrade() for the WebSocket or sendRaw() for plain HTTP.
  explicit DebugClient(std::uint16_t port, int receiveBuffer = 0) : port_(port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) {
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  }
  ~DebugClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  DebugClient(const DebugClient&) = delete;
  DebugClient& operator=(const DebugClient&) = delete;

  bool connected() const { return connected_; }

  void sendRaw(std::string_view bytes) {
    while (!bytes.empty()) {
      const auto sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }

  // Everything until the peer closes or `timeoutMs` passes without data.
  std::string readAll(int timeoutMs = 3000) {
    std::string out;
    char buffer[4096];
    while (waitReadable(timeoutMs)) {
      const auto got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
  }

  // The status line and headers of the reply, or empty when the server said nothing.
  std::string upgrade(const std::string& extraHeaders = "") {
    sendRaw("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
            extraHeaders + "\r\n");
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && waitReadable(3000) &&
           ::recv(fd_, &c, 1, 0) == 1) {
      head.push_back(c);
    }
    return head;
  }

  void sendFrame(std::uint8_t opcode, std::string_view payload) {
    sendRaw(infra::debug::encodeFrame(opcode, payload, {{0x12, 0x34, 0x56, 0x78}, true}));
  }
  void sendText(const nlohmann::json& message) { sendFrame(1, message.dump()); }

  Frame next(int timeoutMs = 3000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    for (;;) {
      if (auto message = reader_.next()) return {message->opcode, std::move(message->payload)};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !waitReadable(static_cast<int>(left.count()))) return {};
      const auto got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) return {0, {}, true};
      reader_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
  }

  // The next text or binary message, skipping pings.
  Frame nextMessage(int timeoutMs = 3000) {
    for (;;) {
      auto frame = next(timeoutMs);
      if (frame.opcode != 9 && frame.opcode != 10) return frame;
    }
  }

  nlohmann::json call(const nlohmann::json& id, const std::string& method,
                      const nlohmann::json& params = nlohmann::json::object()) {
    sendText({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    const auto frame = nextMessage();
    if (frame.opcode != 1) return nullptr;
    return nlohmann::json::parse(frame.payload, nullptr, false);
  }

  // The close code of a close frame, or 0.
  static int closeCode(const Frame& frame) {
    if (frame.opcode != 8 || frame.payload.size() < 2) return 0;
    return (static_cast<std::uint8_t>(frame.payload[0]) << 8) |
           static_cast<std::uint8_t>(frame.payload[1]);
  }

 private:
  bool waitReadable(int timeoutMs) {
    pollfd entry{fd_, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) == 1;
  }

  const std::uint16_t port_;
  int fd_ = -1;
  bool connected_ = false;
  infra::debug::WebSocketReader reader_{std::uint64_t{1} << 30, true};
};

}  // namespace velbra::testsupport
