#include "bootstrap/host/core_events.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bootstrap/host/core_frames.hpp"

namespace {

using nlohmann::json;
using velbra::bootstrap::CoreEvents;
using velbra::bootstrap::CoreFrames;
using velbra::platform::FrameView;

TEST(CoreEvents, PrimaryGetsTextSubscribersGetJsonInOrder) {
  CoreEvents events;
  std::vector<std::string> seen;
  events.setPrimaryListener([&](const std::string& name, const std::string& payload) {
    seen.push_back("primary " + name + " " + payload);
  });
  events.subscribe([&](const std::string& name, const json& payload) {
    seen.push_back("first " + name + " " + std::to_string(payload["b"].get<int>()));
  });
  events.subscribe([&](const std::string& name, const json&) { seen.push_back("second " + name); });
  events.publish("runtime.stateChanged", json{{"b", 2}, {"a", "\xFF"}});
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "primary runtime.stateChanged {\"a\":\"\xEF\xBF\xBD\",\"b\":2}",
                      "first runtime.stateChanged 2", "second runtime.stateChanged"}));
}

TEST(CoreEvents, ThrowingSubscriberDoesNotStopTheNextOne) {
  CoreEvents events;
  int secondCalls = 0;
  events.subscribe(
      [](const std::string&, const json&) { throw std::runtime_error("first fails"); });
  events.subscribe([&](const std::string&, const json&) { ++secondCalls; });
  EXPECT_NO_THROW(events.publish("media.changed", json::object()));
  EXPECT_EQ(secondCalls, 1);
}

TEST(CoreEvents, ThrowingPrimaryReachesThePublisherAndSkipsSubscribers) {
  CoreEvents events;
  int subscriberCalls = 0;
  events.setPrimaryListener(
      [](const std::string&, const std::string&) { throw std::runtime_error("owner gone"); });
  events.subscribe([&](const std::string&, const json&) { ++subscriberCalls; });
  EXPECT_THROW(events.publish("media.changed", json::object()), std::runtime_error);
  EXPECT_EQ(subscriberCalls, 0);
}

TEST(CoreEvents, EmptyPrimaryRemovesItAndClearDropsEverything) {
  CoreEvents events;
  int primaryCalls = 0;
  int subscriberCalls = 0;
  events.setPrimaryListener([&](const std::string&, const std::string&) { ++primaryCalls; });
  events.subscribe([&](const std::string&, const json&) { ++subscriberCalls; });
  events.setPrimaryListener(nullptr);
  events.publish("a.b", json::object());
  EXPECT_EQ(primaryCalls, 0);
  EXPECT_EQ(subscriberCalls, 1);
  events.setPrimaryListener([&](const std::string&, const std::string&) { ++primaryCalls; });
  events.clearListeners();
  events.publish("a.b", json::object());
  EXPECT_EQ(primaryCalls, 0);
  EXPECT_EQ(subscriberCalls, 1);
}

TEST(CoreEvents, ListenerMaySubscribeAndPublishWithoutDeadlock) {
  CoreEvents events;
  std::vector<std::string> seen;
  events.subscribe([&](const std::string& name, const json&) {
    seen.push_back(name);
    if (name == "a.first") {
      // Joins later events only; this event's list was copied before delivery began.
      events.subscribe(
          [&](const std::string& inner, const json&) { seen.push_back("late " + inner); });
      events.publish("a.second", json::object());
    }
  });
  events.publish("a.first", json::object());
  EXPECT_EQ(seen, (std::vector<std::string>{"a.first", "a.second", "late a.second"}));
}

TEST(CoreFrames, DeliversToTheCurrentCallback) {
  CoreFrames frames;
  const std::uint32_t pixels[4] = {0xFF000000u, 1, 2, 3};
  const FrameView view{2, 2, 9, pixels, 4, false};
  frames.deliver(view);  // no callback: dropped
  const FrameView* seen = nullptr;
  frames.setCallback([&](const FrameView& frame) { seen = &frame; });
  frames.deliver(view);
  EXPECT_EQ(seen, &view) << "the view is passed by reference, not copied";
  seen = nullptr;
  frames.setCallback(nullptr);
  frames.deliver(view);
  EXPECT_EQ(seen, nullptr);
}

TEST(CoreFrames, ReplacedDuringDeliveryFinishesWithTheOldCallback) {
  CoreFrames frames;
  std::promise<void> entered;
  std::promise<void> release;
  auto releaseFuture = release.get_future().share();
  std::atomic<int> oldCalls{0};
  std::atomic<int> newCalls{0};
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> oldCaptureAlive = alive;
  frames.setCallback([&, keep = std::move(alive)](const FrameView&) {
    ++oldCalls;
    entered.set_value();
    releaseFuture.wait();
    EXPECT_EQ(*keep, 0) << "the old callback must stay alive for its delivery";
  });
  const FrameView view{};
  std::thread simulation([&] { frames.deliver(view); });
  entered.get_future().wait();
  frames.setCallback([&](const FrameView&) { ++newCalls; });
  EXPECT_FALSE(oldCaptureAlive.expired()) << "released while still delivering";
  release.set_value();
  simulation.join();
  EXPECT_TRUE(oldCaptureAlive.expired()) << "the old callback is released after its delivery";
  frames.deliver(view);
  EXPECT_EQ(oldCalls.load(), 1);
  EXPECT_EQ(newCalls.load(), 1);
}

}  // namespace
