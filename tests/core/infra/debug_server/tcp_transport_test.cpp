#include "infra/debug_server/tcp_transport.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace velbra::infra::debug {
namespace {

// A plain client descriptor connected to 127.0.0.1:port, or -1.
int connectTo(std::uint16_t port, in_addr_t address = htonl(INADDR_LOOPBACK)) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = address;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct Pair {
  std::unique_ptr<TcpListener> listener;
  TcpSocket server;
  int client = -1;
  ~Pair() {
    if (client >= 0) ::close(client);
  }
};

void connectPair(Pair& pair) {
  std::string error;
  pair.listener = TcpListener::open(0, error);
  ASSERT_TRUE(pair.listener) << error;
  pair.client = connectTo(pair.listener->port());
  ASSERT_GE(pair.client, 0);
  auto accepted = pair.listener->accept(2000);
  ASSERT_TRUE(accepted);
  pair.server = std::move(*accepted);
}

TEST(TcpListenerTest, PortZeroReportsTheChosenPortOnLoopbackOnly) {
  std::string error;
  auto listener = TcpListener::open(0, error);
  ASSERT_TRUE(listener) << error;
  EXPECT_NE(listener->port(), 0);

  sockaddr_in bound{};
  // The listener's own address must be 127.0.0.1, never the wildcard.
  const int probe = connectTo(listener->port());
  ASSERT_GE(probe, 0);
  socklen_t length = sizeof bound;
  ASSERT_EQ(::getpeername(probe, reinterpret_cast<sockaddr*>(&bound), &length), 0);
  EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
  ::close(probe);
}

TEST(TcpListenerTest, HeldPortFailsWithTheBindMessageAndErrno) {
  std::string error;
  auto first = TcpListener::open(0, error);
  ASSERT_TRUE(first);
  const auto port = first->port();
  auto second = TcpListener::open(port, error);
  EXPECT_FALSE(second);
  EXPECT_EQ(error, "无法监听端口 " + std::to_string(port) + "，可能已被占用（错误码 98）");
}

TEST(TcpListenerTest, AcceptTimesOutAndRefusesAfterStop) {
  std::string error;
  auto listener = TcpListener::open(0, error);
  ASSERT_TRUE(listener);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(listener->accept(100));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));

  const int client = connectTo(listener->port());
  ASSERT_GE(client, 0);
  listener->stop();
  const auto stopped = std::chrono::steady_clock::now();
  EXPECT_FALSE(listener->accept(120000));  // pending client, but stopped: no poll at all
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(30));
  ::close(client);
}

TEST(TcpListenerTest, CloseWakesABlockedAccept) {
  std::string error;
  auto listener = TcpListener::open(0, error);
  ASSERT_TRUE(listener);
  std::thread waiter([&] { EXPECT_FALSE(listener->accept(10000)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  listener->close();
  waiter.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
}

TEST(TcpSocketTest, ReceiveReportsDataTimeoutPeerCloseAndLocalClose) {
  Pair pair;
  ASSERT_NO_FATAL_FAILURE(connectPair(pair));
  char buffer[16];
  EXPECT_EQ(pair.server.receive(buffer, sizeof buffer, 50).status, ReceiveStatus::timedOut);

  ASSERT_EQ(::send(pair.client, "hello", 5, 0), 5);
  const auto got = pair.server.receive(buffer, sizeof buffer, 1000);
  EXPECT_EQ(got.status, ReceiveStatus::received);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got.length)), "hello");

  ::shutdown(pair.client, SHUT_WR);
  const auto closed = pair.server.receive(buffer, sizeof buffer, 1000);
  EXPECT_EQ(closed.status, ReceiveStatus::peerClosed);
  EXPECT_EQ(closed.length, 0);

  pair.server.close();
  EXPECT_EQ(pair.server.receive(buffer, sizeof buffer, 10).status, ReceiveStatus::failed);
  EXPECT_FALSE(pair.server.sendAll("x", 1));
}

TEST(TcpSocketTest, SendAllDeliversThreeMebibytesAndFailsOnAVanishedPeer) {
  Pair pair;
  ASSERT_NO_FATAL_FAILURE(connectPair(pair));
  std::vector<char> data(3 * 1048576);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  std::vector<char> received;
  std::thread reader([&] {
    char buffer[65536];
    for (;;) {
      const auto n = ::recv(pair.client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.insert(received.end(), buffer, buffer + n);
      if (received.size() == data.size()) break;
    }
  });
  EXPECT_TRUE(pair.server.sendAll(data.data(), data.size()));
  reader.join();
  EXPECT_EQ(received, data);
  EXPECT_TRUE(pair.server.sendAll(nullptr, 0));

  ::close(pair.client);
  pair.client = -1;
  bool ok = true;
  // The first send may still land in the kernel buffer; later ones see the reset.
  for (int i = 0; i < 50 && ok; ++i) ok = pair.server.sendAll(data.data(), 65536);
  EXPECT_FALSE(ok);
}

// A peer that reads nothing: far more than the sockets' buffers can hold never all goes out.
TEST(TcpSocketTest, SendAllToAPeerThatStopsReadingEndsOnTheStallLimitOrAShutdown) {
  const std::vector<char> data(32 * 1048576, 'x');
  for (const bool byShutdown : {false, true}) {
    Pair pair;
    ASSERT_NO_FATAL_FAILURE(connectPair(pair));
    bool sent = true;
    // Without a limit only the shutdown ends it, however long it comes after.
    std::thread writer(
        [&] { sent = pair.server.sendAll(data.data(), data.size(), byShutdown ? -1 : 100); });
    if (byShutdown) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pair.server.shutdown();
    }
    writer.join();
    EXPECT_FALSE(sent) << byShutdown;
  }
}

TEST(TcpSocketTest, ShutdownWakesABlockedReceiveOnAnotherThread) {
  Pair pair;
  ASSERT_NO_FATAL_FAILURE(connectPair(pair));
  ReceiveResult result;
  std::thread reader([&] {
    char buffer[16];
    result = pair.server.receive(buffer, sizeof buffer, 10000);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pair.server.shutdown();
  reader.join();
  EXPECT_TRUE(result.status == ReceiveStatus::peerClosed || result.status == ReceiveStatus::failed);
  EXPECT_TRUE(pair.server.isOpen());
}

TEST(TcpSocketTest, MovingKeepsTheDescriptorOpenInTheNewOwner) {
  Pair pair;
  ASSERT_NO_FATAL_FAILURE(connectPair(pair));
  TcpSocket moved;
  {
    TcpSocket temporary(std::move(pair.server));
    EXPECT_FALSE(pair.server.isOpen());
    moved = std::move(temporary);
  }
  ASSERT_TRUE(moved.isOpen());
  EXPECT_TRUE(moved.sendAll("ok", 2));
  char buffer[2];
  EXPECT_EQ(::recv(pair.client, buffer, 2, MSG_WAITALL), 2);
}

}  // namespace
}  // namespace velbra::infra::debug
