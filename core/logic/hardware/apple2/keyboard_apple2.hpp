#pragma once
// The Apple keyboard: host key codes ("KeyA", "Digit1", ...) become the 7-bit key latch with
// its strobe; the modifier keys are kept for the boards' push buttons; on the IIe a held key
// repeats on the machine's own clock. One class serves the CEC (mode 0), the Apple II and II+
// (mode 1) and the IIe (mode 2).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/hardware/scheduler.hpp"

namespace velbra::logic::hardware {

class KeyboardApple2 final : public contracts::hardware::EventListener {
 public:
  enum Mode : std::uint8_t { kCec = 0, kApple2 = 1, kApple2e = 2 };

  explicit KeyboardApple2(Mode mode) : mode_(mode) {}
  ~KeyboardApple2() override;
  KeyboardApple2(const KeyboardApple2&) = delete;
  KeyboardApple2& operator=(const KeyboardApple2&) = delete;

  // True when the key belongs to the keyboard.
  bool handleKey(std::string_view code, bool down);
  // The key's code (0-127) under the current modifiers, or -1.
  std::int32_t translate(std::string_view code) const;
  // Enables key repeat: one tick is `clocksPerTick` master clocks (the IIe gives one frame).
  void setClock(contracts::hardware::Scheduler& scheduler, std::int64_t clocksPerTick);
  // Power-on; the machine has already cleared its scheduler.
  void reset();

  void onEvent(contracts::hardware::MasterTime time, std::int32_t tag) override;

  Mode mode() const { return mode_; }
  std::uint8_t latch() const { return latch_; }
  bool strobe() const { return strobe_; }
  void clearStrobe() { strobe_ = false; }
  bool anyKeyHeld() const { return !held_.empty(); }
  bool capsLock() const { return capsLock_; }
  bool shiftHeld() const { return shiftLeft_ || shiftRight_; }
  bool controlHeld() const { return controlLeft_ || controlRight_; }
  bool altLeft() const { return altLeft_; }
  bool altRight() const { return altRight_; }
  bool isF7Held() const;

 private:
  void scheduleRepeat(contracts::hardware::MasterTime time, std::int32_t tag);
  void cancelRepeat();

  Mode mode_;
  std::uint8_t latch_ = 0;
  bool strobe_ = false;
  bool capsLock_ = true;
  bool shiftLeft_ = false;
  bool shiftRight_ = false;
  bool controlLeft_ = false;
  bool controlRight_ = false;
  bool altLeft_ = false;
  bool altRight_ = false;
  std::vector<std::string> held_;  // in press order
  contracts::hardware::Scheduler* scheduler_ = nullptr;
  std::int64_t tick_ = 0;
  contracts::hardware::EventId repeatId_ = 0;
};

}  // namespace velbra::logic::hardware
