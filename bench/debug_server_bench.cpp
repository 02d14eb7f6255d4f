// The debug server under load while the machine runs at 100 %: 8 WebSocket clients, each
// sending 10,000 inspector.readMemory requests of 256 bytes one after another. Reports the
// requests per second, the p99 latency, and the frame rate with and without that load (the
// frame pacing must not suffer from the clients).

#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "debug_client.hpp"
#include "requests/host/core.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr int kClients = 8;
constexpr int kRequestsPerClient = 10000;

// Whether the core carried the request out.
bool call(velbra::requests::host::Core& core, const std::string& method,
          const json& params = json::object()) {
  static int next = 0;
  std::promise<bool> answer;
  core.request("bench-" + std::to_string(++next), method, params.dump(),
               [&](bool ok, const std::string& text) {
                 if (!ok) std::fprintf(stderr, "%s: %s\n", method.c_str(), text.c_str());
                 answer.set_value(ok);
               });
  return answer.get_future().get();
}

std::uint16_t freePort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return ntohs(address.sin_port);
}

// Frames delivered and when the latest one came, so a rate is measured from frame to frame
// instead of being rounded to whole frames over a short window.
class FrameClock {
 public:
  void tick() {
    std::lock_guard guard(lock_);
    ++count_;
    last_ = Clock::now();
  }
  std::pair<std::uint64_t, Clock::time_point> now() {
    std::lock_guard guard(lock_);
    return {count_, last_};
  }
  static double rate(const std::pair<std::uint64_t, Clock::time_point>& from,
                     const std::pair<std::uint64_t, Clock::time_point>& to) {
    const std::chrono::duration<double> spent = to.second - from.second;
    return static_cast<double>(to.first - from.first) / spent.count();
  }

 private:
  std::mutex lock_;
  std::uint64_t count_ = 0;
  Clock::time_point last_ = Clock::now();
};

void BM_DebugServerReadMemoryLoad(benchmark::State& state) {
  const fs::path rom =
      fs::path(VELBRA_SOURCE_DIR) / ".." / "shared" / "testdata" / "nes" / "nestest.nes";
  if (!fs::exists(rom)) {
    state.SkipWithError("nestest.nes is missing");
    return;
  }
  std::random_device random;
  const auto folder = fs::temp_directory_path() / ("velbra-bench-" + std::to_string(random()));
  velbra::requests::host::Core core;
  FrameClock frames;
  core.setFrameCallback([&](const velbra::platform::FrameView&) { frames.tick(); });
  const auto port = freePort();
  core.start(json{
      {"userDataPath", folder.string()},
      {"appVersion", "bench"},
      {"bundledPluginsPath", VELBRA_BUILTIN_PLUGINS_DIR},
      {"debugPort",
       port}}.dump());
  const bool ready = call(core, "cartridges.load", {{"path", rom.string()}}) &&
                     call(core, "runtime.powerOn") && call(core, "runtime.resume");
  std::ifstream endpoint(folder / "run" / "debug-endpoint.json");
  const auto token = json::parse(endpoint, nullptr, false).value("token", "");
  if (!ready || token.empty()) {
    state.SkipWithError("the core did not start its machine or its debug server");
    core.stop();
    fs::remove_all(folder);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // past the first frames
  const auto idleFrom = frames.now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double idleFps = FrameClock::rate(idleFrom, frames.now());

  for (auto _ : state) {
    std::vector<std::vector<double>> latencies(kClients);
    std::atomic<int> failures{0};
    const auto loadFrom = frames.now();
    const auto began = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        velbra::testsupport::DebugClient client(port);
        client.upgrade();
        client.call(0, "debug.hello", {{"client", "bench"}, {"token", token}});
        auto& mine = latencies[c];
        mine.reserve(kRequestsPerClient);
        const json params{{"space", "cpu"}, {"address", 0x8000 + c * 256}, {"length", 256}};
        for (int i = 1; i <= kRequestsPerClient; ++i) {
          const auto sent = Clock::now();
          client.sendText({{"jsonrpc", "2.0"},
                           {"id", i},
                           {"method", "inspector.readMemory"},
                           {"params", params}});
          const auto reply = client.nextMessage(5000);
          if (reply.opcode != 2 || reply.payload.size() < 4 + 256) failures.fetch_add(1);
          mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        }
      });
    }
    for (auto& client : clients) client.join();
    const std::chrono::duration<double> spent = Clock::now() - began;
    const double loadFps = FrameClock::rate(loadFrom, frames.now());
    std::vector<double> all;
    for (const auto& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    state.counters["requests_per_s"] = static_cast<double>(all.size()) / spent.count();
    state.counters["p50_us"] = all[all.size() / 2];
    state.counters["p99_us"] = all[all.size() * 99 / 100];
    state.counters["fps_idle"] = idleFps;
    state.counters["fps_load"] = loadFps;
    state.counters["failures"] = failures.load();
  }
  core.stop();
  fs::remove_all(folder);
}
BENCHMARK(BM_DebugServerReadMemoryLoad)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
