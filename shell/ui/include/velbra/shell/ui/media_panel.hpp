#pragma once
// The bottom panel's "devices" tab: a row per floppy drive, the tape deck (with the timeline
// popup behind its time cell) and the machine's expansion cards. It polls the media model every
// 500 ms while it exists and sets texts and enabling from the model's view on every change.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "lumet/ui/widget.hpp"
#include "velbra/shell/contracts/media_model.hpp"

namespace lumet::ui {
class Actions;
class Button;
class Checkbox;
class RowList;
class RowListItem;
class TimelinePopup;
}  // namespace lumet::ui

namespace velbra::win32::ui {

class MediaPanelContent : public lumet::ui::Widget {
 public:
  static constexpr unsigned kPollMs = 500;

  // openLibrary opens the media library; empty disables its buttons.
  MediaPanelContent(contracts::MediaModel& model, std::function<void()> openLibrary);
  ~MediaPanelContent() override;

  lumet::ui::Size measure(const lumet::ui::Size& available) override;
  void layout(const lumet::ui::Rect& rect) override;
  void onTimer(unsigned id) override;

  // What the tests read.
  struct DriveRow {
    lumet::ui::RowListItem* row = nullptr;
    lumet::ui::Button* library = nullptr;
    lumet::ui::Button* writeProtect = nullptr;
    lumet::ui::Button* load = nullptr;
    lumet::ui::Button* eject = nullptr;
  };
  const std::vector<DriveRow>& driveRows() const { return driveRows_; }
  lumet::ui::RowListItem* tapeRow() const { return tapeRow_; }
  lumet::ui::Button* tapeButton(int index) const;  // 0 play, 1 record, 2 stop, 3 eject
  lumet::ui::RowListItem* expansionRow() const { return expansionRow_; }
  lumet::ui::Checkbox* z80Box() const { return z80Box_; }
  lumet::ui::Checkbox* ram128Box() const { return ram128Box_; }
  lumet::ui::TimelinePopup* timelinePopup() const { return timelinePopup_.get(); }
  void toggleTimeline(const lumet::ui::Rect& cell);

 private:
  void rebuild();
  void updateTimeline();
  lumet::ui::Button* addToolButton(lumet::ui::Actions& actions, const char* label,
                                   std::uint16_t icon, std::function<void()> onClick);

  contracts::MediaModel& model_;
  std::function<void()> openLibrary_;
  lumet::ui::RowList* body_ = nullptr;
  std::vector<DriveRow> driveRows_;
  lumet::ui::RowListItem* tapeRow_ = nullptr;
  lumet::ui::Button* tapePlay_ = nullptr;
  lumet::ui::Button* tapeRecord_ = nullptr;
  lumet::ui::Button* tapeStop_ = nullptr;
  lumet::ui::Button* tapeEject_ = nullptr;
  lumet::ui::RowListItem* expansionRow_ = nullptr;
  lumet::ui::Checkbox* z80Box_ = nullptr;
  lumet::ui::Checkbox* ram128Box_ = nullptr;
  unsigned pollTimer_ = 0;
  std::function<void()> unsubscribe_;
  std::unique_ptr<lumet::ui::TimelinePopup> timelinePopup_;
  std::int64_t lastTimelineSerial_ = -1;
  bool lastTimelineReady_ = false;
};

}  // namespace velbra::win32::ui
