#pragma once
// The machine list ("机型与 ROM") and the ROM version chooser ("选择 ROM 版本"): each shows the
// ROM model's record and forwards clicks; neither keeps ROM state of its own. Both rebuild their
// widgets only when the shown structure's signature changes.

#include <functional>
#include <string>
#include <vector>

#include "lumet/ui/widget.hpp"
#include "velbra/shell/contracts/machines/rom_model.hpp"

namespace lumet::ui {
class Button;
class Panel;
class ProgressBar;
class ScrollArea;
class Stack;
}  // namespace lumet::ui

namespace velbra::win32::ui {

// Fields separated by 0x1F, records ended by 0x1E; progress is left out on purpose.
std::string machinesSignature(const contracts::RomView& view);
std::string versionsSignature(const contracts::RomChoiceView& choice);

class MachinesContent final : public lumet::ui::Widget {
 public:
  struct RowControls {
    std::string machine;
    lumet::ui::Button* add = nullptr;
    lumet::ui::Button* replace = nullptr;
    lumet::ui::Button* remove = nullptr;
  };

  explicit MachinesContent(contracts::RomModel& model);
  ~MachinesContent() override;

  lumet::ui::Size measure(const lumet::ui::Size& available) override;
  lumet::ui::Size minimumSize() override;
  void layout(const lumet::ui::Rect& rect) override;

  const std::vector<RowControls>& rowControls() const { return rows_; }
  lumet::ui::Button* openFolderButton() const { return openFolder_; }
  lumet::ui::Button* folderButton() const { return folder_; }
  lumet::ui::Button* downloadButton() const { return download_; }
  lumet::ui::ProgressBar* progressBar() const { return progress_; }
  lumet::ui::ScrollArea* scrollArea() const { return scroll_; }
  int builds() const { return builds_; }

 private:
  void refresh();
  void rebuild(const contracts::RomView& view);

  contracts::RomModel& model_;
  std::function<void()> unsubscribe_;
  lumet::ui::ScrollArea* scroll_ = nullptr;
  lumet::ui::Panel* listPanel_ = nullptr;
  std::string signature_;
  std::vector<RowControls> rows_;
  lumet::ui::Button* openFolder_ = nullptr;
  lumet::ui::Button* folder_ = nullptr;
  lumet::ui::Button* download_ = nullptr;
  lumet::ui::ProgressBar* progress_ = nullptr;
  int builds_ = 0;
};

class RomVersionContent final : public lumet::ui::Widget {
 public:
  struct VersionButton {
    std::string fileName;
    lumet::ui::Button* button = nullptr;
  };

  explicit RomVersionContent(contracts::RomModel& model);
  ~RomVersionContent() override;

  lumet::ui::Size measure(const lumet::ui::Size& available) override;
  lumet::ui::Size minimumSize() override;
  void layout(const lumet::ui::Rect& rect) override;

  const std::vector<VersionButton>& versionButtons() const { return versions_; }
  lumet::ui::Button* manualButton() const { return manual_; }
  lumet::ui::Panel* panel() const { return panel_; }
  int builds() const { return builds_; }

 private:
  void refresh();
  void rebuild(const contracts::RomChoiceView& choice);

  contracts::RomModel& model_;
  std::function<void()> unsubscribe_;
  lumet::ui::ScrollArea* scroll_ = nullptr;
  lumet::ui::Stack* content_ = nullptr;
  std::string signature_;
  std::vector<VersionButton> versions_;
  lumet::ui::Button* manual_ = nullptr;
  lumet::ui::Panel* panel_ = nullptr;
  int builds_ = 0;
};

}  // namespace velbra::win32::ui
