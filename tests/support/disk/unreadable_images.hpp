#pragma once
// Small images of kinds the media library does not read, each built here with just the
// structure that names it: 800 KB ProDOS and Pascal volumes (raw and in a 2IMG), a Macintosh
// HFS volume, a WOZ of a 3.5-inch disk and a WOZ holding flux records only. With each, the
// words that must say why it cannot be read.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace velbra::testsupport {

struct UnreadableImage {
  std::string name;  // file name with its extension
  std::vector<std::uint8_t> bytes;
  std::string why;  // part of the reason the library gives
};

namespace unreadable_detail {

inline void put16(std::vector<std::uint8_t>& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// 1600 blocks; block 2 holds the volume directory's first block.
inline std::vector<std::uint8_t> prodos800k() {
  std::vector<std::uint8_t> b(819200);
  const std::size_t d = 1024;
  put16(b, d + 2, 3);  // next directory block
  b[d + 4] = 0xF5;     // volume header, name length 5
  std::memcpy(&b[d + 5], "BIG35", 5);
  b[d + 0x23] = 0x27;     // entry length
  b[d + 0x24] = 13;       // entries per block
  put16(b, d + 0x27, 6);  // bitmap block
  put16(b, d + 0x29, 1600);
  return b;
}

inline std::vector<std::uint8_t> pascal800k() {
  std::vector<std::uint8_t> b(819200);
  const std::size_t d = 1024;
  put16(b, d + 2, 6);  // last directory block + 1
  b[d + 6] = 5;
  std::memcpy(&b[d + 7], "PAS35", 5);
  put16(b, d + 14, 1600);
  return b;
}

inline std::vector<std::uint8_t> hfs800k() {
  std::vector<std::uint8_t> b(819200);
  b[1024] = 'B';  // the master directory block's signature
  b[1025] = 'D';
  b[1024 + 36] = 5;
  std::memcpy(&b[1024 + 37], "MacHD", 5);
  return b;
}

inline std::vector<std::uint8_t> in2img(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> b(64);
  std::memcpy(b.data(), "2IMG", 4);
  std::memcpy(b.data() + 4, "VLBR", 4);
  put16(b, 8, 64);
  put16(b, 10, 1);
  put32(b, 12, 1);  // ProDOS order
  put32(b, 20, static_cast<std::uint32_t>(data.size() / 512));
  put32(b, 24, 64);
  put32(b, 28, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

inline void chunk(std::vector<std::uint8_t>& b, const char* id,
                  const std::vector<std::uint8_t>& data) {
  const std::size_t at = b.size();
  b.resize(at + 8);
  std::memcpy(&b[at], id, 4);
  put32(b, at + 4, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
}

// A WOZ 2 file: disk type 1 (5.25-inch) or 2 (3.5-inch); with bit tracks (one per map entry)
// or, flux-only, an empty track map and a FLUX map.
inline std::vector<std::uint8_t> woz(int diskType, bool fluxOnly) {
  std::vector<std::uint8_t> b = {'W', 'O', 'Z', '2', 0xFF, 0x0A, 0x0D, 0x0A, 0, 0, 0, 0};
  std::vector<std::uint8_t> info(60);
  info[0] = fluxOnly ? 3 : 2;  // INFO version
  info[1] = static_cast<std::uint8_t>(diskType);
  info[2] = 1;  // write protected
  std::memcpy(&info[5], "Velbra test", 11);
  for (std::size_t i = 16; i < 37; ++i) info[i] = ' ';
  info[37] = diskType == 2 ? 2 : 1;  // sides
  info[39] = 32;                     // optimal bit timing
  chunk(b, "INFO", info);
  std::vector<std::uint8_t> map(160, 0xFF);
  if (!fluxOnly) map[0] = 0;
  chunk(b, "TMAP", map);
  // One track record (3 blocks from block 3 on) when there are bit tracks.
  std::vector<std::uint8_t> trks(1280 + (fluxOnly ? 512 : 1536));
  put16(trks, 0, 3);
  put16(trks, 2, 3);
  put32(trks, 4, fluxOnly ? 0 : 12000);
  for (std::size_t i = 1280; i < trks.size(); ++i) trks[i] = 0x96;
  chunk(b, "TRKS", trks);
  if (fluxOnly) {
    std::vector<std::uint8_t> flux(160, 0xFF);
    flux[0] = 0;
    chunk(b, "FLUX", flux);
  }
  return b;
}

}  // namespace unreadable_detail

inline std::vector<UnreadableImage> unreadableImages() {
  using namespace unreadable_detail;
  return {
      {"prodos800k.po", prodos800k(),
       "这是 800 KB 的 ProDOS 卷（3.5 英寸盘）；媒体库只读 5.25 英寸"},
      {"prodos800k.2mg", in2img(prodos800k()), "这是 800 KB 的 ProDOS 卷（3.5 英寸盘）"},
      {"pascal800k.po", pascal800k(), "这是 800 KB 的 Apple Pascal 卷（3.5 英寸盘）"},
      {"hfs800k.dsk", hfs800k(), "这是 Macintosh 的 HFS 卷；媒体库不读 HFS"},
      {"disk35.woz", woz(2, false), "这是 3.5 英寸磁盘的 WOZ 镜像；媒体库只读 5.25 英寸"},
      {"flux.woz", woz(1, true), "只有磁通记录（FLUX 块），没有位流轨道"},
  };
}

// Hybrid disks: one 140 KB image that two file systems share. `blankDos` and `blankProdos` are
// the library's own blank DOS 3.3 (.do) and ProDOS (.po) images.
// DOS 3.3 beside ProDOS: the ProDOS blank with a DOS VTOC on track 17 (sector 0 lies at the
// track's start in both sector orders).
inline std::vector<std::uint8_t> dosProdosHybrid(const std::vector<std::uint8_t>& blankDos,
                                                 std::vector<std::uint8_t> blankProdos) {
  std::memcpy(&blankProdos[17 * 4096], &blankDos[17 * 4096], 256);
  return blankProdos;
}

// CP/M beside DOS 3.3: the DOS blank with a CP/M directory on track 3 holding one file.
inline std::vector<std::uint8_t> dosCpmHybrid(std::vector<std::uint8_t> blankDos) {
  std::memset(&blankDos[3 * 4096], 0xE5, 4096);
  std::uint8_t* e = &blankDos[3 * 4096];  // physical sector 0 sits first in DOS order
  e[0] = 0;
  std::memcpy(e + 1, "HELLO   TXT", 11);
  e[12] = 0;
  e[13] = 0;
  e[14] = 0;
  e[15] = 1;  // one record
  std::memset(e + 16, 0, 16);
  e[16] = 8;  // its allocation block
  return blankDos;
}

}  // namespace velbra::testsupport
