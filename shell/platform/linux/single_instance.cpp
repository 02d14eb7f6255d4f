#include "velbra/shell/platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "linux/single_instance_protocol.hpp"

namespace velbra::win32::platform {

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void setTimeout(int fd, int option, int milliseconds) {
  // A zero timeval means "wait for ever": never pass one.
  const int ms = milliseconds > 0 ? milliseconds : 1;
  timeval value{ms / 1000, (ms % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value);
}

bool socketAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// A connection to a listening primary, or -1 (no socket file, a stale one, or no answer to the
// connection within the limit).
int connectToPrimary(const std::string& path, int limitMs) {
  sockaddr_un address{};
  if (!socketAddress(path, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A primary that accepts nothing fills its backlog; the send limit bounds a blocked connect.
  setTimeout(fd, SO_SNDTIMEO, limitMs);
  int result;
  do {
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends the start and waits for the primary's answer: 1 when it answered 0x01, else 2.
int forwardStart(int fd, const std::vector<std::string>& arguments, Clock::time_point deadline) {
  const auto message = instance::buildStartMessage(instance::currentFolder(), arguments);
  int result = 2;
  if (message) {
    std::size_t sent = 0;
    bool failed = false;
    while (sent < message->size() && !failed) {
      setTimeout(fd, SO_SNDTIMEO, millisecondsLeft(deadline));
      const ssize_t n = ::send(fd, message->data() + sent, message->size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        failed = true;
      }
      if (millisecondsLeft(deadline) == 0 && sent < message->size()) failed = true;
    }
    while (!failed) {
      const int left = millisecondsLeft(deadline);
      if (left == 0) break;
      setTimeout(fd, SO_RCVTIMEO, left);
      unsigned char answer = 0;
      const ssize_t n = ::recv(fd, &answer, 1, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n == 1 && answer == 0x01) result = 1;
      break;
    }
  }
  ::close(fd);
  return result;
}

// Reads exactly `size` bytes before the deadline; false on end of stream, error, time-out or stop.
bool readExactly(int fd, int stopFd, char* out, std::size_t size, Clock::time_point deadline) {
  std::size_t got = 0;
  while (got < size) {
    const int left = millisecondsLeft(deadline);
    if (left == 0) return false;
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (fds[1].revents & POLLIN) != 0) return false;
    const ssize_t n = ::recv(fd, out + got, size - got, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// One forwarded start waiting for the UI thread. Shared with the posted closure, which may run
// after the guard is gone and then does nothing.
struct PendingCall {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool cancelled = false;
};

}  // namespace

struct SingleInstanceGuard::State {
  std::filesystem::path folder;
  CommandLineHandler handler;
  std::vector<std::string> arguments;
  Post post;
  Limits limits;

  std::string socketPath;
  std::filesystem::path lockPath;
  int lockFd = -1;
  int listenFd = -1;
  int stopFd = -1;
  std::thread listener;

  std::mutex mutex;
  bool stopping = false;
  std::shared_ptr<PendingCall> pending;

  bool lockUserDataFolder();
  bool listen();
  void serveConnections();
  void serve(int fd);
  void dispatch(const instance::ForwardedStart& start);
};

bool SingleInstanceGuard::State::lockUserDataFolder() {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  lockPath = folder / "lockfile";
  const auto deadline = Clock::now() + std::chrono::milliseconds(limits.lockMs);
  for (;;) {
    const int fd =
        ::open(lockPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // A primary that is closing unlinks "lockfile" while it still holds the lock: the file this
      // process locked may no longer be the one the name leads to.
      struct stat opened {
      }, named{};
      if (::fstat(fd, &opened) == 0 && ::stat(lockPath.c_str(), &named) == 0 &&
          opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
        lockFd = fd;
        return true;
      }
      ::close(fd);
      if (Clock::now() >= deadline) return false;
      continue;
    }
    const int error = errno;
    ::close(fd);
    if ((error != EWOULDBLOCK && error != EINTR) || Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool SingleInstanceGuard::State::listen() {
  sockaddr_un address{};
  if (!socketAddress(socketPath, address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Holding "lockfile" proves no primary lives: a socket file left here is a dead one's.
  ::unlink(socketPath.c_str());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 16) != 0) {
    ::close(fd);
    return false;
  }
  const int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop < 0) {
    ::close(fd);
    ::unlink(socketPath.c_str());
    return false;
  }
  listenFd = fd;
  stopFd = stop;
  listener = std::thread([this] { serveConnections(); });
  return true;
}

void SingleInstanceGuard::State::serveConnections() {
  for (;;) {
    pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN) != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    serve(fd);
    ::close(fd);
  }
}

void SingleInstanceGuard::State::serve(int fd) {
  // Another user's process must not drive this user's shell: dropped without an answer.
  if (!instance::peerIsSameUser(fd)) return;
  const auto deadline = Clock::now() + std::chrono::milliseconds(limits.readMs);
  unsigned char prefix[4];
  bool whole = readExactly(fd, stopFd, reinterpret_cast<char*>(prefix), 4, deadline);
  std::string body;
  if (whole) {
    const std::uint32_t size = prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) |
                               (static_cast<std::uint32_t>(prefix[3]) << 24);
    whole = size <= instance::kMaxMessageBytes;
    if (whole) {
      body.resize(size);
      whole = readExactly(fd, stopFd, body.data(), size, deadline);
    }
  }
  {
    std::lock_guard lock(mutex);
    if (stopping) return;
  }
  if (whole) {
    if (auto start = instance::parseStartMessage(body)) dispatch(*start);
  }
  // Every message is answered, also a malformed or cut one, so the sender ends at once.
  const unsigned char answer = 0x01;
  setTimeout(fd, SO_SNDTIMEO, 1000);
  ::send(fd, &answer, 1, MSG_NOSIGNAL);
}

void SingleInstanceGuard::State::dispatch(const instance::ForwardedStart& start) {
  if (!handler) return;
  if (!post) {
    handler(start.workingFolder, start.arguments);
    return;
  }
  auto call = std::make_shared<PendingCall>();
  {
    std::lock_guard lock(mutex);
    if (stopping) return;
    pending = call;
  }
  // The sender stays blocked until the handler has run on the UI thread.
  post([call, handler = handler, start] {
    {
      std::lock_guard lock(call->mutex);
      if (call->cancelled) return;
    }
    handler(start.workingFolder, start.arguments);
    std::lock_guard lock(call->mutex);
    call->finished = true;
    call->done.notify_all();
  });
  std::unique_lock lock(call->mutex);
  call->done.wait(lock, [&] { return call->finished || call->cancelled; });
}

SingleInstanceGuard::SingleInstanceGuard(std::filesystem::path folder, CommandLineHandler handler,
                                         std::vector<std::string> arguments, Post post)
    : state_(std::make_unique<State>()) {
  state_->folder = instance::canonicalFolder(folder);
  state_->handler = std::move(handler);
  state_->arguments = std::move(arguments);
  state_->post = std::move(post);
}

SingleInstanceGuard::~SingleInstanceGuard() {
  release();
}

void SingleInstanceGuard::setLimits(const Limits& limits) {
  state_->limits = limits;
}

int SingleInstanceGuard::acquire() {
  State& s = *state_;
  if (s.lockFd >= 0) return 0;
  const std::filesystem::path run = instance::runFolder();
  const std::string key = instance::instanceKey(s.folder);
  if (run.empty() || key.empty()) return 2;
  s.socketPath = (run / (key + ".sock")).native();
  const std::string startupPath = (run / (key + ".startup")).native();
  const auto deadline = [&] { return Clock::now() + std::chrono::milliseconds(s.limits.answerMs); };

  if (const int fd = connectToPrimary(s.socketPath, s.limits.answerMs); fd >= 0) {
    return forwardStart(fd, s.arguments, deadline());
  }
  // Starts at the same moment take turns here; the winner listens before it lets the next in.
  const int startup = ::open(startupPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (startup < 0) return 2;
  int locked;
  do {
    locked = ::flock(startup, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    ::close(startup);
    return 2;
  }
  if (const int fd = connectToPrimary(s.socketPath, s.limits.answerMs); fd >= 0) {
    ::close(startup);
    return forwardStart(fd, s.arguments, deadline());
  }
  bool primary = false;
  if (s.lockUserDataFolder()) {
    primary = s.listen();
    if (!primary) {
      ::close(s.lockFd);
      s.lockFd = -1;
    }
  }
  ::close(startup);
  if (primary) return 0;
  if (const int fd = connectToPrimary(s.socketPath, s.limits.answerMs); fd >= 0) {
    return forwardStart(fd, s.arguments, deadline());
  }
  return 2;
}

void SingleInstanceGuard::release() {
  State& s = *state_;
  if (s.listener.joinable()) {
    {
      std::lock_guard lock(s.mutex);
      s.stopping = true;
      if (s.pending) {
        std::lock_guard call(s.pending->mutex);
        s.pending->cancelled = true;
        s.pending->done.notify_all();
      }
    }
    const std::uint64_t one = 1;
    (void)!::write(s.stopFd, &one, sizeof one);
    s.listener.join();
  }
  if (s.listenFd >= 0) {
    ::close(s.listenFd);
    s.listenFd = -1;
    ::unlink(s.socketPath.c_str());
  }
  if (s.stopFd >= 0) {
    ::close(s.stopFd);
    s.stopFd = -1;
  }
  if (s.lockFd >= 0) {
    // Unlinked while still locked, so a start that opens the name now gets a fresh file.
    ::unlink(s.lockPath.c_str());
    ::close(s.lockFd);
    s.lockFd = -1;
  }
  {
    std::lock_guard lock(s.mutex);
    s.stopping = false;
    s.pending.reset();
  }
}

bool readAllowMultipleInstances(const nlohmann::json& preferences) {
  if (!preferences.is_object()) return false;
  const auto version = preferences.find("version");
  if (version == preferences.end() || !version->is_number() || version->get<double>() != 1.0) {
    return false;
  }
  const auto values = preferences.find("values");
  if (values == preferences.end() || !values->is_object()) return false;
  const auto allow = values->find("app.allowMultipleInstances");
  return allow != values->end() && allow->is_boolean() && allow->get<bool>();
}

}  // namespace velbra::win32::platform
