#pragma once
// The bottom panel's run tab: power, pause, soft and hard reset, then mute, the volume slider and
// the volume in percent, on one line that never wraps (a narrow panel cuts it at the right).

#include <functional>

#include "lumet/ui/widget.hpp"
#include "velbra/shell/contracts/runtime_model.hpp"

namespace lumet::ui {
class Button;
class Label;
class Row;
class Slider;
}  // namespace lumet::ui

namespace velbra::win32::ui {

class RuntimePanelContent : public lumet::ui::Widget {
 public:
  explicit RuntimePanelContent(contracts::RuntimeModel& model);
  ~RuntimePanelContent() override;

  lumet::ui::Size measure(const lumet::ui::Size& available) override;
  void layout(const lumet::ui::Rect& rect) override;
  void refresh();

  lumet::ui::Row* row() const { return row_; }
  lumet::ui::Button* powerButton() const { return power_; }
  lumet::ui::Button* pauseButton() const { return pause_; }
  lumet::ui::Button* softResetButton() const { return softReset_; }
  lumet::ui::Button* hardResetButton() const { return hardReset_; }
  lumet::ui::Button* muteButton() const { return mute_; }
  lumet::ui::Slider* volumeSlider() const { return volume_; }
  lumet::ui::Label* volumeLabel() const { return volumeLabel_; }

 private:
  contracts::RuntimeModel& model_;
  lumet::ui::Row* row_ = nullptr;
  lumet::ui::Button* power_ = nullptr;
  lumet::ui::Button* pause_ = nullptr;
  lumet::ui::Button* softReset_ = nullptr;
  lumet::ui::Button* hardReset_ = nullptr;
  lumet::ui::Button* mute_ = nullptr;
  lumet::ui::Slider* volume_ = nullptr;
  lumet::ui::Label* volumeLabel_ = nullptr;
  std::function<void()> unsubscribe_;
};

}  // namespace velbra::win32::ui
