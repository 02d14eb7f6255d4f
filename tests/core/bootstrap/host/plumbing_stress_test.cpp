// Many threads through the router, the event bus, the frame output, the error log and the
// pool at once. Under ThreadSanitizer (the tsan tree of test.sh) a data race fails the run.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bootstrap/host/core_events.hpp"
#include "bootstrap/host/core_frames.hpp"
#include "bootstrap/host/request_reply.hpp"
#include "platform/clock.hpp"
#include "platform/file_error_log.hpp"
#include "platform/request_router.hpp"
#include "platform/worker_pool.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using velbra::platform::CancellationToken;

std::size_t countLines(const fs::path& logs) {
  std::size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(logs)) {
    if (entry.path().filename() != "errors.jsonl") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::string line;
    while (std::getline(file, line)) ++count;
  }
  return count;
}

TEST(PlumbingStress, RequestsEventsFramesAndLogAcrossThreads) {
  constexpr int kRequests = 2000;
  constexpr int kFailEvery = 10;  // every tenth request throws a plain exception and is logged
  const fs::path logs =
      fs::path(::testing::TempDir()) / ("velbra-stress-" + std::to_string(::getpid())) / "logs";
  fs::remove_all(logs.parent_path());

  auto events = std::make_shared<velbra::bootstrap::CoreEvents>();
  auto frames = std::make_shared<velbra::bootstrap::CoreFrames>();
  std::atomic<int> primarySeen{0};
  std::atomic<int> subscriberSeen{0};
  std::atomic<int> framesSeen{0};
  std::atomic<int> okReplies{0};
  std::atomic<int> internalReplies{0};

  velbra::platform::RequestRouter router;
  router.add("runtime", "runtime.work", [&](const json& params, const CancellationToken& token) {
    const int n = params.at("n");
    if (n % kFailEvery == 0) throw std::runtime_error("failure " + std::to_string(n));
    events->publish("runtime.progress", json{{"n", n}, {"cancelled", token.cancelled()}});
    return json{{"n", n}};
  });

  {
    auto log = std::make_shared<velbra::platform::FileErrorLog>(
        logs, std::make_shared<velbra::platform::SystemClock>());
    events->setPrimaryListener([&](const std::string&, const std::string& text) {
      if (!text.empty()) primarySeen.fetch_add(1, std::memory_order_relaxed);
    });
    events->subscribe([&](const std::string&, const json& payload) {
      if (payload.contains("n")) subscriberSeen.fetch_add(1, std::memory_order_relaxed);
    });

    std::atomic<bool> done{false};
    // Keeps rewiring listeners and callbacks while the requests run.
    std::thread rewirer([&] {
      int round = 0;
      velbra::platform::SubscriptionId rewired = 0;
      while (!done.load()) {
        // Replaces its own listener, so the list stays short however long the run.
        events->unsubscribe(rewired);
        rewired = events->subscribe([](const std::string&, const json&) {});
        events->setPrimaryListener([&](const std::string&, const std::string& text) {
          if (!text.empty()) primarySeen.fetch_add(1, std::memory_order_relaxed);
        });
        frames->setCallback([&, round](const velbra::platform::FrameView& frame) {
          if (frame.width == 2 && round >= 0) framesSeen.fetch_add(1, std::memory_order_relaxed);
        });
        ++round;
        std::this_thread::yield();
      }
    });
    std::thread simulation([&] {
      const std::uint32_t pixels[4] = {};
      for (std::uint64_t f = 0; !done.load(); ++f) {
        frames->deliver(velbra::platform::FrameView{2, 2, f, pixels, 4, false});
        std::this_thread::yield();
      }
    });

    {
      velbra::platform::WorkerPool pool(6);
      std::vector<std::thread> owners;
      for (int owner = 0; owner < 4; ++owner) {
        owners.emplace_back([&, owner] {
          for (int n = owner; n < kRequests; n += 4) {
            const std::string params = json{{"n", n}}.dump();
            const std::string id = std::to_string(n);
            CancellationToken token;
            ASSERT_TRUE(pool.post([&, params, id, token] {
              const auto reply =
                  velbra::bootstrap::runRequest(router, *log, id, "runtime.work", params, token);
              (reply.ok ? okReplies : internalReplies).fetch_add(1);
              auto methods = router.methods();
              ASSERT_EQ(methods.size(), 1u);
            }));
          }
        });
      }
      for (auto& owner : owners) owner.join();
      pool.stop();
    }
    done = true;
    rewirer.join();
    simulation.join();
    events->clearListeners();
  }  // the log's destructor writes everything it was given

  const int failures = kRequests / kFailEvery;
  EXPECT_EQ(okReplies.load(), kRequests - failures);
  EXPECT_EQ(internalReplies.load(), failures);
  EXPECT_EQ(subscriberSeen.load(), kRequests - failures);
  EXPECT_EQ(primarySeen.load(), kRequests - failures);
  EXPECT_GT(framesSeen.load(), 0);
  EXPECT_EQ(countLines(logs), static_cast<std::size_t>(failures));
  fs::remove_all(logs.parent_path());
}

}  // namespace
