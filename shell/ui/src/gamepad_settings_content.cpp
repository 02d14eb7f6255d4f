#include "velbra/shell/ui/gamepad_settings_content.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "lumet/ui/button.hpp"
#include "lumet/ui/callout.hpp"
#include "lumet/ui/field.hpp"
#include "lumet/ui/flex_box.hpp"
#include "lumet/ui/host.hpp"
#include "lumet/ui/radio_group.hpp"
#include "lumet/ui/select.hpp"
#include "lumet/ui/tabs.hpp"
#include "view_helpers.hpp"

namespace velbra::win32::ui {

namespace {

constexpr int kPlayers = 2;

std::vector<lumet::ui::PadKeyView> keyViews(const std::vector<contracts::GamepadButtonRow>& rows) {
  std::vector<lumet::ui::PadKeyView> keys;
  keys.reserve(rows.size());
  for (const contracts::GamepadButtonRow& row : rows)
    keys.push_back(
        {row.button, row.label, row.text, row.unbound, row.tooltip, row.capturing, row.selected});
  return keys;
}

}  // namespace

lumet::ui::PadDescription standardPadLayout() {
  lumet::ui::PadDescription d;
  d.imageWidth = 560;
  d.imageHeight = 220;
  d.body = {4, 4, 552, 212};
  d.bodyRadius = 36;
  d.hub = {80, 88, 60, 44};
  d.keys = {
      {"up", false, 110, 66, 60, 44},      {"down", false, 110, 154, 60, 44},
      {"left", false, 50, 110, 60, 44},    {"right", false, 170, 110, 60, 44},
      {"select", false, 232, 168, 84, 34}, {"start", false, 328, 168, 84, 34},
      {"turboB", true, 420, 60, 64, 64},   {"turboA", true, 500, 60, 64, 64},
      {"b", true, 420, 140, 64, 64},       {"a", true, 500, 140, 64, 64},
  };
  return d;
}

std::string GamepadSettingsContent::playerTabId(int index) {
  return "slot" + std::to_string(index);
}

GamepadSettingsContent::GamepadSettingsContent(contracts::GamepadSettingsModel& model)
    : model_(model) {
  auto stack = std::make_unique<lumet::ui::Stack>();
  auto callout = std::make_unique<lumet::ui::Callout>();
  callout->setText(
      "键盘只在机器本身不用键盘时才当手柄用：红白机一直如此，学习机在红白机兼容模式下如此。实体手柄"
      "在哪种机器上都能用。"
      "同一个键盘按键只能绑给一个手柄键。");
  callout_ = adopt(*stack, std::move(callout));

  auto error = std::make_unique<lumet::ui::State>();
  error->setError(true);
  error->setVisible(false);
  errorState_ = adopt(*stack, std::move(error));

  auto tabs = std::make_unique<lumet::ui::Tabs>();
  tabs->setVisible(false);
  for (int i = 0; i < kPlayers; ++i) {
    auto page = std::make_unique<lumet::ui::Stack>();
    players_.push_back(makePlayer(i, *page));
    tabs->addTab(playerTabId(i), "玩家 " + std::to_string(i + 1), std::move(page));
  }
  tabs->setOnChange([this](const std::string& id) {
    for (int i = 0; i < kPlayers; ++i)
      if (id == playerTabId(i)) model_.selectPlayer(i);
  });
  tabs_ = adopt(*stack, std::move(tabs));

  auto resetRow = std::make_unique<lumet::ui::Row>();
  resetRow->setVisible(false);
  auto reset = std::make_unique<lumet::ui::Button>("恢复默认");
  reset->setOnClick([this] { model_.reset(); });
  resetButton_ = adopt(*resetRow, std::move(reset));
  resetRow_ = adopt(*stack, std::move(resetRow));

  stack_ = adopt(*this, std::move(stack));
  rebuild();
  unsubscribe_ = model_.subscribe([this] { rebuild(); });
}

GamepadSettingsContent::~GamepadSettingsContent() {
  if (unsubscribe_) std::exchange(unsubscribe_, {})();
  if (pollTimer_ != 0 && host()) host()->stopTimer(pollTimer_);
}

GamepadSettingsContent::PlayerWidgets GamepadSettingsContent::makePlayer(int player,
                                                                         lumet::ui::Stack& page) {
  PlayerWidgets w;
  auto kindRow = std::make_unique<lumet::ui::Row>();
  auto kind = std::make_unique<lumet::ui::RadioGroup>();
  kind->setOptions({{"key", "键盘"}, {"pad", "实体手柄"}});
  kind->setValue("key");
  kind->onChange = [this, player](const std::string& id) {
    model_.setSource(player, id == "pad" ? 1 : 0);
  };
  w.kindChoice = adopt(*kindRow, std::move(kind));
  adopt(page, std::move(kindRow));

  auto field = std::make_unique<lumet::ui::Field>();
  field->setLabel("使用的手柄");
  field->setDescription("手柄接上后要按一下它的任意按钮，系统才会发现它。");
  auto select = std::make_unique<lumet::ui::Select>();
  select->setAllowEmpty(true);
  select->setEmptyLabel("不使用");
  select->onChange = [this, player](const std::string& id) { model_.setPad(player, id); };
  w.padSelect = select.get();
  field->setControl(std::move(select));
  field->setVisible(false);
  w.padField = adopt(page, std::move(field));

  auto diagram = std::make_unique<lumet::ui::PadDiagram>(standardPadLayout());
  diagram->setOnKeyClick(
      [this, player](const std::string& key) { model_.beginCapture(player, key); });
  w.diagram = adopt(page, std::move(diagram));

  auto prompt = std::make_unique<lumet::ui::DescriptionRow>();
  auto clear = std::make_unique<lumet::ui::Button>("清除");
  clear->setWide(true);
  clear->setOnClick([this, player] { model_.clearButton(player); });
  w.clearButton = clear.get();
  prompt->setControl(std::move(clear));
  w.promptRow = adopt(page, std::move(prompt));
  return w;
}

lumet::ui::Size GamepadSettingsContent::measure(const lumet::ui::Size& available) {
  return stack_->measure(available);
}

lumet::ui::Size GamepadSettingsContent::minimumSize() {
  if (!host()) return {};
  double width = std::max(resetButton_->measure({}).width, tabs_->tabBar()->measure({}).width);
  for (const PlayerWidgets& p : players_) {
    width = std::max(width, p.kindChoice->measure({}).width);
    width = std::max(width, p.diagram->measure({}).width);
  }
  // Measured with every pad field shown, so that showing one never needs a taller dialog.
  std::vector<bool> shown;
  for (const PlayerWidgets& p : players_) {
    shown.push_back(p.padField->visible());
    p.padField->setVisible(true);
  }
  const double height = stack_->measure({width, 0}).height;
  for (std::size_t i = 0; i < players_.size(); ++i) players_[i].padField->setVisible(shown[i]);
  return {width, height};
}

void GamepadSettingsContent::layout(const lumet::ui::Rect& rect) {
  bounds_ = rect;
  stack_->layout(rect);
  if (pollTimer_ == 0 && host()) {
    pollPeriod_ = model_.pollInterval();
    pollTimer_ = host()->startTimer(this, pollPeriod_);
  }
}

void GamepadSettingsContent::onTimer(unsigned id) {
  if (id != pollTimer_) return;
  pollTimer_ = 0;
  model_.pollGamepads();
  if (pollTimer_ == 0 && host()) {
    pollPeriod_ = model_.pollInterval();
    pollTimer_ = host()->startTimer(this, pollPeriod_);
  }
}

void GamepadSettingsContent::rebuild() {
  if (pollTimer_ != 0 && host() && model_.pollInterval() != pollPeriod_) {
    host()->stopTimer(pollTimer_);
    pollPeriod_ = model_.pollInterval();
    pollTimer_ = host()->startTimer(this, pollPeriod_);
  }
  const contracts::GamepadSettingsView view = model_.view();
  errorState_->setVisible(view.state == 2);
  errorState_->setText(view.errorText);
  tabs_->setVisible(view.state == 1);
  resetRow_->setVisible(view.state == 1);

  std::string key = std::to_string(view.state);
  key += '\x1f';
  key += view.errorText;
  if (view.state == 1) {
    const std::size_t n = std::min<std::size_t>(kPlayers, view.players.size());
    for (std::size_t i = 0; i < n; ++i) {
      const contracts::GamepadPlayerView& player = view.players[i];
      PlayerWidgets& w = players_[i];
      w.kindChoice->setValue(player.source == 1 ? "pad" : "key");
      w.padField->setVisible(player.usesGamepad);
      std::vector<lumet::ui::SelectOption> options;
      options.reserve(player.choices.size());
      for (const contracts::GamepadChoice& c : player.choices) options.push_back({c.key, c.label});
      w.padSelect->setOptions(std::move(options));
      w.padSelect->setValue(player.selectedPadKey);
      w.diagram->updateKeys(keyViews(player.rows));
      w.diagram->setLocked(!player.ready);
      w.promptRow->setText(player.hint);
      w.clearButton->setLabel(player.clearLabel.empty() ? "清除" : player.clearLabel);
      w.clearButton->setEnabled(player.canClear);
      key += '\x1e';
      key += player.usesGamepad ? 'd' : '-';
      key += player.hint;
      key += '\x1f';
      key += w.clearButton->label();
    }
    tabs_->select(playerTabId(std::clamp(view.selectedPlayer, 0, kPlayers - 1)));
  }
  if (key != layoutKey_) {
    layoutKey_ = std::move(key);
    ++layoutRequests_;
    requestLayout();
  } else {
    requestRedraw();
  }
}

}  // namespace velbra::win32::ui
