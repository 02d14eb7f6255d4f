#pragma once
// The device attachment dialog ("设备接入"): the tape interface's source (virtual deck or the
// computer's sound devices) and, for the physical connection, the input and output device, each
// with the controller's status text under it.

#include <functional>
#include <string>

#include "lumet/ui/widget.hpp"
#include "velbra/shell/contracts/device_settings_model.hpp"

namespace lumet::ui {
class Field;
class RadioGroup;
class Select;
class Stack;
class State;
}  // namespace lumet::ui

namespace velbra::win32::ui {

class DeviceSettingsContent final : public lumet::ui::Widget {
 public:
  explicit DeviceSettingsContent(contracts::DeviceSettingsModel& model);
  ~DeviceSettingsContent() override;

  lumet::ui::Size measure(const lumet::ui::Size& available) override;
  lumet::ui::Size minimumSize() override;
  void layout(const lumet::ui::Rect& rect) override;

  lumet::ui::State* errorLine() const { return errorLine_; }
  lumet::ui::Field* tapeField() const { return tapeField_; }
  lumet::ui::RadioGroup* tapeChoice() const { return tapeChoice_; }
  lumet::ui::Field* inputField() const { return inputField_; }
  lumet::ui::Select* inputSelect() const { return inputSelect_; }
  lumet::ui::Field* outputField() const { return outputField_; }
  lumet::ui::Select* outputSelect() const { return outputSelect_; }
  int layoutRequests() const { return layoutRequests_; }

 private:
  void rebuild();
  // input: the sound input's field, else the output's.
  lumet::ui::Select* addDeviceField(lumet::ui::Field*& field, const char* caption, bool input);

  contracts::DeviceSettingsModel& model_;
  std::function<void()> unsubscribe_;
  lumet::ui::Stack* column_ = nullptr;
  lumet::ui::State* errorLine_ = nullptr;
  lumet::ui::Field* tapeField_ = nullptr;
  lumet::ui::RadioGroup* tapeChoice_ = nullptr;
  lumet::ui::Field* inputField_ = nullptr;
  lumet::ui::Select* inputSelect_ = nullptr;
  lumet::ui::Field* outputField_ = nullptr;
  lumet::ui::Select* outputSelect_ = nullptr;
  std::string layoutSignature_;
  int layoutRequests_ = 0;
};

}  // namespace velbra::win32::ui
