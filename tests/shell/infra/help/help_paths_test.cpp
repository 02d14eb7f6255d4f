// The help site's path rules and content types: what a request target may name.

#include <gtest/gtest.h>

#include "velbra/shell/platform/loopback_http_server.hpp"

namespace velbra::shell_help_test {
namespace {

using win32::platform::helpSitePath;
using win32::platform::mimeTypeFor;

TEST(HelpSitePath, TargetsAndTheFilesTheyName) {
  struct Case {
    std::string target;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {"/", "index.html"},
      {"/manual/", "manual/index.html"},
      {"/manual/changelog.html", "manual/changelog.html"},
      {"/a//b", "a/b"},
      {"/x?y#z", "x"},
      {"/x#frag?no", "x"},
      {"/?q", "index.html"},
      {"/%E5%B8%AE%E5%8A%A9.html", "帮助.html"},
      {"/a+b%20c", "a+b c"},
      {"/A%2e", "A."},
      // Refused: no leading slash, encoded separators, bad escapes, dot pieces, NUL, ":" and "\".
      {"", std::nullopt},
      {"index.html", std::nullopt},
      {"/a%2Fb", std::nullopt},
      {"/a%2fb", std::nullopt},
      {"/a%5cb", std::nullopt},
      {"/a%5Cb", std::nullopt},
      {"/../x", std::nullopt},
      {"/a/../../x", std::nullopt},
      {"/%2e%2e/x", std::nullopt},
      {"/%2E%2E/etc/passwd", std::nullopt},
      {"/a/./b", std::nullopt},
      {"/a/%2e/b", std::nullopt},
      {"/%3A", std::nullopt},
      {"/c:/x", std::nullopt},
      {"/a\\b", std::nullopt},
      {"/a%00.html", std::nullopt},
      {std::string("/a\0b", 4), std::nullopt},
      {"/a%zz", std::nullopt},
      {"/a%4", std::nullopt},
      {"/a%", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(helpSitePath(c.target), c.path) << c.target;
}

TEST(HelpSitePath, ContentTypesByLowerCasedExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"index.html", "text/html; charset=utf-8"},
      {"a/INDEX.HTML", "text/html; charset=utf-8"},
      {"app.js", "text/javascript; charset=utf-8"},
      {"mod.mjs", "text/javascript; charset=utf-8"},
      {"s.css", "text/css; charset=utf-8"},
      {"d.json", "application/json; charset=utf-8"},
      {"t.txt", "text/plain; charset=utf-8"},
      {"i.svg", "image/svg+xml"},
      {"i.png", "image/png"},
      {"favicon.ico", "image/x-icon"},
      {"f.woff", "font/woff"},
      {"fonts/Font.WOFF2", "font/woff2"},
      {"LICENSE", "application/octet-stream"},
      {"a.b/LICENSE", "application/octet-stream"},
      {"x.gif", "application/octet-stream"},
      {"x.", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mimeTypeFor(path), type) << path;
}

}  // namespace
}  // namespace velbra::shell_help_test
