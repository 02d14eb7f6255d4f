#pragma once
// A loopback listener of the debug server's transport with one raw client connected to it:
// the tests write bytes as a client would and read what the server side sends.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "infra/debug_server/tcp_transport.hpp"

namespace velbra::testsupport {

struct LoopbackPair {
  std::unique_ptr<infra::debug::TcpListener> listener;
  infra::debug::TcpSocket server;
  int client = -1;

  LoopbackPair() {
    std::string error;
    listener = infra::debug::TcpListener::open(0, error);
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
  ~LoopbackPair() {
    if (client >= 0) ::close(client);
  }
  LoopbackPair(const LoopbackPair&) = delete;
  LoopbackPair& operator=(const LoopbackPair&) = delete;

  std::uint16_t port() const { return listener->port(); }
  void send(const std::string& bytes) const {
    ASSERT_EQ(::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
};

}  // namespace velbra::testsupport
