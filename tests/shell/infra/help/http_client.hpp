#pragma once
// A raw HTTP client for the help server tests: whole exchanges, a client that trickles its head,
// and the answer parsed into status, headers and body.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace velbra::shell_help_test {

struct HttpReply {
  std::string raw;   // everything the server sent
  int status = 0;    // 0 when no status line arrived
  std::string head;  // the status line and headers, CR LF kept, without the blank line
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  std::string header(const std::string& lowerName) const {
    const auto found = headers.find(lowerName);
    return found == headers.end() ? std::string() : found->second;
  }
};

HttpReply parseReply(const std::string& raw);

// Connects to 127.0.0.1:port, sends `request` (from a thread of its own, so a server that stops
// reading cannot block the exchange), and reads until the server closes or `limit` passes.
HttpReply roundTrip(std::uint16_t port, const std::string& request,
                    std::chrono::milliseconds limit = std::chrono::seconds(30));

// "GET target HTTP/1.1" with a Host header naming the server.
std::string getRequest(const std::string& target, std::uint16_t port,
                       const std::string& method = "GET");

// Sends the head one byte every `pause` and stops as soon as the server answers; true when the
// answer came before the whole head (`head`) was sent. The reply is stored in `reply`.
bool trickle(std::uint16_t port, const std::string& head, std::chrono::milliseconds pause,
             HttpReply& reply);

// A connection that sends nothing, left open: its descriptor, or -1.
int connectIdle(std::uint16_t port);

// Connects and sends nothing; waits for what the server answers (up to `limit`).
HttpReply silent(std::uint16_t port, std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace velbra::shell_help_test
