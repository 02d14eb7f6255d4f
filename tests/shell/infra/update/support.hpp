#pragma once
// The updater tests' fixtures: a scratch folder, keys and certificates made with openssl, a small
// HTTPS (or plain HTTP) server on 127.0.0.1, and a UI dispatcher with a hand-driven clock.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "velbra/shell/infra/update/ui_dispatcher.hpp"

namespace velbra::shell_update_test {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::string& bytes);
std::string base64(const std::vector<std::uint8_t>& bytes);
std::string sha256Hex(const std::string& bytes);

// Made once per test program: a CA, a server certificate for 127.0.0.1 signed by it, and two
// 3072-bit signing keys (the build's key and a stranger's).
struct KeyMaterial {
  std::filesystem::path folder;
  std::filesystem::path caCert, serverCert, serverKey;
  std::filesystem::path signingKey, otherKey;
  std::vector<std::uint8_t> modulus;  // of signingKey
  std::vector<std::uint8_t> exponent;
  std::vector<std::uint8_t> sign(const std::string& text, const std::filesystem::path& key) const;
};
const KeyMaterial& keys();

struct Route {
  int status = 200;
  std::string body;
  bool announceLength = true;
  std::string location;
  // Sends the headers and this many body bytes, then nothing until the client goes away.
  long stallAfter = -1;
  // After the whole answer, waits for the client to hang up and notes the path in hungUp():
  // a client that closes its connection once a call ends has then finished with the answer.
  bool awaitHangUp = false;
};

class TestServer {
 public:
  explicit TestServer(bool tls = true);
  ~TestServer();
  void route(const std::string& path, Route route);
  std::string base() const;  // "https://127.0.0.1:PORT" or "http://127.0.0.1:PORT"
  std::vector<std::string> requests() const;
  std::vector<std::string> hungUp() const;

 private:
  void serve();
  void answer(int fd);
  bool tls_;
  void* context_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> requests_;
  std::vector<std::string> hungUp_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// Posted closures and timers run only when the test says so.
class ManualUi final : public win32::infra::UiDispatcher {
 public:
  void post(std::function<void()> task) override;
  std::uint32_t startTimer(std::uint64_t delayMs, std::function<void()> fire) override;
  void cancelTimer(std::uint32_t id) override;
  // Runs the posted closures (and what they post) until none is left.
  void drain();
  // Runs posted closures until `done` holds or the deadline passes.
  bool runUntil(const std::function<bool()>& done, int seconds = 60);
  // Moves the clock on, firing the timers that fall due.
  void advance(std::uint64_t ms);
  std::size_t armedTimers() const;

 private:
  struct Timer {
    std::uint64_t due;
    std::function<void()> fire;
  };
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
  std::map<std::uint32_t, Timer> timers_;
  std::uint32_t nextTimer_ = 1;
  std::uint64_t now_ = 0;
};

}  // namespace velbra::shell_update_test
