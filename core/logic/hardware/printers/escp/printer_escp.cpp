#include "logic/hardware/printers/escp/printer_escp.hpp"

#include <algorithm>
#include <utility>

#include "logic/hardware/printers/escp/escp_commands.hpp"
#include "logic/hardware/printers/escp/escp_font.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::hardware {

using contracts::hardware::PrinterPage;
using escp::PrintHead;

namespace {

constexpr std::int32_t kNarrowWidth = 6120;  // 8.5 inches
constexpr std::int32_t kWideWidth = 10080;   // 14 inches, 24-pin only
constexpr std::int32_t kNarrowPrintable = 5760;
constexpr std::int32_t kWidePrintable = 9792;
constexpr std::int32_t kDefaultPageLength = 7920;  // 11 inches
constexpr std::int32_t kMinPageLength = 720;
constexpr std::int32_t kMaxPageLength = 15840;
constexpr std::uint8_t kModelPins24 = 2;
constexpr std::uint8_t kWidePaper = 1;
constexpr std::uint8_t kEsc = 27;
// ESC B / ESC D lists end at a zero byte or after this many entries.
constexpr std::uint32_t kMaxListEntries = 32;

std::uint32_t word(std::uint8_t low, std::uint8_t high) {
  return static_cast<std::uint32_t>(high) << 8 | low;
}

}  // namespace

PrinterEscp::PrinterEscp(MasterScheduler& scheduler,
                         std::shared_ptr<contracts::hardware::PrinterOutput> output,
                         std::uint64_t idleTime)
    : scheduler_(scheduler), output_(std::move(output)), idleTime_(idleTime) {
  if (!output_) {
    throw shared::CoreError("hardware.invalidArgument", "ESC/P 打印机缺少打印输出");
  }
}

PrinterEscp::~PrinterEscp() {
  cancelIdleTimer();
}

PrintHead PrinterEscp::head() const {
  return output_->model() == kModelPins24 ? PrintHead::pins24 : PrintHead::pins9;
}

std::int32_t PrinterEscp::pins9Or24(std::int32_t pins9, std::int32_t pins24) const {
  return head() == PrintHead::pins24 ? pins24 : pins9;
}

std::int32_t PrinterEscp::printableWidth() const {
  const std::int32_t width =
      pageStarted_ ? pageWidth_
                   : (head() == PrintHead::pins24 && output_->paper() == kWidePaper ? kWideWidth
                                                                                    : kNarrowWidth);
  return width == kWideWidth ? kWidePrintable : kNarrowPrintable;
}

std::int32_t PrinterEscp::characterWidth() const {
  // Condensed print squeezes 12 characters into the room of 7.
  return condensed_ ? charWidth_ * 7 / 12 : charWidth_;
}

// --- Port -------------------------------------------------------------------------------

void PrinterEscp::data(std::uint8_t byte) {
  if (!attached()) return;
  if (!pageStarted_) startPage();
  interpret(byte);
  restartIdleTimer();
}

void PrinterEscp::strobeN(bool) {
  if (attached()) restartIdleTimer();
}

void PrinterEscp::selectN(bool) {
  if (attached()) restartIdleTimer();
}

void PrinterEscp::lineFeedN(bool) {
  if (attached()) restartIdleTimer();
}

void PrinterEscp::reset(bool level) {
  if (!attached() || level == resetLine_) return;
  resetLine_ = level;
  restartIdleTimer();
  if (level) {
    parseState_ = ParseState::text;
    remaining_ = 0;
    initializeSettings();
    x_ = 0;
  }
}

void PrinterEscp::initialize() {
  cancelIdleTimer();
  endPage();
  ejectOverflow();
  x_ = 0;
  y_ = 0;
  parseState_ = ParseState::text;
  remaining_ = 0;
  resetLine_ = false;
  initializeSettings();
}

void PrinterEscp::flush() {
  endPage();
  ejectOverflow();
  x_ = 0;
  y_ = 0;
}

void PrinterEscp::ejectOverflow() {
  if (sheet_.overflowHasContent()) {
    startPage();
    endPage();
  }
  sheet_.dropOverflow();
}

// --- Idle snapshot ----------------------------------------------------------------------

void PrinterEscp::cancelIdleTimer() {
  if (eventId_ != 0) scheduler_.cancel(eventId_);
  eventId_ = 0;
}

void PrinterEscp::restartIdleTimer() {
  cancelIdleTimer();
  if (pageStarted_) {
    // A wait beyond any machine's lifetime stays far from overflowing the clock.
    constexpr std::uint64_t kLongest = std::uint64_t{1} << 62;
    const auto wait = static_cast<contracts::hardware::MasterTime>(std::min(idleTime_, kLongest));
    eventId_ = scheduler_.schedule(scheduler_.now() + wait, *this, 0);
  }
}

void PrinterEscp::onEvent(contracts::hardware::MasterTime, std::int32_t) {
  eventId_ = 0;
  if (!pageStarted_ || !hasContent_ || !changedSinceSnapshot_) return;
  publish(sheet_.copy(snapshotTaken_));
  changedSinceSnapshot_ = false;
  snapshotTaken_ = true;
}

void PrinterEscp::publish(PrinterPage page) {
  // A sheet counts once, the first time the user sees it.
  if (!snapshotTaken_) ++pagesPrinted_;
  output_->printPage(page);
}

// --- Pages ------------------------------------------------------------------------------

void PrinterEscp::startPage() {
  pageWidth_ =
      head() == PrintHead::pins24 && output_->paper() == kWidePaper ? kWideWidth : kNarrowWidth;
  pageHeight_ = pageLength_;
  const bool carried = sheet_.load(pageWidth_, pageHeight_);
  hasContent_ = carried;
  changedSinceSnapshot_ = carried;
  snapshotTaken_ = false;
  pageStarted_ = true;
}

void PrinterEscp::endPage() {
  if (!pageStarted_) return;
  if (hasContent_ && (changedSinceSnapshot_ || !snapshotTaken_)) {
    publish(sheet_.eject(snapshotTaken_));
  } else {
    sheet_.discard();
  }
  pageStarted_ = false;
  hasContent_ = false;
  changedSinceSnapshot_ = false;
  snapshotTaken_ = false;
}

void PrinterEscp::setPageLength(std::int32_t units) {
  pageLength_ = std::clamp(units, kMinPageLength, kMaxPageLength);
  if (pageStarted_ && pageHeight_ != pageLength_) {
    pageHeight_ = pageLength_;
    sheet_.resize(pageHeight_);
  }
}

void PrinterEscp::initializeSettings() {
  lineSpacing_ = 120;
  charWidth_ = 72;
  condensed_ = false;
  bottomMargin_ = 0;
  setPageLength(kDefaultPageLength);
}

void PrinterEscp::feed(std::int32_t units) {
  y_ += units;
  if (!pageStarted_) return;
  if (bottomMargin_ > 0 && y_ + kTopOffset > pageHeight_ - bottomMargin_) {
    endPage();
    startPage();
    y_ = 0;
    return;
  }
  // A feed past the perforation carries on at the same distance into the next sheet.
  while (y_ + kTopOffset >= pageHeight_) {
    const std::int32_t oldHeight = pageHeight_;
    endPage();
    startPage();
    y_ -= oldHeight;
  }
}

// --- Interpreter ------------------------------------------------------------------------

void PrinterEscp::interpret(std::uint8_t byte) {
  switch (parseState_) {
    case ParseState::text:
      textByte(byte);
      return;
    case ParseState::escape:
      beginCommand(byte);
      return;
    case ParseState::parameters:
      params_[paramIndex_++] = byte;
      if (paramIndex_ == paramsNeeded_) runCommand();
      return;
    case ParseState::graphics:
      graphicsByte(byte);
      if (--remaining_ == 0) parseState_ = ParseState::text;
      return;
    case ParseState::skipData:
      if (--remaining_ == 0) parseState_ = ParseState::text;
      return;
    case ParseState::skipList:
      if (byte == 0 || ++listCount_ >= kMaxListEntries) parseState_ = ParseState::text;
      return;
  }
}

void PrinterEscp::textByte(std::uint8_t byte) {
  switch (byte) {
    case 8:  // BS
      x_ = std::max(x_ - characterWidth(), 0);
      return;
    case 9: {  // HT: a stop every eight characters
      const std::int32_t stop = 8 * characterWidth();
      if (stop > 0) x_ = (x_ / stop + 1) * stop;
      return;
    }
    case 10:  // LF
      feed(lineSpacing_);
      x_ = 0;
      return;
    case 12:  // FF
      endPage();
      startPage();
      x_ = 0;
      y_ = 0;
      return;
    case 13:  // CR
      if (lineFeedOnCr_) feed(lineSpacing_);
      x_ = 0;
      return;
    case 15:  // SI
      condensed_ = true;
      return;
    case 18:  // DC2
      condensed_ = false;
      return;
    case kEsc:
      parseState_ = ParseState::escape;
      return;
    default:
      if (byte >= escp::kFirstGlyph && byte <= escp::kLastGlyph) printCharacter(byte);
      return;
  }
}

void PrinterEscp::beginCommand(std::uint8_t command) {
  command_ = command;
  paramIndex_ = 0;
  paramsNeeded_ = escp::parameterCount(command);
  parseState_ = ParseState::parameters;
  if (paramsNeeded_ == 0) runCommand();
}

void PrinterEscp::runCommand() {
  // Commands that start data or a list set their own state below.
  parseState_ = ParseState::text;
  const std::uint8_t n = params_[0];
  switch (command_) {
    case '0':
      lineSpacing_ = 90;  // 1/8 inch
      return;
    case '1':
      lineSpacing_ = 70;  // 7/72 inch
      return;
    case '2':
      lineSpacing_ = 120;  // 1/6 inch
      return;
    case '3':  // n/180 inch on 24 pins, n/216 on 9
      lineSpacing_ = pins9Or24((10 * n + 1) / 3, n * 4);
      return;
    case 'A':  // n/60 inch on 24 pins, n/72 on 9
      lineSpacing_ = pins9Or24(n * 10, n * 12);
      return;
    case 'J':
      feed(pins9Or24((10 * n + 1) / 3, n * 4));
      return;
    case '$':
      x_ = static_cast<std::int32_t>(word(params_[0], params_[1])) * 12;
      return;
    case '\\': {
      const auto step = static_cast<std::int16_t>(word(params_[0], params_[1]));
      x_ = std::max(x_ + step * pins9Or24(6, 4), 0);
      return;
    }
    case '<':
      x_ = 0;
      return;
    case '@':
      if (!pageStarted_) startPage();
      x_ = 0;
      initializeSettings();
      return;
    case 'M':
      charWidth_ = 60;
      return;
    case 'P':
      charWidth_ = 72;
      return;
    case 'g':
      charWidth_ = 48;
      return;
    case 'C':
      if (paramsNeeded_ == 1 && n == 0) {
        // ESC C 0 m: the length in whole inches follows.
        paramsNeeded_ = 2;
        parseState_ = ParseState::parameters;
        return;
      }
      if (paramsNeeded_ == 1) {
        setPageLength(n * lineSpacing_);
      } else if (params_[1] > 0) {
        setPageLength(params_[1] * 720);
      }
      bottomMargin_ = 0;
      return;
    case 'N':
      bottomMargin_ = n * lineSpacing_;
      return;
    case 'O':
      bottomMargin_ = 0;
      return;
    case 'K':
      beginBitImage(60, 8, pins9Or24(10, 12), word(params_[0], params_[1]));
      return;
    case 'L':
    case 'Y':
      beginBitImage(120, 8, pins9Or24(10, 12), word(params_[0], params_[1]));
      return;
    case 'Z':
      beginBitImage(240, 8, pins9Or24(10, 12), word(params_[0], params_[1]));
      return;
    case '*':
      beginEscStar(params_[0], word(params_[1], params_[2]));
      return;
    case '^':
      skip(2 * static_cast<std::uint64_t>(word(params_[1], params_[2])));
      return;
    case '(':
      skip(word(params_[1], params_[2]));
      return;
    case 'B':
    case 'D':
    case 'b':
      listCount_ = 0;
      parseState_ = ParseState::skipList;
      return;
    default:
      // Unknown commands and settings this printer renders without: parameters dropped.
      return;
  }
}

void PrinterEscp::skip(std::uint64_t bytes) {
  remaining_ = bytes;
  if (bytes > 0) parseState_ = ParseState::skipData;
}

void PrinterEscp::beginBitImage(std::int32_t columnsPerInch, std::int32_t columnBits,
                                std::int32_t dotPitch, std::uint32_t columns) {
  if (columns == 0) return;
  columnStep_ = 720 / columnsPerInch;
  columnBits_ = columnBits;
  dotPitch_ = dotPitch;
  columnByte_ = 0;
  remaining_ = static_cast<std::uint64_t>(columns) * static_cast<std::uint64_t>(columnBits / 8);
  parseState_ = ParseState::graphics;
}

void PrinterEscp::beginEscStar(std::uint8_t mode, std::uint32_t columns) {
  const std::optional<escp::BitImageMode> density = escp::bitImageMode(mode);
  if (head() == PrintHead::pins24) {
    if (!density) {
      // An unknown mode is taken as the finest 24-dot one so its data lines up.
      beginBitImage(180, 24, 4, columns);
      return;
    }
    beginBitImage(density->columnsPerInch, density->dotsPerColumn,
                  density->dotsPerColumn == 8 ? 12 : 4, columns);
    return;
  }
  if (density && density->dotsPerColumn == 8) {
    beginBitImage(density->columnsPerInch, 8, 10, columns);
    return;
  }
  // A 9-pin head cannot print 24-dot columns; their data passes unprinted.
  skip(static_cast<std::uint64_t>(columns) * (mode < 32 ? 1 : 3));
}

void PrinterEscp::graphicsByte(std::uint8_t byte) {
  if (pageStarted_ && x_ < printableWidth() && byte != 0) {
    // A 24-pin head fills an 8-dot column with three pins per dot row.
    const PrintHead pins = head();
    const std::int32_t repeats = pins == PrintHead::pins24 && columnBits_ == 8 ? 3 : 1;
    const std::int32_t step = dotPitch_ / repeats;
    for (std::int32_t i = 0; i < 8; ++i) {
      if ((byte & (0x80u >> i)) == 0) continue;
      const std::int32_t top = y_ + (columnByte_ * 8 + i) * dotPitch_;
      for (std::int32_t k = 0; k < repeats; ++k) stamp(pins, x_, top + k * step);
    }
  }
  if (++columnByte_ == columnBits_ / 8) {
    x_ += columnStep_;
    columnByte_ = 0;
  }
}

void PrinterEscp::printCharacter(std::uint8_t code) {
  const std::int32_t width = characterWidth();
  if (x_ > 0 && x_ + width > printableWidth()) {
    feed(lineSpacing_);
    x_ = 0;
  }
  if (code != ' ' && pageStarted_ &&
      sheet_.blit(glyphs_.cell(head(), width, code), x_ + kLeftMargin, y_ + kTopOffset)) {
    hasContent_ = true;
    changedSinceSnapshot_ = true;
  }
  x_ += width;
}

void PrinterEscp::stamp(PrintHead pins, std::int32_t x, std::int32_t y) {
  if (sheet_.dot(pins, x + kLeftMargin, y + kTopOffset)) {
    hasContent_ = true;
    changedSinceSnapshot_ = true;
  }
}

}  // namespace velbra::logic::hardware
