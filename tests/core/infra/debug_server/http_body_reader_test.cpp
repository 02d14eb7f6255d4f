#include "infra/debug_server/http_handler.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "infra/debug_server/tcp_transport.hpp"
#include "loopback_pair.hpp"

namespace velbra::infra::debug {
namespace {

struct BodyConnection : testsupport::LoopbackPair {
  std::atomic<bool> stopping{false};
};

TEST(HttpBodyReaderTest, JoinsTheBytesOfTheHeadWithTheRest) {
  BodyConnection c;
  HttpBodyReader reader(c.server, "abc", 2000, c.stopping);
  EXPECT_TRUE(reader.anyReceived());
  c.send("defXYZ");
  std::string body;
  ASSERT_EQ(reader.read(6, body), BodyStatus::complete);
  EXPECT_EQ(body, "abcdef");
}

TEST(HttpBodyReaderTest, AnInterimReplyReachesTheClientBeforeTheBody) {
  BodyConnection c;
  HttpBodyReader reader(c.server, "", 2000, c.stopping);
  EXPECT_FALSE(reader.anyReceived());
  ASSERT_TRUE(reader.sendInterim("HTTP/1.1 100 Continue\r\n\r\n"));
  char got[64] = {};
  EXPECT_EQ(::recv(c.client, got, sizeof got, 0), 25);
  c.send("{}");
  std::string body;
  EXPECT_EQ(reader.read(2, body), BodyStatus::complete);
  EXPECT_EQ(body, "{}");
}

TEST(HttpBodyReaderTest, ShortBodiesTimeOutStopOrEndWithThePeer) {
  {
    BodyConnection c;
    HttpBodyReader reader(c.server, "a", 300, c.stopping);
    std::string body;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.read(10, body), BodyStatus::timedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  }
  {
    BodyConnection c;
    c.stopping = true;
    HttpBodyReader reader(c.server, "", 5000, c.stopping);
    std::string body;
    EXPECT_EQ(reader.read(10, body), BodyStatus::timedOut);
  }
  {
    BodyConnection c;
    HttpBodyReader reader(c.server, "", 5000, c.stopping);
    c.send("ab");
    ::shutdown(c.client, SHUT_WR);
    std::string body;
    EXPECT_EQ(reader.read(10, body), BodyStatus::peerGone);
  }
}

}  // namespace
}  // namespace velbra::infra::debug
