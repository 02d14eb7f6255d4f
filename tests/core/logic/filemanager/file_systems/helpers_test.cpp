// Text helpers and sector-image helpers shared by the file systems.

#include <cstring>

#include <gtest/gtest.h>

#include "logic/filemanager/sector_image.hpp"
#include "logic/filemanager/text_helpers.hpp"

namespace velbra::logic::filemanager {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& s) {
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

TEST(TextHelpers, WindowsFileName) {
  const std::pair<std::string, std::string> cases[] = {
      {"CON.", "CON"},     {"A:B", "A_B"},          {" . . ", "_"},
      {"", "_"},           {"a<b>c\"d", "a_b_c_d"}, {"x/y\\z|q?w*", "x_y_z_q_w_"},
      {"tab\tx", "tab_x"}, {"name. ", "name"},      {"中文.txt", "中文.txt"}};
  for (const auto& [in, out] : cases)
    EXPECT_EQ(windowsFileName(in), out) << "input \"" << in << "\"";
}

TEST(TextHelpers, FileNameOf) {
  EXPECT_EQ(fileNameOf("a/b\\c.dsk"), "c.dsk");
  EXPECT_EQ(fileNameOf("c:\\disks\\x.do"), "x.do");
  EXPECT_EQ(fileNameOf("plain"), "plain");
  EXPECT_EQ(fileNameOf("folder/"), "");
}

TEST(TextHelpers, Base64) {
  EXPECT_EQ(encodeBase64({}), "");
  EXPECT_EQ(encodeBase64(bytesOf("f")), "Zg==");
  EXPECT_EQ(encodeBase64(bytesOf("fo")), "Zm8=");
  EXPECT_EQ(encodeBase64(bytesOf("foo")), "Zm9v");
  EXPECT_EQ(encodeBase64(bytesOf("foobar")), "Zm9vYmFy");
  const std::vector<std::uint8_t> high = {0xFF, 0xFE, 0xFD};
  EXPECT_EQ(encodeBase64(high), "//79");
}

TEST(TextHelpers, Cp437AndUtf8) {
  EXPECT_EQ(cp437ToUtf8(std::vector<std::uint8_t>{0x41, 0x07, 0xB0}), "A?\u2591");
  EXPECT_EQ(cp437ToUtf8(std::vector<std::uint8_t>{0x80, 0xFF, 0x7F, 0x00}), "\u00C7\u00A0??");
  std::string out;
  appendUtf8(out, 0x41);
  appendUtf8(out, 0xE9);
  appendUtf8(out, 0x4E2D);
  EXPECT_EQ(out, "A\u00E9\u4E2D");
}

TEST(TextHelpers, CaseAndPrintable) {
  EXPECT_TRUE(equalsIgnoreCase("HELLO", "hello"));
  EXPECT_FALSE(equalsIgnoreCase("HELLO", "hell"));
  EXPECT_FALSE(equalsIgnoreCase("\xC3\x89", "\xC3\xA9"));  // bytes above 0x7F compare exactly
  EXPECT_EQ(toUpperAscii("abc\xC3\xA9z"), "ABC\xC3\xA9Z");
  EXPECT_EQ(toLowerAscii("ABC-Z"), "abc-z");
  EXPECT_TRUE(isPrintableAscii(" ~"));
  EXPECT_FALSE(isPrintableAscii("a\x7F"));
  EXPECT_EQ(formatTimestamp({2026, 11, 25, 14, 30, 59}), "2026-11-25 14:30");
  const auto now = localNow();
  EXPECT_GE(now.year, 2024);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
}

std::vector<std::uint8_t> twoImg(std::uint32_t format, std::uint32_t flags, std::uint32_t blocks,
                                 std::uint32_t dataOffset, std::uint32_t dataLength,
                                 std::size_t payload) {
  std::vector<std::uint8_t> f(64, 0);
  std::memcpy(f.data(), "2IMG", 4);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  f[8] = 64;
  f[10] = 1;
  put32(12, format);
  put32(16, flags);
  put32(20, blocks);
  put32(24, dataOffset);
  put32(28, dataLength);
  f.resize(64 + payload, 0);
  return f;
}

TEST(SectorImage, TwoImgHeaders) {
  const auto prodos = unwrapSectorImage(twoImg(1, 0, 280, 64, 0, 143360));
  EXPECT_EQ(prodos.offset, 64u);
  EXPECT_EQ(prodos.length, 143360u);
  EXPECT_EQ(prodos.container, SectorImageView::kProdosOrder2img);

  const auto dos =
      unwrapSectorImage(twoImg(0, 0x80000100u | 7, 0, 0, 143360, 143360));  // offset 0 -> 64
  EXPECT_EQ(dos.offset, 64u);
  EXPECT_EQ(dos.container, SectorImageView::kDosOrder2img);
  EXPECT_EQ(dos.volume, 7);
  EXPECT_TRUE(dos.locked);

  const auto nib = unwrapSectorImage(twoImg(2, 0, 0, 64, 232960, 232960));
  EXPECT_EQ(nib.container, SectorImageView::kNibble2img);

  struct Bad {
    const char* why;
    std::vector<std::uint8_t> file;
  };
  const Bad bad[] = {{"nibbles of the wrong length", twoImg(2, 0, 0, 64, 232000, 232000)},
                     {"DOS order without a length", twoImg(0, 0, 280, 64, 0, 143360)},
                     {"length past the end", twoImg(0, 0, 0, 64, 143361, 143360)},
                     {"too short for a disk", twoImg(0, 0, 0, 64, 1024, 1024)},
                     {"unknown format", twoImg(3, 0, 0, 64, 143360, 143360)}};
  for (const Bad& b : bad) {
    const auto view = unwrapSectorImage(b.file);
    EXPECT_EQ(view.offset, 0u) << b.why;
    EXPECT_EQ(view.length, b.file.size()) << b.why;
    EXPECT_EQ(view.container, SectorImageView::kRaw) << b.why;
  }
}

TEST(SectorImage, MacBinaryHeader) {
  std::vector<std::uint8_t> file(128 + 143360 + 50, 0);
  file[1] = 4;
  std::memcpy(file.data() + 2, "DISK", 4);
  file[122] = 0x81;
  file[123] = 0x81;
  file[83] = 0x00;
  file[84] = 0x02;
  file[85] = 0x30;
  file[86] = 0x00;  // data fork 143360
  const auto view = unwrapSectorImage(file);
  EXPECT_EQ(view.offset, 128u);
  EXPECT_EQ(view.length, 143360u);
  file[84] = 0xFF;  // fork longer than the file: the rest of the file
  EXPECT_EQ(unwrapSectorImage(file).length, file.size() - 128);
}

TEST(SectorImage, TrackCounts) {
  const std::pair<std::uint64_t, int> cases[] = {
      {143360, 35}, {143403, 35}, {143488, 35}, {143300, 34}, {147456, 36}, {163840, 40},
      {143365, 0},  {151000, 0},  {163841, 0},  {0, 0},       {116480, 0}};
  for (auto [length, tracks] : cases) EXPECT_EQ(sectorImageTracks(length), tracks) << length;
}

TEST(SectorImage, ProbesTheOrderFromCatalogOrDirectory) {
  std::vector<std::uint8_t> dos(143360, 0);
  for (int i = 1; i <= 15; ++i) dos[17 * 4096 + i * 256 + 2] = static_cast<std::uint8_t>(i - 1);
  EXPECT_EQ(probeSectorOrder(dos), 1);

  std::vector<std::uint8_t> prodos(143360, 0);
  const int links[4][2] = {{0, 3}, {2, 4}, {3, 5}, {4, 0}};
  for (int b = 2; b <= 5; ++b) {
    prodos[b * 512] = static_cast<std::uint8_t>(links[b - 2][0]);
    prodos[b * 512 + 2] = static_cast<std::uint8_t>(links[b - 2][1]);
  }
  EXPECT_EQ(probeSectorOrder(prodos), 2);
  EXPECT_EQ(probeSectorOrder(std::vector<std::uint8_t>(143360, 0)), 0);
  EXPECT_EQ(probeSectorOrder(std::vector<std::uint8_t>(73727, 0)), 0);
}

TEST(SectorImage, ReadingAndWritingKeepsTheImage) {
  std::vector<std::uint8_t> image(143360);
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  const auto original = image;
  for (auto numbering : {SectorNumbering::kDos, SectorNumbering::kProdos}) {
    for (auto order : {ImageOrder::kDos, ImageOrder::kProdos}) {
      const auto sectors = readSectors(image, 0, order, numbering, 35, 16);
      writeSectors(image, 0, order, numbering, 35, 16, sectors);
      EXPECT_EQ(image, original);
    }
  }
  // ProDOS block 2 of a DOS-order image is DOS sectors 11 and 10 of track 0.
  const auto blocks = readSectors(image, 0, ImageOrder::kDos, SectorNumbering::kProdos, 35, 16);
  EXPECT_TRUE(std::equal(blocks.begin() + 1024, blocks.begin() + 1280, image.begin() + 11 * 256));
  EXPECT_TRUE(std::equal(blocks.begin() + 1280, blocks.begin() + 1536, image.begin() + 10 * 256));
  // Short images read as zeros where they end.
  std::vector<std::uint8_t> shortImage(4096 + 100, 1);
  const auto padded = readSectors(shortImage, 0, ImageOrder::kDos, SectorNumbering::kDos, 2, 16);
  EXPECT_EQ(padded[4096], 0);
  EXPECT_EQ(padded[0], 1);
  const auto thirteen =
      readSectors(shortImage, 100, ImageOrder::kDos, SectorNumbering::kDos, 2, 13);
  EXPECT_EQ(thirteen.size(), 2u * 3328);
  EXPECT_EQ(thirteen[4095], 1);
  EXPECT_EQ(thirteen[4096], 0);
}

}  // namespace
}  // namespace velbra::logic::filemanager
