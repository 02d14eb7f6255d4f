#pragma once
// One MCP exchange on a connection whose request head has been read: the Host/Origin and token
// checks, the body by its Content-Length (no chunked bodies), the endpoint's answer, and the
// connection's end. Runs on the connection's reader thread.

#include <cstdint>
#include <string>

#include "infra/debug_server/http_messages.hpp"
#include "infra/debug_server/tcp_transport.hpp"
#include "infra/mcp/mcp_endpoint.hpp"
#include "platform/cancellation_token.hpp"

namespace velbra::infra::debug {

struct McpServeOptions {
  std::uint16_t port = 0;                 // the bound port, for the Host check
  std::uint64_t maxMessageBytes = 4194304;
  int bodyTimeoutMs = 5000;
};

inline constexpr std::string_view kContinueReply = "HTTP/1.1 100 Continue\r\n\r\n";

// `received` holds the bytes that came after the head. `serverStopping` is raised when the
// server stops: a slow body is then given up and a running tool call sees it as cancelled, as
// it does when the client closes its side while the call runs.
void serveMcp(TcpSocket& socket, const HttpRequest& request, std::string received,
              const McpEndpoint& endpoint, const McpServeOptions& options,
              const platform::CancellationToken& serverStopping);

}  // namespace velbra::infra::debug
