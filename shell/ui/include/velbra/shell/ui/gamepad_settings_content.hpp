#pragma once
// The gamepad settings dialog's content: for each of the two players a tab with the input
// source (keyboard or a physical pad), the pad to use, a drawn pad whose keys start a binding
// capture, the capture prompt and the clear button; a reset button below. It polls the model's
// gamepads at the period the model asks for (fast only while a gamepad capture waits).

#include <functional>
#include <string>
#include <vector>

#include "lumet/ui/pad_diagram.hpp"
#include "lumet/ui/widget.hpp"
#include "velbra/shell/contracts/gamepad_settings_model.hpp"

namespace lumet::ui {
class Button;
class Callout;
class DescriptionRow;
class Field;
class RadioGroup;
class Row;
class Select;
class Stack;
class State;
class Tabs;
}  // namespace lumet::ui

namespace velbra::win32::ui {

// The drawn pad: 560 x 220 design units, the d-pad at the left, Select and Start in the middle,
// the turbo and plain A and B buttons at the right.
lumet::ui::PadDescription standardPadLayout();

class GamepadSettingsContent : public lumet::ui::Widget {
 public:
  struct PlayerWidgets {
    lumet::ui::RadioGroup* kindChoice = nullptr;
    lumet::ui::Field* padField = nullptr;
    lumet::ui::Select* padSelect = nullptr;
    lumet::ui::PadDiagram* diagram = nullptr;
    lumet::ui::DescriptionRow* promptRow = nullptr;
    lumet::ui::Button* clearButton = nullptr;
  };

  explicit GamepadSettingsContent(contracts::GamepadSettingsModel& model);
  ~GamepadSettingsContent() override;

  static std::string playerTabId(int index);

  lumet::ui::Size measure(const lumet::ui::Size& available) override;
  lumet::ui::Size minimumSize() override;
  void layout(const lumet::ui::Rect& rect) override;
  void onTimer(unsigned id) override;

  // What the tests read.
  const std::vector<PlayerWidgets>& players() const { return players_; }
  lumet::ui::State* errorState() const { return errorState_; }
  lumet::ui::Tabs* tabs() const { return tabs_; }
  lumet::ui::Row* resetRow() const { return resetRow_; }
  lumet::ui::Button* resetButton() const { return resetButton_; }
  unsigned pollPeriod() const { return pollPeriod_; }
  unsigned pollTimer() const { return pollTimer_; }
  int layoutRequests() const { return layoutRequests_; }

 private:
  PlayerWidgets makePlayer(int player, lumet::ui::Stack& page);
  void rebuild();
  void startPoll();

  contracts::GamepadSettingsModel& model_;
  std::function<void()> unsubscribe_;
  lumet::ui::Stack* stack_ = nullptr;
  lumet::ui::Callout* callout_ = nullptr;
  lumet::ui::State* errorState_ = nullptr;
  lumet::ui::Tabs* tabs_ = nullptr;
  lumet::ui::Row* resetRow_ = nullptr;
  lumet::ui::Button* resetButton_ = nullptr;
  std::vector<PlayerWidgets> players_;
  std::string layoutKey_;
  unsigned pollTimer_ = 0;
  unsigned pollPeriod_ = 0;
  int layoutRequests_ = 0;
};

}  // namespace velbra::win32::ui
