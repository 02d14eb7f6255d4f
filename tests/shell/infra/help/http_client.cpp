#include "http_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace velbra::shell_help_test {

namespace {

int connectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// Reads until EOF, an error or the deadline; returns what arrived.
std::string readAll(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string out;
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd entry{fd, POLLIN, 0};
    const int n = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

bool readable(int fd, int ms) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, ms) > 0;
}

}  // namespace

HttpReply parseReply(const std::string& raw) {
  HttpReply reply;
  reply.raw = raw;
  const std::size_t end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return reply;
  reply.head = raw.substr(0, end + 2);
  reply.body = raw.substr(end + 4);
  reply.status = std::stoi(raw.substr(9, 3));
  std::size_t line = raw.find("\r\n") + 2;
  while (line < end + 2) {
    const std::size_t next = raw.find("\r\n", line);
    const std::string text = raw.substr(line, next - line);
    const std::size_t colon = text.find(": ");
    std::string name = text.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    reply.headers[name] = colon == std::string::npos ? "" : text.substr(colon + 2);
    line = next + 2;
  }
  return reply;
}

HttpReply roundTrip(std::uint16_t port, const std::string& request,
                    std::chrono::milliseconds limit) {
  const int fd = connectTo(port);
  if (fd < 0) return {};
  std::thread sender([fd, &request] {
    std::size_t done = 0;
    while (done < request.size()) {
      const ssize_t sent = ::send(fd, request.data() + done, request.size() - done, MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return;
      done += static_cast<std::size_t>(sent);
    }
  });
  const std::string raw = readAll(fd, std::chrono::steady_clock::now() + limit);
  ::shutdown(fd, SHUT_RDWR);  // a sender still blocked ends now
  sender.join();
  ::close(fd);
  return parseReply(raw);
}

std::string getRequest(const std::string& target, std::uint16_t port, const std::string& method) {
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nUser-Agent: test\r\nAccept: */*\r\n\r\n";
}

bool trickle(std::uint16_t port, const std::string& head, std::chrono::milliseconds pause,
             HttpReply& reply) {
  const int fd = connectTo(port);
  if (fd < 0) return false;
  bool early = false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (readable(fd, static_cast<int>(pause.count()))) {
      early = true;
      break;
    }
    if (::send(fd, head.data() + i, 1, MSG_NOSIGNAL) != 1) {
      early = true;
      break;
    }
  }
  reply = parseReply(readAll(fd, std::chrono::steady_clock::now() + std::chrono::seconds(30)));
  ::close(fd);
  return early;
}

int connectIdle(std::uint16_t port) {
  return connectTo(port);
}

HttpReply silent(std::uint16_t port, std::chrono::milliseconds limit) {
  const int fd = connectTo(port);
  if (fd < 0) return {};
  const std::string raw = readAll(fd, std::chrono::steady_clock::now() + limit);
  ::close(fd);
  return parseReply(raw);
}

}  // namespace velbra::shell_help_test
