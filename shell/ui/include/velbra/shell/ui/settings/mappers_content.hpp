#pragma once
// The mapper plug-in dialog: a toolbar (search, count line, source filter, install) over the
// table of plug-ins, whose selected row unfolds into the detail pane. Model changes are folded
// into one refresh per 0 ms host timer; the body is rebuilt only when what it shows changed.

#include <functional>
#include <string>
#include <vector>

#include "lumet/ui/widget.hpp"
#include "velbra/shell/contracts/mappers/mappers_model.hpp"

namespace lumet::ui {
class Button;
class ScrollArea;
class Select;
class Stack;
class Table;
class TextInput;
class Toolbar;
}  // namespace lumet::ui

namespace velbra::win32::ui {

// Everything the body and the detail pane show; two views that show differently never share it.
std::string mappersBodyKey(const contracts::MappersView& view);

class MappersContent final : public lumet::ui::Widget {
 public:
  explicit MappersContent(contracts::MappersModel& model);
  ~MappersContent() override;

  lumet::ui::Size measure(const lumet::ui::Size& available) override;
  lumet::ui::Size minimumSize() override;
  void layout(const lumet::ui::Rect& rect) override;
  void onTimer(unsigned id) override;

  lumet::ui::TextInput* searchBox() const { return searchBox_; }
  lumet::ui::Select* sourceSelect() const { return sourceSelect_; }
  lumet::ui::Button* installButton() const { return installButton_; }
  lumet::ui::Toolbar* toolbar() const { return toolbar_; }
  lumet::ui::Stack* body() const { return body_; }
  lumet::ui::Table* table() const { return table_; }
  const std::vector<std::string>& rowIds() const { return rowIds_; }
  lumet::ui::Button* enableButton() const { return enableButton_; }
  lumet::ui::Button* uninstallButton() const { return uninstallButton_; }
  const std::string& message() const { return message_; }
  unsigned pendingTimer() const { return pendingTimer_; }
  int refreshes() const { return refreshes_; }
  int bodyBuilds() const { return bodyBuilds_; }

 private:
  void changed();
  void refresh();
  void rebuildBody(const contracts::MappersView& view);
  std::unique_ptr<lumet::ui::Widget> makeDetail(const contracts::MappersView& view);

  contracts::MappersModel& model_;
  std::function<void()> unsubscribe_;
  lumet::ui::ScrollArea* scroll_ = nullptr;
  lumet::ui::Toolbar* toolbar_ = nullptr;
  lumet::ui::TextInput* searchBox_ = nullptr;
  lumet::ui::Select* sourceSelect_ = nullptr;
  lumet::ui::Button* installButton_ = nullptr;
  lumet::ui::Stack* body_ = nullptr;
  lumet::ui::Table* table_ = nullptr;
  std::vector<std::string> rowIds_;
  lumet::ui::Button* enableButton_ = nullptr;
  lumet::ui::Button* uninstallButton_ = nullptr;
  std::string message_;
  std::string bodyKey_;
  std::string summaryCache_;
  unsigned pendingTimer_ = 0;
  bool updating_ = false;
  int refreshes_ = 0;
  int bodyBuilds_ = 0;
};

}  // namespace velbra::win32::ui
