#include "infra/debug_server/http_head_reader.hpp"

#include "infra/debug_server/websocket.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "loopback_pair.hpp"

namespace velbra::infra::debug {
namespace {

// A listener with one connected client; the client writes raw bytes.
using Connection = testsupport::LoopbackPair;

TEST(HttpHeadReaderTest, CompleteHeadKeepsTheBytesAfterIt) {
  Connection c;
  c.send("GET / HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n\x81\x80");
  const auto read = readRequestHead(c.server, 2000);
  ASSERT_EQ(read.parse.status, HeadStatus::complete);
  EXPECT_EQ(read.parse.request.target, "/");
  EXPECT_EQ(read.leftover, "\x81\x80");
}

TEST(HttpHeadReaderTest, OversizeHeadIsMalformedWithoutWaitingForMore) {
  Connection c;
  c.send("GET / HTTP/1.1\r\nX: " + std::string(20000, 'a'));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(readRequestHead(c.server, 120000).parse.status, HeadStatus::malformed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(HttpHeadReaderTest, TricklingOrVanishingClientsGiveUp) {
  {
    Connection c;
    c.send("GET / HT");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(readRequestHead(c.server, 300).parse.status, HeadStatus::incomplete);
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_GE(spent, std::chrono::milliseconds(250));
    EXPECT_LT(spent, std::chrono::seconds(20));  // gave up, however loaded the machine
  }
  {
    Connection c;
    c.send("GET / HT");
    ::shutdown(c.client, SHUT_WR);
    EXPECT_EQ(readRequestHead(c.server, 5000).parse.status, HeadStatus::incomplete);
  }
}

// The server side of an upgrade as the connection will do it: the verdict's reply goes out.
std::string answerUpgrade(Connection& c, const std::string& head, std::string* leftover = nullptr) {
  c.send(head);
  const auto read = readRequestHead(c.server, 2000);
  EXPECT_EQ(read.parse.status, HeadStatus::complete);
  const auto verdict = validateUpgrade(read.parse.request, {c.listener->port()});
  const auto reply =
      verdict.ok ? switchingProtocolsReply(verdict) : errorReply(verdict.status, verdict.message);
  EXPECT_TRUE(c.server.sendAll(reply.data(), reply.size()));
  if (leftover) *leftover = read.leftover;
  char buffer[1024];
  const auto n = ::recv(c.client, buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

TEST(HttpHeadReaderTest, UpgradeOverARealSocketThenAMaskedFrame) {
  Connection c;
  const std::string port = std::to_string(c.listener->port());
  const std::string frame = encodeFrame(1, R"({"jsonrpc":"2.0"})", FrameMask{{1, 2, 3, 4}, true});
  std::string leftover;
  const auto reply = answerUpgrade(
      c,
      "GET / HTTP/1.1\r\nHost: localhost:" + port +
          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n" +
          frame,
      &leftover);
  EXPECT_EQ(reply.rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u) << reply;
  WebSocketReader reader(4194304, false);
  reader.feed(leftover);
  auto message = reader.next();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->payload, R"({"jsonrpc":"2.0"})");
}

TEST(HttpHeadReaderTest, RebindingHostAndForeignOriginGet403OverTheWire) {
  const char* extra[] = {"Host: attacker.test:{port}\r\n",
                         "Host: 127.0.0.1:{port}\r\nOrigin: http://127.0.0.1:3000\r\n"};
  for (const char* headers : extra) {
    Connection c;
    std::string text = headers;
    for (auto at = text.find("{port}"); at != std::string::npos; at = text.find("{port}")) {
      text.replace(at, 6, std::to_string(c.listener->port()));
    }
    const auto reply = answerUpgrade(
        c, "GET / HTTP/1.1\r\n" + text +
               "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    EXPECT_EQ(reply.rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << headers << reply;
  }
}

}  // namespace
}  // namespace velbra::infra::debug
