#include "infra/debug_server/http_head_reader.hpp"

#include <chrono>

namespace velbra::infra::debug {

HeadRead readRequestHead(TcpSocket& socket, int timeLimitMs, const std::atomic<bool>* stopping) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs);
  HeadRead result;
  std::string head;
  char buffer[4096];
  for (;;) {
    result.parse = parseRequestHead(head);
    if (result.parse.status == HeadStatus::complete) {
      result.leftover = head.substr(result.parse.headLength);
      return result;
    }
    if (result.parse.status == HeadStatus::malformed || Clock::now() >= deadline) return result;
    if (stopping && stopping->load()) return result;
    // Short polls so the time limit holds however slowly a client trickles bytes in.
    const auto got = socket.receive(buffer, sizeof buffer, 200);
    if (got.status == ReceiveStatus::received) {
      head.append(buffer, static_cast<std::size_t>(got.length));
    } else if (got.status != ReceiveStatus::timedOut) {
      return result;
    }
  }
}

}  // namespace velbra::infra::debug
