#pragma once
// The sheet in the printer at 720 dots per inch, one bit per dot position, and the round
// dots the two print heads leave on it.
//
// Below the sheet hangs an overflow bitmap of the same shape: the top of the next sheet,
// where the lower pins land when a line straddles the perforation. It is made on the first
// dot that falls there and becomes (or is copied into) the next sheet. The sheet's own
// bitmap is made the same way, so blank sheets fed through cost no memory.

#include <cstdint>
#include <vector>

#include "contracts/hardware/printer.hpp"

namespace velbra::logic::hardware::escp {

enum class PrintHead : std::uint8_t { pins9, pins24 };

// A one-bit picture: `height` rows of `width` / 8 bytes, most significant bit leftmost.
struct DotBitmap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> bits;

  static DotBitmap blank(std::int32_t width, std::int32_t height);
  bool test(std::int32_t px, std::int32_t row) const;
  // Sets pixels first..last of one row, clipped to the width; answers whether any lay
  // inside. The row must exist.
  bool span(std::int32_t row, std::int32_t first, std::int32_t last);
  // One dot of the head centred at (cx, cy), clipped to the bitmap.
  void dot(PrintHead head, std::int32_t cx, std::int32_t cy);
};

// A small picture to be ORed onto the sheet, placed by its top-left corner relative to an
// origin. `inked` holds, per image row, the first and one-past-last byte with ink (equal
// when the row is blank); `finish` fills it once the image is drawn.
struct DotCell {
  struct ByteRange {
    std::int32_t first = 0;
    std::int32_t end = 0;
  };
  std::int32_t left = 0;
  std::int32_t top = 0;
  DotBitmap image;
  std::vector<ByteRange> inked;
  bool blank = true;

  void finish();
};

class DotSheet final {
 public:
  bool loaded() const { return loaded_; }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  bool overflowHasContent() const { return overflowHasContent_; }

  // Loads a sheet; the overflow becomes its top and is emptied. Answers whether that top
  // carried dots.
  bool load(std::int32_t width, std::int32_t height);
  // Sheet and overflow take `height` rows: new rows blank, rows beyond dropped.
  void resize(std::int32_t height);
  void dropOverflow();

  // One dot centred at sheet pixel (cx, cy). Answers whether any of it fell on the sheet
  // itself (as opposed to the overflow or nowhere).
  bool dot(PrintHead head, std::int32_t cx, std::int32_t cy);
  // ORs a cell onto the sheet with its origin at sheet pixel (px, row), with the same
  // clipping and overflow as single dots. Answers whether any ink fell on the sheet itself.
  bool blit(const DotCell& cell, std::int32_t px, std::int32_t row);

  // The sheet as a page record: a copy for a snapshot, or the bitmap itself when the sheet
  // is ejected (which leaves no sheet loaded). A sheet without a dot gives blank bits.
  contracts::hardware::PrinterPage copy(bool updated) const;
  contracts::hardware::PrinterPage eject(bool updated);
  // Ejects the sheet unseen.
  void discard();

  // Read access for tests and tools: 1 when the pixel is inked; 0 outside.
  bool pixel(std::int32_t px, std::int32_t row) const;
  bool overflowPixel(std::int32_t px, std::int32_t row) const;

 private:
  using Bitmap = DotBitmap;

  static void resizeRows(Bitmap& bitmap, std::int32_t height);
  // The bitmap a sheet row lands in (made on first use) and the row within it; null for
  // rows off both.
  Bitmap* rowTarget(std::int32_t row, std::int32_t& local);

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  bool loaded_ = false;
  Bitmap page_;
  Bitmap overflow_;
  bool overflowHasContent_ = false;
};

}  // namespace velbra::logic::hardware::escp
