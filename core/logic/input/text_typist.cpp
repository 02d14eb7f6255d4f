#include "logic/input/text_typist.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace velbra::logic::input {
using contracts::hardware::InputEvent;
using contracts::hardware::KeyInput;
using contracts::hardware::Machine;

namespace {

constexpr std::string_view kShift = "ShiftLeft";

struct StrokeStep {
  bool shiftKey;  // the step presses or releases ShiftLeft rather than the stroke's key
  bool down;
  std::int32_t wait;  // frames until the next step
};

constexpr std::array<StrokeStep, 2> kPlainSteps{{{false, true, 6}, {false, false, 6}}};
constexpr std::array<StrokeStep, 4> kShiftedSteps{
    {{true, true, 2}, {false, true, 6}, {false, false, 2}, {true, false, 6}}};

constexpr std::array<std::string_view, 6> kModifiers{"ControlLeft", "ControlRight", "AltLeft",
                                                     "AltRight",    "ShiftLeft",    "ShiftRight"};

void sendKey(Machine& machine, std::string code, bool down) {
  const InputEvent event = KeyInput{std::move(code), down};
  machine.sendInput(&event);
}

}  // namespace

TextTypist::TextTypist(FinishCallback onFinished) : onFinished_(std::move(onFinished)) {}

void TextTypist::start(KeyStrokeList plan) {
  strokes_ = std::move(plan.strokes);
  skipped_ = plan.skipped;
  strokeIndex_ = phase_ = typed_ = 0;
  delay_ = 0;
  heldKey_.clear();
  shiftHeld_ = false;
  active_ = true;
  if (strokes_.empty()) finish(false);
}

void TextTypist::step(Machine& machine, const HeldKeys& heldHostKeys) {
  if (!active_) return;
  if (!machine.isPowered()) {
    finish(true);
    return;
  }
  if (delay_ > 0 && --delay_ > 0) return;
  if (phase_ == 0) {
    for (const auto modifier : kModifiers) {
      if (heldHostKeys.count(modifier) != 0) return;
    }
  }

  const KeyStroke& stroke = strokes_[strokeIndex_];
  const StrokeStep step = stroke.shift ? kShiftedSteps[phase_] : kPlainSteps[phase_];
  if (step.shiftKey) {
    sendKey(machine, std::string(kShift), step.down);
    shiftHeld_ = step.down;
  } else {
    sendKey(machine, stroke.code, step.down);
    heldKey_ = step.down ? stroke.code : std::string();
  }

  delay_ = step.wait;
  const std::uint64_t phases = stroke.shift ? kShiftedSteps.size() : kPlainSteps.size();
  if (++phase_ == phases) {
    phase_ = 0;
    ++typed_;
    if (++strokeIndex_ == strokes_.size()) finish(false);
  }
}

void TextTypist::stop(Machine& machine) {
  if (!active_) return;
  if (!heldKey_.empty()) sendKey(machine, heldKey_, false);
  if (shiftHeld_) sendKey(machine, std::string(kShift), false);
  finish(true);
}

void TextTypist::cancel() {
  if (active_) finish(true);
}

void TextTypist::finish(bool aborted) {
  const TypingReport report{typed_, skipped_, aborted};
  active_ = false;
  strokes_.clear();
  skipped_ = 0;
  heldKey_.clear();
  shiftHeld_ = false;
  if (onFinished_) onFinished_(report);
}

}  // namespace velbra::logic::input
