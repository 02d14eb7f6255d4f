#include "velbra/shell/ui/printer_popup.hpp"

#include <memory>
#include <utility>

#include "lumet/ui/button.hpp"
#include "lumet/ui/checkbox.hpp"
#include "lumet/ui/flex_box.hpp"
#include "lumet/ui/label.hpp"
#include "lumet/ui/radio_group.hpp"
#include "view_helpers.hpp"

namespace velbra::win32::ui {

namespace {

std::unique_ptr<lumet::ui::Label> statusLine(bool muted) {
  auto label = std::make_unique<lumet::ui::Label>();
  label->setWrap(false);
  if (muted) label->setMuted(true);
  return label;
}

}  // namespace

PrinterPopupContent::PrinterPopupContent(contracts::MediaModel& model) : model_(model) {
  auto stack = std::make_unique<lumet::ui::Stack>();
  stack->setGap(6);

  auto heading = std::make_unique<lumet::ui::Label>("打印机");
  heading->setFontSize(13);
  heading->setFontWeight(600);
  heading->setWrap(false);
  adopt(*stack, std::move(heading));

  auto choice = std::make_unique<lumet::ui::RadioGroup>();
  choice->setOptions({{"none", "不接"}, {"pins9", "9 针"}, {"pins24", "24 针"}});
  choice->onChange = [this](const std::string& id) { model_.setPrinterModel(id); };
  modelChoice_ = adopt(*stack, std::move(choice));

  auto wide = std::make_unique<lumet::ui::Checkbox>("宽行纸（136 列）");
  wide->setTooltip(std::string("只有 24 针打印机认宽行纸；从下一张纸起生效"));
  wide->setOnChange([this](bool checked) { model_.setPrinterPaper(checked); });
  widePaper_ = adopt(*stack, std::move(wide));

  stateLabel_ = adopt(*stack, statusLine(false));
  pagesLabel_ = adopt(*stack, statusLine(true));
  lastPageLabel_ = adopt(*stack, statusLine(true));

  auto actions = std::make_unique<lumet::ui::Actions>();
  auto flush = std::make_unique<lumet::ui::Button>("退纸");
  flush->setVariant(lumet::ui::ButtonVariant::Accent);
  flush->setWide(true);
  flush->setTooltip(std::string("输出纸上的全部内容，之后从新的一张纸开始打印"));
  flush->setOnClick([this] { model_.flushPrinter(); });
  flushButton_ = adopt(*actions, std::move(flush));
  auto folder = std::make_unique<lumet::ui::Button>("打开图片目录");
  folder->setWide(true);
  folder->setOnClick([this] { model_.openPrinterDirectory(); });
  folderButton_ = adopt(*actions, std::move(folder));
  adopt(*stack, std::move(actions));

  stack_ = adopt(*this, std::move(stack));
  rebuild();
  unsubscribe_ = model_.subscribe([this] { rebuild(); });
}

PrinterPopupContent::~PrinterPopupContent() {
  if (unsubscribe_) std::exchange(unsubscribe_, {})();
}

lumet::ui::Size PrinterPopupContent::measure(const lumet::ui::Size& available) {
  return stack_->measure(available);
}

void PrinterPopupContent::layout(const lumet::ui::Rect& rect) {
  bounds_ = rect;
  stack_->layout(rect);
}

void PrinterPopupContent::rebuild() {
  const contracts::PrinterView printer = model_.view().printer;
  modelChoice_->setValue(printer.model);
  widePaper_->setChecked(printer.widePaper);
  widePaper_->setEnabled(printer.pins24);
  stateLabel_->setText("状态：" + printer.stateText);
  pagesLabel_->setText(printer.outputText);
  lastPageLabel_->setText(printer.lastPageText);
  flushButton_->setEnabled(printer.canFlush);
}

}  // namespace velbra::win32::ui
