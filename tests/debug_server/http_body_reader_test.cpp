#include "infra/debug_server/http_handler.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "infra/debug_server/tcp_transport.hpp"

namespace velbra::infra::debug {
namespace {

struct BodyConnection {
  std::unique_ptr<TcpListener> listener;
  TcpSocket server;
  int client = -1;
  std::atomic<bool> stopping{false};

  BodyConnection() {
    std::string error;
    listener = TcpListener::open(0, error);
    client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(listener->port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    auto accepted = listener->accept(2000);
    EXPECT_TRUE(accepted);
    if (accepted) server = std::move(*accepted);
  }
  ~BodyConnection() { ::close(client); }
  void send(const std::string& bytes) {
    ASSERT_EQ(::send(client, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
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
