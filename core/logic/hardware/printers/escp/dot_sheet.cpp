#include "logic/hardware/printers/escp/dot_sheet.hpp"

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

struct DotShape {
  const std::int32_t* halfWidths;
  std::int32_t rows;
};

DotShape shapeOf(PrintHead head) {
  if (head == PrintHead::pins9)
    return {kPins9Dot.data(), static_cast<std::int32_t>(kPins9Dot.size())};
  return {kPins24Dot.data(), static_cast<std::int32_t>(kPins24Dot.size())};
}

}  // namespace

// --- DotBitmap --------------------------------------------------------------------------

DotBitmap DotBitmap::blank(std::int32_t width, std::int32_t height) {
  DotBitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.bits.assign(static_cast<std::size_t>(width / 8) * static_cast<std::size_t>(height), 0);
  return bitmap;
}

bool DotBitmap::test(std::int32_t px, std::int32_t row) const {
  if (bits.empty() || px < 0 || px >= width || row < 0 || row >= height) return false;
  const std::size_t index = static_cast<std::size_t>(row) * static_cast<std::size_t>(width / 8) +
                            static_cast<std::size_t>(px >> 3);
  return (bits[index] & (0x80u >> (px & 7))) != 0;
}

bool DotBitmap::span(std::int32_t row, std::int32_t first, std::int32_t last) {
  first = std::max(first, 0);
  last = std::min(last, width - 1);
  if (first > last) return false;
  std::uint8_t* line = &bits[static_cast<std::size_t>(row) * static_cast<std::size_t>(width / 8)];
  const std::int32_t firstByte = first >> 3;
  const std::int32_t lastByte = last >> 3;
  const auto head = static_cast<std::uint8_t>(0xFFu >> (first & 7));
  const auto tail = static_cast<std::uint8_t>(0xFFu << (7 - (last & 7)));
  if (firstByte == lastByte) {
    line[firstByte] |= head & tail;
    return true;
  }
  line[firstByte] |= head;
  for (std::int32_t byte = firstByte + 1; byte < lastByte; ++byte) line[byte] = 0xFF;
  line[lastByte] |= tail;
  return true;
}

void DotBitmap::dot(PrintHead head, std::int32_t cx, std::int32_t cy) {
  const DotShape shape = shapeOf(head);
  const std::int32_t top = cy - shape.rows / 2;
  for (std::int32_t i = 0; i < shape.rows; ++i) {
    const std::int32_t row = top + i;
    if (row < 0 || row >= height) continue;
    span(row, cx - shape.halfWidths[i], cx + shape.halfWidths[i]);
  }
}

void DotCell::finish() {
  const std::int32_t stride = image.width / 8;
  inked.assign(static_cast<std::size_t>(image.height), ByteRange{});
  blank = true;
  for (std::int32_t r = 0; r < image.height; ++r) {
    const std::uint8_t* row = &image.bits[static_cast<std::size_t>(r * stride)];
    std::int32_t first = 0;
    while (first < stride && row[first] == 0) ++first;
    if (first == stride) continue;
    std::int32_t end = stride;
    while (row[end - 1] == 0) --end;
    inked[static_cast<std::size_t>(r)] = {first, end};
    blank = false;
  }
}

// --- DotSheet ---------------------------------------------------------------------------

bool DotSheet::load(std::int32_t width, std::int32_t height) {
  width_ = width;
  height_ = height;
  loaded_ = true;
  if (!overflow_.bits.empty() && overflow_.width == width && overflow_.height == height) {
    page_ = std::move(overflow_);
  } else {
    page_ = Bitmap{width, height, {}};
    if (!overflow_.bits.empty()) {
      page_ = Bitmap::blank(width, height);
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
  bitmap.height = height;
  // A bitmap not made yet will be made at the new height.
  if (bitmap.bits.empty()) return;
  bitmap.bits.resize(static_cast<std::size_t>(bitmap.width / 8) * static_cast<std::size_t>(height),
                     0);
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

DotSheet::Bitmap* DotSheet::rowTarget(std::int32_t row, std::int32_t& local) {
  if (row < 0) return nullptr;
  if (row < height_) {
    if (page_.bits.empty()) page_ = Bitmap::blank(width_, height_);
    local = row;
    return &page_;
  }
  if (row < 2 * height_) {
    if (overflow_.bits.empty()) overflow_ = Bitmap::blank(width_, height_);
    local = row - height_;
    return &overflow_;
  }
  return nullptr;
}

bool DotSheet::dot(PrintHead head, std::int32_t cx, std::int32_t cy) {
  if (!loaded()) return false;
  const DotShape shape = shapeOf(head);
  const std::int32_t top = cy - shape.rows / 2;
  bool onPage = false;
  if (top >= 0 && top + shape.rows <= height_ && !page_.bits.empty()) {
    // The usual case: the whole dot on the sheet.
    for (std::int32_t i = 0; i < shape.rows; ++i) {
      onPage |= page_.span(top + i, cx - shape.halfWidths[i], cx + shape.halfWidths[i]);
    }
    return onPage;
  }
  for (std::int32_t i = 0; i < shape.rows; ++i) {
    std::int32_t local = 0;
    Bitmap* target = rowTarget(top + i, local);
    if (target == nullptr) continue;
    const bool inked = target->span(local, cx - shape.halfWidths[i], cx + shape.halfWidths[i]);
    if (target == &page_) {
      onPage |= inked;
    } else {
      overflowHasContent_ |= inked;
    }
  }
  return onPage;
}

bool DotSheet::blit(const DotCell& cell, std::int32_t px, std::int32_t row) {
  if (!loaded() || cell.blank) return false;
  const std::int32_t left = px + cell.left;
  // Floor division: the cell may start left of the sheet.
  const std::int32_t firstByte = left >= 0 ? left >> 3 : -((7 - left) >> 3);
  const std::int32_t shift = left - firstByte * 8;
  const std::int32_t cellStride = cell.image.width / 8;
  const std::int32_t stride = width_ / 8;
  bool onPage = false;
  for (std::int32_t r = 0; r < cell.image.height; ++r) {
    const DotCell::ByteRange range = cell.inked[static_cast<std::size_t>(r)];
    if (range.first == range.end) continue;
    std::int32_t local = 0;
    Bitmap* target = rowTarget(row + cell.top + r, local);
    if (target == nullptr) continue;
    const std::uint8_t* source = &cell.image.bits[static_cast<std::size_t>(r * cellStride)];
    std::uint8_t* line =
        &target->bits[static_cast<std::size_t>(local) * static_cast<std::size_t>(stride)];
    bool inked = false;
    // Each source byte lands across two sheet bytes when the cell is not byte-aligned.
    std::uint32_t carry = 0;
    for (std::int32_t i = range.first; i <= range.end; ++i) {
      const std::uint32_t byte = i < range.end ? source[i] : 0;
      const auto out = static_cast<std::uint8_t>((carry << (8 - shift)) | (byte >> shift));
      carry = byte;
      const std::int32_t to = firstByte + i;
      if (out == 0 || to < 0 || to >= stride) continue;
      line[to] |= out;
      inked = true;
    }
    if (target == &page_) {
      onPage |= inked;
    } else {
      overflowHasContent_ |= inked;
    }
  }
  return onPage;
}

contracts::hardware::PrinterPage DotSheet::copy(bool updated) const {
  if (page_.bits.empty()) return {width_, height_, Bitmap::blank(width_, height_).bits, updated};
  return {width_, height_, page_.bits, updated};
}

contracts::hardware::PrinterPage DotSheet::eject(bool updated) {
  contracts::hardware::PrinterPage page{width_, height_, std::move(page_.bits), updated};
  if (page.bits.empty()) page.bits = Bitmap::blank(width_, height_).bits;
  page_ = Bitmap{};
  loaded_ = false;
  return page;
}

void DotSheet::discard() {
  page_ = Bitmap{};
  loaded_ = false;
}

bool DotSheet::pixel(std::int32_t px, std::int32_t row) const {
  return page_.test(px, row);
}

bool DotSheet::overflowPixel(std::int32_t px, std::int32_t row) const {
  return overflow_.test(px, row);
}

}  // namespace velbra::logic::hardware::escp
