#pragma once
// Host key changes held back for the machine's own keyboard scan. Typed faster than the machine
// scans, a key pressed and released between two scans was never seen, and several keys changed
// in one scan came out in the keyboard's scan order instead of the order typed. The queue hands
// the keyboard one change at a time, at once when the keyboard was scanned since the change
// before, else at the first frame after such a scan, so each scan sees one change, in order. A
// keyboard nobody scans for kIdleFrames frames gets every queued change at once, so no key waits in
// the queue for ever. Shared by every machine with a matrix or scanning keyboard; the simulation
// thread only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace velbra::logic::hardware {

class KeyEventQueue {
 public:
  static constexpr std::size_t kCapacity = 512;
  static constexpr int kIdleFrames = 30;

  // A change that leaves the key as it will be anyway (a repeat, a second release) is dropped.
  // With nothing queued and the keyboard scanned since the last change (`scans` is its count
  // of scans so far), the change goes to `apply` at once. With the queue full, the oldest
  // change goes to `apply` first.
  template <class Apply>
  void push(std::string_view code, bool down, std::uint64_t scans, Apply&& apply) {
    if (willBeDown(code) == down) return;
    if (changes_.size() >= kCapacity) handOne(apply);
    changes_.push_back({std::string(code), down});
    if (changes_.size() == 1 && (!handedAny_ || scans != scansAtHandOver_)) handOver(scans, apply);
  }

  // Once a frame, with the keyboard's count of scans so far.
  template <class Apply>
  void atFrame(std::uint64_t scans, Apply&& apply) {
    if (changes_.empty()) {
      idleFrames_ = 0;
      return;
    }
    if (!handedAny_ || scans != scansAtHandOver_) {
      handOver(scans, apply);
      return;
    }
    if (++idleFrames_ >= kIdleFrames) flush(apply);
  }

  // Every queued change at once (a reset that keeps held keys, a keyboard nobody reads).
  template <class Apply>
  void flush(Apply&& apply) {
    idleFrames_ = 0;
    while (!changes_.empty()) handOne(apply);
  }

  // Forgets the queue and what it handed over (power, a hard reset, releasing every key).
  void clear() {
    changes_.clear();
    held_.clear();
    handedAny_ = false;
    idleFrames_ = 0;
  }

  bool empty() const { return changes_.empty(); }
  std::size_t size() const { return changes_.size(); }

 private:
  struct Change {
    std::string code;
    bool down;
  };

  template <class Apply>
  void handOver(std::uint64_t scans, Apply& apply) {
    idleFrames_ = 0;
    scansAtHandOver_ = scans;
    handedAny_ = true;
    handOne(apply);
  }
  template <class Apply>
  void handOne(Apply& apply) {
    Change change = std::move(changes_.front());
    changes_.pop_front();
    setHeld(change.code, change.down);
    apply(std::string_view(change.code), change.down);
  }
  bool willBeDown(std::string_view code) const;
  void setHeld(const std::string& code, bool down);

  std::deque<Change> changes_;
  std::vector<std::string> held_;  // keys down as the keyboard was told
  std::uint64_t scansAtHandOver_ = 0;
  bool handedAny_ = false;
  int idleFrames_ = 0;
};

}  // namespace velbra::logic::hardware
