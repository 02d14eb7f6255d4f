#include "logic/hardware/printer_escp/dot_sheet.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace velbra::logic::hardware::escp {
namespace {

// Half-widths of a dot, row by row from its top. The 9-pin wires are thicker (about 1/80
// inch) than the 24-pin ones (about 1/144 inch).
constexpr std::array<std::int32_t, 9> kPins9Dot = {1, 2, 3, 4, 4, 4, 3, 2, 1};
constexpr std::array<std::int32_t, 5> kPins24Dot = {1, 2, 2, 2, 1};

}  // namespace

DotSheet::Bitmap DotSheet::blank(std::int32_t width, std::int32_t height) {
  Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.bits.assign(static_cast<std::size_t>(width / 8) * static_cast<std::size_t>(height), 0);
  return bitmap;
}

bool DotSheet::load(std::int32_t width, std::int32_t height) {
  width_ = width;
  height_ = height;
  loaded_ = true;
  if (!overflow_.bits.empty() && overflow_.width == width && overflow_.height == height) {
    page_ = std::move(overflow_);
  } else {
    page_ = Bitmap{width, height, {}};
    if (!overflow_.bits.empty()) {
      page_ = blank(width, height);
      const std::size_t rows = static_cast<std::size_t>(std::min(height, overflow_.height));
      const std::size_t toStride = static_cast<std::size_t>(width / 8);
      const std::size_t fromStride = static_cast<std::size_t>(overflow_.width / 8);
      const std::size_t rowBytes = std::min(toStride, fromStride);
      for (std::size_t row = 0; row < rows; ++row) {
        std::memcpy(&page_.bits[row * toStride], &overflow_.bits[row * fromStride], rowBytes);
      }
    }
  }
  const bool carried = overflowHasContent_;
  dropOverflow();
  return carried;
}

void DotSheet::resizeRows(Bitmap& bitmap, std::int32_t height) {
  if (bitmap.bits.empty()) {
    // Not made yet: it will be made at the new height.
    bitmap.height = height;
    return;
  }
  bitmap.bits.resize(static_cast<std::size_t>(bitmap.width / 8) * static_cast<std::size_t>(height),
                     0);
  bitmap.height = height;
}

void DotSheet::resize(std::int32_t height) {
  height_ = height;
  resizeRows(page_, height);
  resizeRows(overflow_, height);
}

void DotSheet::dropOverflow() {
  overflow_ = Bitmap{};
  overflowHasContent_ = false;
}

bool DotSheet::span(Bitmap& bitmap, std::int32_t row, std::int32_t first, std::int32_t last) {
  first = std::max(first, 0);
  last = std::min(last, bitmap.width - 1);
  if (first > last) return false;
  std::uint8_t* line = &bitmap.bits[static_cast<std::size_t>(row) *
                                    static_cast<std::size_t>(bitmap.width / 8)];
  for (std::int32_t px = first; px <= last; ++px) {
    line[px >> 3] |= static_cast<std::uint8_t>(0x80u >> (px & 7));
  }
  return true;
}

bool DotSheet::dot(PrintHead head, std::int32_t cx, std::int32_t cy) {
  if (!loaded()) return false;
  const std::int32_t* widths = head == PrintHead::pins9 ? kPins9Dot.data() : kPins24Dot.data();
  const std::int32_t rows = head == PrintHead::pins9 ? 9 : 5;
  const std::int32_t top = cy - rows / 2;
  bool onPage = false;
  for (std::int32_t i = 0; i < rows; ++i) {
    const std::int32_t row = top + i;
    if (row < 0) continue;
    const std::int32_t first = cx - widths[i];
    const std::int32_t last = cx + widths[i];
    if (row < height_) {
      if (page_.bits.empty()) page_ = blank(width_, height_);
      onPage |= span(page_, row, first, last);
    } else if (row < 2 * height_) {
      if (overflow_.bits.empty()) overflow_ = blank(width_, height_);
      overflowHasContent_ |= span(overflow_, row - height_, first, last);
    }
  }
  return onPage;
}

contracts::hardware::PrinterPage DotSheet::copy(bool updated) const {
  if (page_.bits.empty()) return {width_, height_, blank(width_, height_).bits, updated};
  return {width_, height_, page_.bits, updated};
}

contracts::hardware::PrinterPage DotSheet::eject(bool updated) {
  contracts::hardware::PrinterPage page{width_, height_, std::move(page_.bits), updated};
  if (page.bits.empty()) page.bits = blank(width_, height_).bits;
  page_ = Bitmap{};
  loaded_ = false;
  return page;
}

void DotSheet::discard() {
  page_ = Bitmap{};
  loaded_ = false;
}

bool DotSheet::test(const Bitmap& bitmap, std::int32_t px, std::int32_t row) {
  if (bitmap.bits.empty() || px < 0 || px >= bitmap.width || row < 0 || row >= bitmap.height) {
    return false;
  }
  const std::size_t index =
      static_cast<std::size_t>(row) * static_cast<std::size_t>(bitmap.width / 8) +
      static_cast<std::size_t>(px >> 3);
  return (bitmap.bits[index] & (0x80u >> (px & 7))) != 0;
}

bool DotSheet::pixel(std::int32_t px, std::int32_t row) const { return test(page_, px, row); }

bool DotSheet::overflowPixel(std::int32_t px, std::int32_t row) const {
  return test(overflow_, px, row);
}

}  // namespace velbra::logic::hardware::escp
