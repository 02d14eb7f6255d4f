#include "infra/debug_server/session_token.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

#include "shared/core_error.hpp"

namespace velbra::infra::debug {

std::string makeSessionToken() {
  std::uint8_t bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw shared::CoreError("debug.listenFailed", "无法生成调试服务令牌");
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (const auto byte : bytes) {
    token += kDigits[byte >> 4];
    token += kDigits[byte & 15];
  }
  return token;
}

bool tokensEqual(std::string_view expected, std::string_view given) noexcept {
  if (expected.size() != given.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
  }
  return difference == 0;
}

}  // namespace velbra::infra::debug
