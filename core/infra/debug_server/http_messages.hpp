#pragma once
// The small HTTP/1.1 layer in front of the debug server: request heads parsed from the bytes
// received so far, the Host and Origin checks that keep other sites' pages out (DNS rebinding
// included), and byte-exact replies. Bodies are read by their users; nothing here keeps state.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velbra::infra::debug {

inline constexpr std::size_t kMaxRequestHead = 16384;

// Without the spaces and tabs at either end (HTTP's optional white space).
std::string_view trimWhitespace(std::string_view text);

struct HttpRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // lower-case names, trimmed values
};

enum class HeadStatus : std::uint8_t { incomplete = 0, complete = 1, malformed = 2 };

struct HeadParse {
  HeadStatus status = HeadStatus::incomplete;
  HttpRequest request;
  std::size_t headLength = 0;  // bytes after it belong to the next protocol layer
};

struct HttpVerdict {
  bool ok = false;
  int status = 400;
  std::string message;
  std::string accept;
  bool subprotocol = false;
};

struct HttpReply {
  int status = 202;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Called again on the whole accumulated buffer after every receive.
HeadParse parseRequestHead(std::string_view bytes);
std::optional<std::string> findHeader(const HttpRequest& request, std::string_view lowerName);
bool headerHasToken(std::string_view value, std::string_view token);
bool isLoopbackHost(std::string_view text);
// An http or https origin on a loopback host; the port is checked by checkLocalRequest.
bool isLocalOrigin(std::string_view text);
// Host must be a loopback name with this port; an Origin, when sent, must be this very server.
HttpVerdict checkLocalRequest(const HttpRequest& request, std::uint16_t port);
std::string_view reasonPhrase(int status);
std::string errorReply(int status, std::string_view text);
std::string writeReply(int status, std::string_view contentType, std::string_view body,
                       const std::vector<std::pair<std::string, std::string>>& headers);

}  // namespace velbra::infra::debug
