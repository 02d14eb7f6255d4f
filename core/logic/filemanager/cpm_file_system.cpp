#include "logic/filemanager/cpm_file_system.hpp"

#include <algorithm>
#include <cstring>

#include "logic/filemanager/file_system_errors.hpp"
#include "logic/filemanager/sector_image.hpp"
#include "logic/filemanager/text_helpers.hpp"

namespace velbra::logic::filemanager {

namespace {

constexpr std::uint32_t kSystemTracks = 3;
constexpr std::uint32_t kBlockBytes = 1024;
constexpr std::uint32_t kRecordBytes = 128;
constexpr std::uint32_t kRecordsPerBlock = 8;
constexpr std::uint32_t kDirectoryBlocks = 2;
constexpr std::uint32_t kEntryBytes = 32;
constexpr std::uint32_t kExtentBytes = 16384;
constexpr std::uint8_t kFreeEntry = 0xE5;
constexpr std::uint8_t kSkippedEntry = 0x1F;

std::string fieldText(const std::uint8_t* bytes, std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>(bytes[i] & 0x7F));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

CpmFileSystem::CpmFileSystem(std::span<const std::uint8_t> image,
                             const contracts::filemanager::AppleFormatMatch& match)
    : ReadOnlyFileSystem("cpm", "Apple CP/M", 0),
      sectors_(readSectors(image, match.dataOffset,
                           match.prodosOrder ? ImageOrder::kProdos : ImageOrder::kDos,
                           SectorNumbering::kDos, match.tracks, 16)),
      blockCount_(match.tracks > 3 ? static_cast<std::uint32_t>(match.tracks) * 4 - 12 : 0) {}

const std::uint8_t* CpmFileSystem::record(std::uint32_t block, std::uint32_t r) const {
  // CP/M sector s of a track is physical sector 3s mod 16: the Apple CP/M skew.
  const std::uint32_t track = kSystemTracks + block / 4;
  const std::uint32_t cpmSector = 4 * (block % 4) + r / 2;
  const std::uint32_t physical = (3 * cpmSector) % 16;
  const std::size_t at =
      (16 * track + kPhysicalToDosPosition[physical]) * kSectorBytes + (r % 2) * kRecordBytes;
  return sectors_.data() + at;
}

std::string CpmFileSystem::File::displayName() const {
  std::string text = user != 0 ? std::to_string(user) + ":" : std::string();
  text += name;
  if (!extension.empty()) text += "." + extension;
  return text;
}

std::uint64_t CpmFileSystem::File::size() const {
  std::uint64_t records = 0;
  for (const Extent& e : extents) {
    records =
        std::max<std::uint64_t>(records, static_cast<std::uint64_t>(e.number) * 128 + e.records);
  }
  return records * kRecordBytes;
}

std::vector<CpmFileSystem::File> CpmFileSystem::readDirectory() const {
  std::vector<File> files;
  if (blockCount_ < kDirectoryBlocks) raise(errc::kCorrupt, std::string(msg::kBadBlock));
  for (std::uint32_t block = 0; block < kDirectoryBlocks; ++block) {
    for (std::uint32_t r = 0; r < kRecordsPerBlock; ++r) {
      const std::uint8_t* rec = record(block, r);
      for (std::uint32_t k = 0; k < kRecordBytes / kEntryBytes; ++k) {
        const std::uint8_t* e = rec + k * kEntryBytes;
        if (e[0] == kFreeEntry || e[0] == kSkippedEntry) continue;
        if (e[0] > 15 || e[12] > 31 || e[15] > 128) {
          raise(errc::kCorrupt, "磁盘的目录项不合法，文件系统已损坏");
        }
        // Block numbers beyond the data area are kept and read as zeros: real Cirtech disks
        // map their system tracks that way.
        Extent extent;
        extent.number = e[12] + 32u * (e[14] & 0x3F);
        extent.records = e[15];
        std::memcpy(extent.blocks, e + 16, 16);
        const std::string name = fieldText(e + 1, 8);
        const std::string extension = fieldText(e + 9, 3);
        auto file = std::find_if(files.begin(), files.end(), [&](const File& f) {
          return f.user == e[0] && f.name == name && f.extension == extension;
        });
        if (file == files.end()) {
          files.push_back(File{e[0], name, extension, (e[9] & 0x80) != 0, {}});
          file = files.end() - 1;
        }
        file->extents.push_back(extent);
      }
    }
  }
  for (File& f : files) {
    std::stable_sort(f.extents.begin(), f.extents.end(),
                     [](const Extent& a, const Extent& b) { return a.number < b.number; });
  }
  return files;
}

contracts::filemanager::DiskSpace CpmFileSystem::space() {
  const std::vector<File> files = readDirectory();
  std::vector<bool> used(blockCount_, false);
  for (std::uint32_t b = 0; b < kDirectoryBlocks; ++b) used[b] = true;
  for (const File& f : files) {
    for (const Extent& e : f.extents) {
      for (std::uint8_t b : e.blocks) {
        if (b != 0 && b < blockCount_) used[b] = true;
      }
    }
  }
  if (blockCount_ < 3) return {0, 0};
  const auto usedData =
      static_cast<std::uint64_t>(std::count(used.begin() + kDirectoryBlocks, used.end(), true));
  const std::uint64_t dataBlocks = blockCount_ - kDirectoryBlocks;
  return {dataBlocks * kBlockBytes, (dataBlocks - usedData) * kBlockBytes};
}

std::vector<contracts::filemanager::EntryInfo> CpmFileSystem::list(
    const contracts::filemanager::FolderPath& folder) {
  requireRoot(folder);
  std::vector<contracts::filemanager::EntryInfo> entries;
  for (const File& f : readDirectory()) {
    contracts::filemanager::EntryInfo info;
    info.name = f.displayName();
    info.type = f.extension;
    info.size = f.size();
    info.locked = f.readOnly;
    entries.push_back(std::move(info));
  }
  return entries;
}

contracts::filemanager::FileContent CpmFileSystem::readFile(
    const contracts::filemanager::EntryPath& entry) {
  const std::string& wanted = singleName(entry);
  const std::vector<File> files = readDirectory();
  NameLookup lookup(wanted);
  for (std::size_t i = 0; i < files.size(); ++i) lookup.offer(i, files[i].displayName());
  if (lookup.result() == NameLookup::kNone) raiseNotFound(wanted);
  const auto file = files.begin() + static_cast<std::ptrdiff_t>(lookup.result());
  std::vector<std::uint8_t> bytes(file->size(), 0);
  for (const Extent& e : file->extents) {
    for (std::uint32_t i = 0; i < e.records; ++i) {
      const std::uint8_t block = e.blocks[i / kRecordsPerBlock];
      if (block == 0 || block >= blockCount_) continue;
      const std::uint64_t at =
          static_cast<std::uint64_t>(e.number) * kExtentBytes + i * kRecordBytes;
      if (at + kRecordBytes > bytes.size()) continue;
      std::memcpy(bytes.data() + at, record(block, i % kRecordsPerBlock), kRecordBytes);
    }
  }
  return {windowsFileName(file->displayName()), std::move(bytes)};
}

}  // namespace velbra::logic::filemanager
