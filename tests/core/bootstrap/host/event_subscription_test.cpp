#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bootstrap/host/core_events.hpp"
#include "platform/events.hpp"

namespace {

using nlohmann::json;
using velbra::bootstrap::CoreEvents;
using velbra::platform::EventSource;
using velbra::platform::EventSubscription;
using velbra::platform::SubscriptionId;

TEST(EventSubscription, UnsubscribeStopsOnlyThatListener) {
  CoreEvents events;
  std::vector<std::string> seen;
  const SubscriptionId a =
      events.subscribe([&](const std::string& n, const json&) { seen.push_back("a " + n); });
  const SubscriptionId b =
      events.subscribe([&](const std::string& n, const json&) { seen.push_back("b " + n); });
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(events.subscribe(nullptr), 0u) << "an empty handler is not added";
  events.publish("x.one", json::object());
  events.unsubscribe(a);
  events.unsubscribe(a);        // twice: ignored
  events.unsubscribe(0);        // no subscription
  events.unsubscribe(b + 100);  // never handed out
  events.publish("x.two", json::object());
  EXPECT_EQ(seen, (std::vector<std::string>{"a x.one", "b x.one", "b x.two"}));
  EXPECT_EQ(events.subscriberCount(), 1u);
  const SubscriptionId c = events.subscribe([](const std::string&, const json&) {});
  EXPECT_NE(c, a) << "ids are not reused";
  EXPECT_NE(c, b);
}

TEST(EventSubscription, ResubscribingManyTimesLeavesOneListenerAndReleasesTheOthers) {
  auto events = std::make_shared<CoreEvents>();
  const std::shared_ptr<EventSource> source = events;
  int calls = 0;
  std::weak_ptr<int> firstCapture;
  EventSubscription subscription;
  for (int i = 0; i < 10'000; ++i) {
    auto capture = std::make_shared<int>(i);
    if (i == 0) firstCapture = capture;
    subscription = EventSubscription(source, [&calls, capture](const std::string&, const json&) {
      calls += *capture >= 0 ? 1 : 0;
    });
  }
  EXPECT_EQ(events->subscriberCount(), 1u);
  EXPECT_TRUE(firstCapture.expired()) << "a replaced listener's captures are released";
  events->publish("x.y", json::object());
  EXPECT_EQ(calls, 1);
  subscription.reset();
  EXPECT_FALSE(subscription);
  EXPECT_EQ(events->subscriberCount(), 0u);
}

TEST(EventSubscription, HandleMovesAndMayOutliveItsSource) {
  auto events = std::make_shared<CoreEvents>();
  int calls = 0;
  EventSubscription first(events, [&](const std::string&, const json&) { ++calls; });
  ASSERT_TRUE(first);
  EventSubscription second(std::move(first));
  EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): a moved-from handle is empty
  first.reset();        // no effect on the moved subscription
  events->publish("x.y", json::object());
  EXPECT_EQ(calls, 1);
  second = std::move(second);  // self-move keeps the subscription
  events->publish("x.y", json::object());
  EXPECT_EQ(calls, 2);
  events.reset();
  second.reset();  // the source is gone: nothing to remove, no crash
  EXPECT_EQ(EventSubscription(nullptr, [](const std::string&, const json&) {}).id(), 0u);
}

TEST(EventSubscription, ListenerRemovesItselfAndALaterOneWhileBeingCalled) {
  CoreEvents events;
  std::vector<std::string> seen;
  auto alive = std::make_shared<int>(7);
  std::weak_ptr<int> selfCapture = alive;
  SubscriptionId self = 0;
  SubscriptionId later = 0;
  events.subscribe([&](const std::string& n, const json&) { seen.push_back("before " + n); });
  self = events.subscribe([&, keep = std::move(alive)](const std::string& n, const json&) {
    events.unsubscribe(self);
    events.unsubscribe(later);
    // Still callable and its captures intact after removing itself.
    seen.push_back("self " + n + " " + std::to_string(*keep));
  });
  later =
      events.subscribe([&](const std::string& n, const json&) { seen.push_back("later " + n); });
  events.subscribe([&](const std::string& n, const json&) { seen.push_back("after " + n); });
  events.publish("x.one", json::object());
  EXPECT_TRUE(selfCapture.expired()) << "released once its delivery ended";
  events.publish("x.two", json::object());
  EXPECT_EQ(seen, (std::vector<std::string>{"before x.one", "self x.one 7", "after x.one",
                                            "before x.two", "after x.two"}))
      << "a listener removed during delivery is skipped for the rest of it";
  EXPECT_EQ(events.subscriberCount(), 2u);
}

// Bounded in count; runs under ThreadSanitizer in the tsan tree.
TEST(EventSubscription, ConcurrentPublishSubscribeUnsubscribe) {
  constexpr int kPublishers = 2;
  constexpr int kEvents = 3'000;
  constexpr int kChurners = 2;
  constexpr int kRounds = 3'000;
  auto events = std::make_shared<CoreEvents>();
  const std::shared_ptr<EventSource> source = events;
  std::atomic<int> permanentCalls{0};
  std::atomic<int> churnCalls{0};
  std::atomic<int> selfRemovals{0};
  std::atomic<int> oneShots{0};
  EventSubscription permanent(source, [&](const std::string&, const json& payload) {
    if (payload.at("n").get<int>() >= 0) permanentCalls.fetch_add(1, std::memory_order_relaxed);
  });

  std::vector<std::thread> threads;
  for (int p = 0; p < kPublishers; ++p) {
    threads.emplace_back([&] {
      for (int n = 0; n < kEvents; ++n) events->publish("x.tick", json{{"n", n}});
    });
  }
  for (int c = 0; c < kChurners; ++c) {
    threads.emplace_back([&, c] {
      EventSubscription held;
      for (int round = 0; round < kRounds; ++round) {
        auto capture = std::make_shared<int>(round);
        held = EventSubscription(source, [&churnCalls, capture](const std::string&, const json&) {
          churnCalls.fetch_add(*capture >= 0 ? 1 : 0, std::memory_order_relaxed);
        });
        if (round % 16 == c) {
          // One-shot listener: removes itself on its first event.
          oneShots.fetch_add(1, std::memory_order_relaxed);
          auto id = std::make_shared<std::atomic<SubscriptionId>>(0);
          id->store(events->subscribe([&, id](const std::string&, const json&) {
            const SubscriptionId mine = id->exchange(0);
            if (mine != 0) {
              events->unsubscribe(mine);
              selfRemovals.fetch_add(1, std::memory_order_relaxed);
            }
          }));
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(permanentCalls.load(), kPublishers * kEvents) << "churn must not cost a delivery";
  // One more event fires every one-shot listener that has not seen one yet.
  events->publish("x.tick", json{{"n", 0}});
  EXPECT_EQ(selfRemovals.load(), oneShots.load());
  // The churners' handles went with their threads: only the permanent listener is left.
  EXPECT_EQ(events->subscriberCount(), 1u);
  permanent.reset();
  events->clearListeners();
  EXPECT_EQ(events->subscriberCount(), 0u);
}

}  // namespace
