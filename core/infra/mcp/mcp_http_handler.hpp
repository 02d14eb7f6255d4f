#pragma once
// The debug server's handler of POST "/mcp": the token check, the body by its Content-Length
// (no chunked bodies), then the endpoint's answer. The server has already checked Host and
// Origin, and writes the reply and closes the connection afterwards.

#include <cstdint>
#include <memory>
#include <string_view>

#include "infra/debug_server/http_handler.hpp"
#include "infra/mcp/mcp_endpoint.hpp"

namespace velbra::infra::debug {

inline constexpr std::string_view kContinueReply = "HTTP/1.1 100 Continue\r\n\r\n";

class McpHttpHandler final : public HttpHandler {
 public:
  McpHttpHandler(std::shared_ptr<const McpEndpoint> endpoint, std::uint64_t maxMessageBytes);

  // `cancel` is raised when the server stops; a running tool call then sees its token raised,
  // as it does when the client hangs up while it runs.
  HttpReply serve(const HttpRequest& request, HttpBodyReader& body,
                  const platform::CancellationToken& cancel) override;
  // The Bearer token of the server (or none asked for).
  bool authorizes(const HttpRequest& request) const override;

 private:
  const std::shared_ptr<const McpEndpoint> endpoint_;
  const std::uint64_t maxMessageBytes_;
};

// The sixteen tools over the server's dispatcher and the endpoint with the server's token.
std::shared_ptr<HttpHandler> makeMcpHandler(const HttpHandlerContext& context);
HttpRoute mcpRoute();

}  // namespace velbra::infra::debug
