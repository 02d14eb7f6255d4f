#pragma once
// A raised scheduling priority for the calling thread while the object lives.

namespace velbra::platform {

// Raises the calling thread's priority above its process's (a lower nice value) when the system
// lets it: a thread that must keep a deadline on a busy computer (the simulation thread, whose
// frames the sound queue waits for) is then preferred over ordinary programs. Without the right
// to raise it (an unprivileged user's limit) nothing changes. The destructor, on the same
// thread, puts back the old priority when it had been changed.
class ThreadPriorityBoost {
 public:
  // What the boost asks for: the nice value 10 below the thread's own.
  static constexpr int kRaise = 10;

  ThreadPriorityBoost();
  ~ThreadPriorityBoost();
  ThreadPriorityBoost(const ThreadPriorityBoost&) = delete;
  ThreadPriorityBoost& operator=(const ThreadPriorityBoost&) = delete;

  bool raised() const noexcept { return changed_; }

 private:
  int thread_ = 0;
  int oldNice_ = 0;
  bool changed_ = false;
};

// Moves the calling thread to the round-robin real-time class at `priority` where the system
// grants it (root, or an RLIMIT_RTPRIO that allows it); for a thread whose every turn is short
// and never waits. Whether it did.
bool raiseToRealTime(int priority);

}  // namespace velbra::platform
