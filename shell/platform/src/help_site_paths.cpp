#include <array>
#include <string_view>

#include "velbra/shell/platform/loopback_http_server.hpp"

namespace velbra::win32::platform {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::optional<std::string> helpSitePath(const std::string& target) {
  if (target.empty() || target.front() != '/') return std::nullopt;
  std::string_view path(target);
  path = path.substr(0, path.find_first_of("?#"));
  // Refused before decoding: a decoded separator would join pieces the browser kept apart.
  for (std::size_t at = path.find('%'); at != std::string_view::npos; at = path.find('%', at + 1)) {
    if (at + 2 < path.size()) {
      const char high = path[at + 1];
      const char low = asciiLower(path[at + 2]);
      if ((high == '2' && low == 'f') || (high == '5' && low == 'c')) return std::nullopt;
    }
  }
  std::string decoded;
  decoded.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      decoded.push_back(path[i]);
      continue;
    }
    if (i + 2 >= path.size()) return std::nullopt;
    const int high = hexValue(path[i + 1]);
    const int low = hexValue(path[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (decoded.find_first_of(std::string_view(":\\\0", 3)) != std::string::npos) return std::nullopt;
  std::string result;
  std::size_t start = 0;
  while (start <= decoded.size()) {
    const std::size_t slash = std::min(decoded.find('/', start), decoded.size());
    const std::string_view piece = std::string_view(decoded).substr(start, slash - start);
    if (piece == "." || piece == "..") return std::nullopt;
    if (!piece.empty()) {
      if (!result.empty()) result.push_back('/');
      result.append(piece);
    }
    start = slash + 1;
  }
  if (decoded.back() == '/') result += result.empty() ? "index.html" : "/index.html";
  return result;
}

std::string mimeTypeFor(const std::string& path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
  }};
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string extension = path.substr(dot);
    for (char& c : extension) c = asciiLower(c);
    for (const auto& [name, type] : kTypes) {
      if (extension == name) return std::string(type);
    }
  }
  return "application/octet-stream";
}

std::vector<std::pair<std::string, std::string>> helpSecurityHeaders() {
  return {
      {"X-Content-Type-Options", "nosniff"},
      {"Content-Security-Policy",
       "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
       "img-src 'self' data:; font-src 'self' data:; connect-src 'self'; object-src 'none'; "
       "base-uri 'self'; frame-ancestors 'none'"}};
}

}  // namespace velbra::win32::platform
