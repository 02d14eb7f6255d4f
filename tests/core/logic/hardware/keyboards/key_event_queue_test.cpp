// The queue that holds host keys back for the machine's keyboard scan: one change a scanned
// frame, repeats dropped, everything at once for a keyboard nobody scans, a bounded length.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logic/hardware/keyboards/key_queue/key_event_queue.hpp"

namespace velbra::logic::hardware {
namespace {

struct Recorder {
  std::vector<std::string> got;
  void operator()(std::string_view code, bool down) {
    got.push_back(std::string(down ? "+" : "-") + std::string(code));
  }
};

TEST(KeyEventQueue, HandsOneChangePerScannedFrameInOrder) {
  KeyEventQueue queue;
  Recorder r;
  for (const char* code : {"KeyA", "KeyB"}) {
    queue.push(code, true, 0, r);
    queue.push(code, true, 0, r);  // the host's repeat changes nothing
    queue.push(code, false, 0, r);
  }
  queue.push("KeyB", false, 0, r);  // already going up
  // The first change needs no scan before it; the others wait for one each.
  EXPECT_EQ(r.got, std::vector<std::string>{"+KeyA"});
  EXPECT_EQ(queue.size(), 3u);
  std::uint64_t scans = 0;
  queue.atFrame(scans, r);  // not scanned since: nothing
  EXPECT_EQ(r.got, std::vector<std::string>{"+KeyA"});
  for (int frame = 0; frame < 5; ++frame) queue.atFrame(++scans, r);
  EXPECT_EQ(r.got, (std::vector<std::string>{"+KeyA", "-KeyA", "+KeyB", "-KeyB"}));
  EXPECT_TRUE(queue.empty());
  // A held key pressed again is a repeat even after it was handed over.
  queue.push("ShiftLeft", true, ++scans, r);  // scanned since the last change: at once
  EXPECT_EQ(r.got.back(), "+ShiftLeft");
  queue.push("ShiftLeft", true, ++scans, r);
  EXPECT_TRUE(queue.empty());
}

TEST(KeyEventQueue, AKeyboardNobodyScansGetsEverythingAfterAWhile) {
  KeyEventQueue queue;
  Recorder r;
  queue.push("KeyA", true, 0, r);
  queue.push("KeyA", false, 0, r);
  queue.push("KeyC", true, 0, r);
  for (int frame = 1; frame < KeyEventQueue::kIdleFrames; ++frame) queue.atFrame(0, r);
  EXPECT_EQ(r.got.size(), 1u);
  queue.atFrame(0, r);
  EXPECT_EQ(r.got, (std::vector<std::string>{"+KeyA", "-KeyA", "+KeyC"}));
  queue.clear();  // forgets that KeyC is down
  queue.push("KeyC", true, 0, r);
  EXPECT_EQ(r.got.back(), "+KeyC") << "nothing handed since the clear: at once";
}

TEST(KeyEventQueue, AFullQueueHandsItsOldestChangeOver) {
  KeyEventQueue queue;
  Recorder r;
  for (std::size_t i = 0; i < KeyEventQueue::kCapacity / 2 + 1; ++i) {
    queue.push("KeyA", true, 0, r);
    queue.push("KeyA", false, 0, r);
  }
  // The first press went at once; of the rest, the one beyond the capacity pushed the oldest out.
  EXPECT_EQ(queue.size(), KeyEventQueue::kCapacity);
  EXPECT_EQ(r.got, (std::vector<std::string>{"+KeyA", "-KeyA"}));
  queue.flush(r);
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(r.got.size(), KeyEventQueue::kCapacity + 2);
  EXPECT_EQ(r.got.back(), "-KeyA");
}

}  // namespace
}  // namespace velbra::logic::hardware
