#pragma once
// What the run panel and the screen widget read and drive: the run state with the captions of
// the power and pause buttons, which run commands are available, the sound, the screen's
// display preferences and the input hints. UI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "velbra/shell/contracts/shell_state.hpp"

namespace velbra::win32::contracts {

enum class ScreenAspect : std::int32_t { fourThree = 0, eightSeven = 1 };
enum class ScreenScaling : std::int32_t { fit = 0, integer = 1 };
enum class ScreenFilter : std::int32_t { smooth = 0, pixel = 1 };
enum class TvEffect : std::int32_t {
  off = 0,
  scanlineSoft = 1,
  scanline = 2,
  ntsc = 3,
  pal = 4,
  crt = 5,
  crtFlat = 6
};
enum class FullScreenFit : std::uint8_t { keep = 0, stretch = 1 };

// What the screen presenter is to show; the defaults hold until the preferences arrive.
struct DisplaySettings {
  ScreenAspect aspect = ScreenAspect::eightSeven;
  ScreenScaling scaling = ScreenScaling::fit;
  ScreenFilter filter = ScreenFilter::pixel;
  ScreenColor screenColor = ScreenColor::colour;
  TvEffect tvEffect = TvEffect::off;
  bool showAllLines = true;  // off crops 8 lines at the top and the bottom
  FullScreenFit fullScreen = FullScreenFit::keep;
  bool captureMouse = true;
  bool operator==(const DisplaySettings&) const = default;
};

// Which run commands are available now.
struct RuntimeControls {
  bool canPower = false;
  bool canPause = false;
  bool canSoftReset = false;
  bool canHardReset = false;
  bool canEject = false;
  bool operator==(const RuntimeControls&) const = default;
};

enum class RunState : std::int32_t {
  none = 0,       // no status known: the core is not ready
  noMachine = 1,  // no machine is assembled
  off = 2,        // a machine, not powered
  paused = 3,
  running = 4,
};

struct RuntimeView {
  RunState runState = RunState::none;
  std::string powerTitle = "开机";
  std::string pauseTitle = "继续";
  RuntimeControls controls;
  std::int32_t volume = 100;
  bool muted = false;
  bool mouseCapture = false;          // the screen may capture the mouse for the machine
  bool machineKeyboard = false;       // key presses go to the machine as its keyboard
  std::vector<std::string> padNotes;  // one per gamepad port a device occupies
  bool showFps = false;
  std::int32_t resetSerial = 0;  // changes at every reset, power-on and cartridge load
  DisplaySettings display;
};

class RuntimeModel {
 public:
  virtual ~RuntimeModel() = default;

  virtual RuntimeView view() = 0;
  virtual void powerToggle() = 0;
  virtual void pauseToggle() = 0;
  virtual void softReset() = 0;
  virtual void hardReset() = 0;
  virtual void setVolume(std::int32_t percent) = 0;
  virtual void toggleMute() = 0;
  // The screen takes the keyboard focus back after an action through this.
  virtual void setFocusHandler(std::function<void()> handler) = 0;
  virtual void releaseMouse() = 0;
  // Ends the screen's mouse capture.
  virtual void setReleaseMouseHandler(std::function<void()> handler) = 0;
  // Called after every change; returns the unsubscribe function.
  virtual std::function<void()> subscribe(std::function<void()> listener) = 0;
};

}  // namespace velbra::win32::contracts
