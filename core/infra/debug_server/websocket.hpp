#pragma once
// WebSocket (RFC 6455) for the debug server: the upgrade verdict and its 101 reply, a decoder
// that turns a client's frames into whole messages under a size limit, and the frame encoder.
// Pure protocol code; the connection threads feed it bytes and write what it encodes.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "infra/debug_server/http_messages.hpp"

namespace velbra::infra::debug {

inline constexpr std::string_view kWebSocketPath = "/";
inline constexpr std::string_view kWebSocketSubprotocol = "velbra-debug.v1";

struct UpgradeEndpoint {
  std::uint16_t port = 0;
  std::string path{kWebSocketPath};
};

enum class WebSocketOpcode : std::uint8_t {
  continuation = 0,
  text = 1,
  binary = 2,
  close = 8,
  ping = 9,
  pong = 10,
};

enum class WebSocketError : std::uint8_t { none = 0, protocol = 1, invalidUtf8 = 2, tooLarge = 3 };

// Close codes the server sends.
inline constexpr std::uint16_t kCloseNormal = 1000;
inline constexpr std::uint16_t kCloseGoingAway = 1001;
inline constexpr std::uint16_t kCloseProtocolError = 1002;
inline constexpr std::uint16_t kCloseUnsupportedData = 1003;
inline constexpr std::uint16_t kCloseInvalidPayload = 1007;
inline constexpr std::uint16_t kClosePolicyViolation = 1008;
inline constexpr std::uint16_t kCloseMessageTooBig = 1009;
inline constexpr std::uint16_t kCloseHandshakeMissing = 4001;

struct WebSocketMessage {
  std::uint8_t opcode = 1;  // for a fragmented message, the first fragment's opcode
  std::string payload;      // unmasked, fragments joined
};

struct FrameMask {
  std::array<std::uint8_t, 4> key{};
  bool enabled = false;
};

HttpVerdict validateUpgrade(const HttpRequest& request, const UpgradeEndpoint& endpoint);
std::string webSocketAccept(std::string_view key);
std::array<std::uint8_t, 20> sha1(std::string_view bytes);
std::string base64Encode(std::string_view bytes);
std::string switchingProtocolsReply(const HttpVerdict& verdict);
std::string encodeFrame(std::uint8_t opcode, std::string_view payload, const FrameMask& mask = {});
// The payload of a close frame: the code big-endian, then the reason.
std::string closePayload(std::uint16_t code, std::string_view reason);
bool isValidUtf8(std::string_view bytes);

// One connection's decoder, owned by its reader thread. Errors are sticky: messages decoded
// before the faulty frame are still delivered, nothing after it.
class WebSocketReader {
 public:
  WebSocketReader(std::uint64_t maxMessage, bool clientRole);

  void feed(std::string_view bytes);
  std::optional<WebSocketMessage> next();
  WebSocketError error() const noexcept { return error_; }

 private:
  enum class Step { decoded, needMore, failed };
  Step decodeFrame();
  void fail(WebSocketError error) noexcept { error_ = error; }

  const std::uint64_t maxMessage_;
  const bool clientRole_;
  std::string buffer_;
  std::size_t consumed_ = 0;
  std::deque<WebSocketMessage> ready_;
  std::optional<WebSocketMessage> partial_;
  WebSocketError error_ = WebSocketError::none;
};

}  // namespace velbra::infra::debug
