#pragma once
// The popup of the printer's status item: the emulated printer's model and paper, its state,
// the pages put out, and the buttons that feed the sheet out and open the pictures' folder. It
// does not poll: the media model refreshes the printer itself while it prints.

#include <functional>

#include "lumet/ui/widget.hpp"
#include "velbra/shell/contracts/media_model.hpp"

namespace lumet::ui {
class Button;
class Checkbox;
class Label;
class RadioGroup;
class Stack;
}  // namespace lumet::ui

namespace velbra::win32::ui {

class PrinterPopupContent : public lumet::ui::Widget {
 public:
  explicit PrinterPopupContent(contracts::MediaModel& model);
  ~PrinterPopupContent() override;

  lumet::ui::Size measure(const lumet::ui::Size& available) override;
  void layout(const lumet::ui::Rect& rect) override;

  lumet::ui::RadioGroup* modelChoice() const { return modelChoice_; }
  lumet::ui::Checkbox* widePaper() const { return widePaper_; }
  lumet::ui::Label* stateLabel() const { return stateLabel_; }
  lumet::ui::Label* pagesLabel() const { return pagesLabel_; }
  lumet::ui::Label* lastPageLabel() const { return lastPageLabel_; }
  lumet::ui::Button* flushButton() const { return flushButton_; }
  lumet::ui::Button* folderButton() const { return folderButton_; }

 private:
  void rebuild();

  contracts::MediaModel& model_;
  lumet::ui::Stack* stack_ = nullptr;
  lumet::ui::RadioGroup* modelChoice_ = nullptr;
  lumet::ui::Checkbox* widePaper_ = nullptr;
  lumet::ui::Label* stateLabel_ = nullptr;
  lumet::ui::Label* pagesLabel_ = nullptr;
  lumet::ui::Label* lastPageLabel_ = nullptr;
  lumet::ui::Button* flushButton_ = nullptr;
  lumet::ui::Button* folderButton_ = nullptr;
  std::function<void()> unsubscribe_;
};

}  // namespace velbra::win32::ui
