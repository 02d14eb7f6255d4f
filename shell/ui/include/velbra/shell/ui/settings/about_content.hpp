#pragma once
// The About dialog: name, tagline and logo, versions and build time, the maker's facts with three
// link buttons, the licence, and the scrolling table of the open-source works the program uses.
// Only the versions line follows the model; everything else is read once.

#include <functional>
#include <memory>
#include <string>

#include "lumet/ui/widget.hpp"
#include "velbra/shell/contracts/about_model.hpp"

namespace lumet::ui {
class DescriptionRow;
class Facts;
class Row;
class ScrollArea;
class Stack;
class Table;
}  // namespace lumet::ui

namespace velbra::win32::ui {

// "版本 …　核心版本 …" for the model's version state.
std::string aboutVersionsText(const contracts::AboutFacts& facts);

class AboutContent final : public lumet::ui::Widget {
 public:
  AboutContent(contracts::AboutModel& model, std::unique_ptr<lumet::ui::Widget> logo);
  ~AboutContent() override;

  lumet::ui::Size measure(const lumet::ui::Size& available) override;
  lumet::ui::Size minimumSize() override;
  void layout(const lumet::ui::Rect& rect) override;

  lumet::ui::Stack* top() const { return top_; }
  lumet::ui::Row* header() const { return header_; }
  lumet::ui::Facts* facts() const { return facts_; }
  lumet::ui::DescriptionRow* versionsRow() const { return versions_; }
  lumet::ui::Table* table() const { return table_; }
  lumet::ui::ScrollArea* scrollArea() const { return scroll_; }
  int layoutRequests() const { return layoutRequests_; }

 private:
  void changed();

  contracts::AboutModel& model_;
  std::function<void()> unsubscribe_;
  lumet::ui::Stack* top_ = nullptr;
  lumet::ui::Row* header_ = nullptr;
  lumet::ui::Facts* facts_ = nullptr;
  lumet::ui::DescriptionRow* versions_ = nullptr;
  lumet::ui::Table* table_ = nullptr;
  lumet::ui::ScrollArea* scroll_ = nullptr;
  std::string versionsText_;
  int layoutRequests_ = 0;
};

}  // namespace velbra::win32::ui
