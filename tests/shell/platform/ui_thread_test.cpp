// The UI-thread dispatcher over the toolkit's loop: posts from any thread, one-shot timers, and
// nothing run once the dispatcher is gone.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "lumet/ui/event_loop.hpp"
#include "ui_pump.hpp"
#include "velbra/shell/platform/ui_thread.hpp"

namespace velbra::tests {
namespace {

using testsupport::pumpIdle;
using testsupport::pumpUntil;
using win32::platform::UiThread;

class UiThreadTest : public ::testing::Test {
 protected:
  lumet::ui::EventLoop loop_;
  std::unique_ptr<UiThread> ui_ = std::make_unique<UiThread>(loop_);
};

TEST_F(UiThreadTest, PostsFromOtherThreadsRunOnTheUiThreadInOrderAndOnlyWhenPumped) {
  const auto uiThread = std::this_thread::get_id();
  std::vector<int> ran;
  std::vector<std::thread::id> where;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      ui_->post([&, i] {
        ran.push_back(i);
        where.push_back(std::this_thread::get_id());
      });
    }
  });
  worker.join();
  EXPECT_TRUE(ran.empty()) << "ran before the loop was pumped";
  ASSERT_TRUE(pumpUntil(loop_, [&] { return ran.size() == 3; }));
  pumpIdle(loop_);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  for (const auto& id : where) EXPECT_EQ(id, uiThread);
}

TEST_F(UiThreadTest, APostFromTheUiThreadNeverRunsInsideTheCallOrInsideTheCurrentBatch) {
  std::vector<std::string> ran;
  ui_->post([&] {
    ran.push_back("outer");
    ui_->post([&] { ran.push_back("inner"); });
    ran.push_back("outer done");
  });
  ui_->post([&] { ran.push_back("sibling"); });
  EXPECT_TRUE(ran.empty());
  ASSERT_TRUE(pumpUntil(loop_, [&] { return ran.size() == 4; }));
  EXPECT_EQ(ran, (std::vector<std::string>{"outer", "outer done", "sibling", "inner"}));
}

TEST_F(UiThreadTest, ManyThreadsPostingAtOnceLoseNothingAndKeepEachThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr int kPosts = 500;
  std::vector<std::vector<int>> seen(kThreads);
  int total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) ui_->post([&, t, i] { seen[t].push_back(i), ++total; });
    });
  }
  // The UI thread pumps while the others post.
  ASSERT_TRUE(pumpUntil(loop_, [&] { return total == kThreads * kPosts; }));
  for (auto& thread : threads) thread.join();
  pumpIdle(loop_);
  EXPECT_EQ(total, kThreads * kPosts);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kPosts)) << "thread " << t;
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

TEST_F(UiThreadTest, AThrowingClosureIsReportedAndTheRestOfItsBatchStillRuns) {
  std::vector<std::string> errors;
  loop_.setErrorHandler([&](const std::string& text) { errors.push_back(text); });
  std::vector<int> ran;
  ui_->post([&] { ran.push_back(1); });
  ui_->post([] { throw std::runtime_error("第一个出错"); });
  ui_->post([&] { ran.push_back(3); });
  ui_->post([] { throw std::runtime_error("第二个出错"); });
  ASSERT_TRUE(pumpUntil(loop_, [&] { return errors.size() == 2; }));
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
  EXPECT_EQ(errors, (std::vector<std::string>{"第一个出错", "第二个出错"}));
}

TEST_F(UiThreadTest, TimersFireOnceWithFreshIdsAndCancelledOnesNever) {
  std::vector<std::string> fired;
  const auto first = ui_->startTimer(0, [&] { fired.push_back("first"); });
  const auto cancelled = ui_->startTimer(0, [&] { fired.push_back("cancelled"); });
  const auto later = ui_->startTimer(20, [&] { fired.push_back("later"); });
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(cancelled, 2u);
  EXPECT_EQ(later, 3u);
  ui_->cancelTimer(cancelled);
  ui_->cancelTimer(cancelled);  // a second cancel, and ids never issued, do nothing
  ui_->cancelTimer(77);
  ui_->cancelTimer(0);
  EXPECT_TRUE(fired.empty()) << "a timer ran inside startTimer or cancelTimer";
  ASSERT_TRUE(pumpUntil(loop_, [&] { return fired.size() == 2; }));
  pumpIdle(loop_);
  EXPECT_EQ(fired, (std::vector<std::string>{"first", "later"}));
  ui_->cancelTimer(first);  // already fired: nothing
  pumpIdle(loop_);
  EXPECT_EQ(fired.size(), 2u);
}

TEST_F(UiThreadTest, ATimerClosureMayStartTimersAndCancellingItsOwnIdDoesNothing) {
  std::vector<std::uint32_t> ids;
  int runs = 0;
  std::uint32_t own = 0;
  own = ui_->startTimer(0, [&] {
    ++runs;
    ui_->cancelTimer(own);
    ids.push_back(ui_->startTimer(0, [&] { ++runs; }));
  });
  ASSERT_TRUE(pumpUntil(loop_, [&] { return runs == 2; }));
  pumpIdle(loop_);
  EXPECT_EQ(runs, 2);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0], own + 1);
}

TEST_F(UiThreadTest, DestroyingTheDispatcherDropsQueuedClosuresAndArmedTimersUnrun) {
  int ran = 0;
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = token;
  std::thread worker([&, token] { ui_->post([&ran, token] { ++ran; }); });
  worker.join();
  ui_->startTimer(0, [&ran, token] { ++ran; });
  ui_->post([&ran, token] { ++ran; });
  token.reset();
  ui_.reset();
  // The loop lives on and still holds the wake-ups and the timer of the dispatcher that is gone.
  pumpIdle(loop_, 20);
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(watch.expired()) << "a dropped closure was kept alive";
  // A new dispatcher on the same loop starts afresh.
  ui_ = std::make_unique<UiThread>(loop_);
  ui_->post([&] { ++ran; });
  ASSERT_TRUE(pumpUntil(loop_, [&] { return ran == 1; }));
}

}  // namespace
}  // namespace velbra::tests
