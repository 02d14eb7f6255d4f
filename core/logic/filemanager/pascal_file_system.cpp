#include "logic/filemanager/pascal_file_system.hpp"

#include <algorithm>
#include <cstdio>

#include "logic/filemanager/byte_order.hpp"
#include "logic/filemanager/file_system_errors.hpp"
#include "logic/filemanager/sector_image.hpp"
#include "logic/filemanager/text_helpers.hpp"

namespace velbra::logic::filemanager {

namespace {

constexpr std::uint32_t kBlockBytes = 512;
constexpr std::size_t kDirectoryAt = 2 * kBlockBytes;
constexpr std::size_t kDirectoryBytes = 4 * kBlockBytes;
constexpr std::size_t kEntryBytes = 26;
constexpr std::uint32_t kFirstDataBlock = 6;
constexpr std::size_t kMaxNameBytes = 15;

std::string kindText(std::uint8_t kind) {
  static const char* const kNames[] = {"VOL",  "BAD",  "CODE", "TEXT", "INFO",
                                       "DATA", "GRAF", "FOTO", "SEC"};
  if (kind < 9) return kNames[kind];
  char text[8];
  std::snprintf(text, sizeof text, "$%02X", kind);
  return text;
}

std::string dateText(std::uint32_t word) {
  const int month = static_cast<int>(word & 0x0F);
  const int day = static_cast<int>((word >> 4) & 0x1F);
  const int year = static_cast<int>(word >> 9);
  if (word == 0 || day < 1 || month < 1 || month > 12) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year < 40 ? 2000 + year : 1900 + year, month,
                day);
  return text;
}

}  // namespace

PascalFileSystem::PascalFileSystem(std::span<const std::uint8_t> image,
                                   const contracts::filemanager::AppleFormatMatch& match)
    : ReadOnlyFileSystem("pascal", "Apple Pascal", 0),
      blocks_(readSectors(image, match.dataOffset,
                          match.prodosOrder ? ImageOrder::kProdos : ImageOrder::kDos,
                          SectorNumbering::kProdos, match.tracks, 16)) {
  const auto copyBlocks = static_cast<std::uint32_t>(blocks_.size() / kBlockBytes);
  const std::uint32_t header =
      blocks_.size() >= kDirectoryAt + 16 ? le16(&blocks_[kDirectoryAt + 14]) : 0;
  blockCount_ = std::min(copyBlocks, header);
}

std::uint64_t PascalFileSystem::Entry::size() const {
  std::uint64_t bytes = static_cast<std::uint64_t>(nextBlock - firstBlock) * kBlockBytes;
  if (lastBlockBytes >= 1 && lastBlockBytes <= 511) bytes -= kBlockBytes - lastBlockBytes;
  return bytes;
}

std::vector<PascalFileSystem::Entry> PascalFileSystem::readDirectory() const {
  if (blockCount_ < 3) raise(errc::kCorrupt, std::string(msg::kBadBlock));
  const std::uint8_t* dir = blocks_.data() + kDirectoryAt;
  const std::uint32_t files = le16(dir + 16);
  if ((files + 1) * kEntryBytes > kDirectoryBytes) {
    raise(errc::kCorrupt, "磁盘的目录超出范围，文件系统已损坏");
  }
  std::vector<Entry> entries;
  for (std::uint32_t k = 1; k <= files; ++k) {
    const std::uint8_t* e = dir + k * kEntryBytes;
    Entry entry;
    entry.firstBlock = le16(e);
    entry.nextBlock = le16(e + 2);
    entry.kind = e[4] & 0x0F;
    entry.name = cp437ToUtf8(
        std::span<const std::uint8_t>(e + 7, std::min<std::size_t>(e[6], kMaxNameBytes)));
    entry.lastBlockBytes = le16(e + 22);
    entry.date = le16(e + 24);
    if (entry.firstBlock < kFirstDataBlock || entry.firstBlock >= entry.nextBlock ||
        entry.nextBlock > blockCount_) {
      raise(errc::kCorrupt, std::string(msg::kBadBlock));
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

contracts::filemanager::DiskSpace PascalFileSystem::space() {
  const std::vector<Entry> entries = readDirectory();
  if (blockCount_ < kFirstDataBlock + 1) return {0, 0};
  std::vector<bool> used(blockCount_, false);
  for (const Entry& e : entries) {
    for (std::uint32_t b = e.firstBlock; b < e.nextBlock; ++b) used[b] = true;
  }
  const auto usedData =
      static_cast<std::uint64_t>(std::count(used.begin() + kFirstDataBlock, used.end(), true));
  const std::uint64_t dataBlocks = blockCount_ - kFirstDataBlock;
  return {dataBlocks * kBlockBytes, (dataBlocks - usedData) * kBlockBytes};
}

std::vector<contracts::filemanager::EntryInfo> PascalFileSystem::list(
    const contracts::filemanager::FolderPath& folder) {
  requireRoot(folder);
  std::vector<contracts::filemanager::EntryInfo> result;
  for (const Entry& e : readDirectory()) {
    contracts::filemanager::EntryInfo info;
    info.name = e.name;
    info.type = kindText(e.kind);
    info.size = e.size();
    info.modified = dateText(e.date);
    info.locked = e.kind == 8;
    result.push_back(std::move(info));
  }
  return result;
}

contracts::filemanager::FileContent PascalFileSystem::readFile(
    const contracts::filemanager::EntryPath& entry) {
  const std::string& wanted = singleName(entry);
  const std::vector<Entry> entries = readDirectory();
  NameLookup lookup(wanted);
  for (std::size_t i = 0; i < entries.size(); ++i) lookup.offer(i, entries[i].name);
  if (lookup.result() == NameLookup::kNone) raiseNotFound(wanted);
  const auto found = entries.begin() + static_cast<std::ptrdiff_t>(lookup.result());
  const auto begin = blocks_.begin() + static_cast<std::ptrdiff_t>(found->firstBlock) * kBlockBytes;
  std::vector<std::uint8_t> bytes(begin, begin + static_cast<std::ptrdiff_t>(found->size()));
  return {windowsFileName(found->name), std::move(bytes)};
}

}  // namespace velbra::logic::filemanager
