#pragma once
// A runtime model, a screen presenter and a screen input that record what the views do to them.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "velbra/shell/contracts/runtime_model.hpp"
#include "velbra/shell/contracts/screen_host.hpp"
#include "velbra/shell/contracts/screen_input.hpp"

namespace velbra::viewtest {

class FakeRuntimeModel final : public win32::contracts::RuntimeModel {
 public:
  win32::contracts::RuntimeView current;
  std::vector<std::string> calls;
  std::function<void()> focusHandler, releaseHandler;
  std::map<int, std::function<void()>> listeners;

  void changed() {
    auto copy = listeners;
    for (auto& [id, fn] : copy) fn();
  }
  win32::contracts::RuntimeView view() override { return current; }
  void powerToggle() override { calls.push_back("power"); }
  void pauseToggle() override { calls.push_back("pause"); }
  void softReset() override { calls.push_back("softReset"); }
  void hardReset() override { calls.push_back("hardReset"); }
  void setVolume(std::int32_t v) override { calls.push_back("setVolume " + std::to_string(v)); }
  void toggleMute() override { calls.push_back("toggleMute"); }
  void setFocusHandler(std::function<void()> h) override { focusHandler = std::move(h); }
  void releaseMouse() override {
    if (releaseHandler) releaseHandler();
  }
  void setReleaseMouseHandler(std::function<void()> h) override { releaseHandler = std::move(h); }
  std::function<void()> subscribe(std::function<void()> listener) override {
    const int id = next_++;
    listeners[id] = std::move(listener);
    return [this, id] { listeners.erase(id); };
  }

 private:
  int next_ = 1;
};

class FakeScreenHost final : public win32::contracts::ScreenHost {
 public:
  std::vector<win32::contracts::ScreenBounds> bounds;
  double aspect = 4.0 / 3.0;
  bool pictureVisible = false;
  std::uint64_t published = 0;
  int overlays = 0, overlayClears = 0;
  int overlayWidth = 0, overlayHeight = 0;
  std::vector<win32::contracts::ScreenBounds> glass;
  std::vector<int> keyboardModes;
  bool captureWorks = true;
  bool mouseCaptured = false;
  std::function<void()> captureEnd;
  std::vector<int> display;  // the last setDisplay's five values
  int effect = -1;

  void setBounds(const win32::contracts::ScreenBounds& b) override { bounds.push_back(b); }
  void setDisplay(int aspectMode, int fit, int filter, int green, int allLines) override {
    display = {aspectMode, fit, filter, green, allLines};
  }
  void setEffect(int e) override { effect = e; }
  double pictureAspect() const override { return aspect; }
  void setPictureVisible(bool v) override { pictureVisible = v; }
  win32::contracts::FrameStatistics frameStatistics() const override { return {published, 0, 0}; }
  void setOverlay(const std::uint8_t* pixels, int w, int h,
                  const std::vector<win32::contracts::ScreenBounds>& g, int) override {
    if (pixels == nullptr) {
      ++overlayClears;
      overlayWidth = overlayHeight = 0;
      glass.clear();
      return;
    }
    ++overlays;
    overlayWidth = w;
    overlayHeight = h;
    glass = g;
  }
  // The picture is 256 x 240 pixels drawn over the whole screen rectangle.
  win32::contracts::PicturePoint mapToPicture(double x, double y) const override {
    if (bounds.empty() || bounds.back().width <= 0) return {};
    const auto& b = bounds.back();
    if (x < 0 || y < 0 || x >= b.width || y >= b.height) return {};
    return {x * 256 / b.width, y * 240 / b.height, true};
  }
  void setKeyboardCapture(int mode) override { keyboardModes.push_back(mode); }
  bool setMouseCapture(bool on) override {
    mouseCaptured = on && captureWorks;
    return mouseCaptured;
  }
  void setCommandHandler(std::function<bool(const std::string&)>) override {}
  void setCaptureEndHandler(std::function<void()> h) override { captureEnd = std::move(h); }
};

class FakeScreenInput final : public win32::contracts::ScreenInput {
 public:
  struct Pointer {
    int kind;
    std::uint32_t buttons;
    double wheel;
  };
  std::vector<Pointer> pointers;
  std::vector<std::string> events;

  void key(std::string_view, bool) override {}
  void releaseKeys() override {}
  void pointer(int kind, double, double, std::uint32_t buttons, double wheel) override {
    pointers.push_back({kind, buttons, wheel});
  }
  void pointerMotion(int kind, double dx, double dy, std::uint32_t buttons, double) override {
    events.push_back("motion " + std::to_string(kind) + " " + std::to_string(dx) + " " +
                     std::to_string(dy) + " " + std::to_string(buttons));
  }
  void pointerLeave(std::uint32_t buttons) override {
    events.push_back("leave " + std::to_string(buttons));
  }
  void gamepads(const std::vector<win32::contracts::GamepadState>&) override {}
  void disconnectGamepads() override {}
};

}  // namespace velbra::viewtest
