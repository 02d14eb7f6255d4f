#include "logic/filemanager/pyramid_file_system.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "logic/filemanager/dos_catalog.hpp"
#include "logic/filemanager/file_system_errors.hpp"
#include "logic/filemanager/sector_image.hpp"
#include "logic/filemanager/text_helpers.hpp"

namespace velbra::logic::filemanager {

namespace {

constexpr std::size_t kImageBytes = 143360;
constexpr int kTracks = 40;
constexpr int kSectors = 14;
constexpr std::size_t kTrackBytes = kSectors * kSectorBytes;
constexpr int kVtocTrack = 17;
constexpr std::size_t kVtocAt = kVtocTrack * kTrackBytes;
constexpr std::size_t kFreeMapAt = 0x38;

bool inDisk(int t, int s) {
  return t <= kTracks - 1 && s <= kSectors - 1;
}

[[noreturn]] void corruptTrackSector() {
  raise(errc::kCorrupt, std::string(msg::kBadTrackSector));
}

}  // namespace

std::unique_ptr<PyramidFileSystem> PyramidFileSystem::open(std::span<const std::uint8_t> image) {
  if (image.size() != kImageBytes) return nullptr;
  const std::uint8_t* vtoc = image.data() + kVtocAt;
  if (vtoc[1] != kVtocTrack || vtoc[0x27] != dos::kPairsPerList || vtoc[0x34] != kTracks)
    return nullptr;
  return std::unique_ptr<PyramidFileSystem>(new PyramidFileSystem(image));
}

PyramidFileSystem::PyramidFileSystem(std::span<const std::uint8_t> image)
    : ReadOnlyFileSystem("pyramid", "金字塔 DOS", kSectors), image_(image) {}

const std::uint8_t* PyramidFileSystem::sector(int track, int s) const {
  return image_.data() + static_cast<std::size_t>(track) * kTrackBytes +
         static_cast<std::size_t>(s) * kSectorBytes;
}

std::vector<std::size_t> PyramidFileSystem::catalogEntries() const {
  std::vector<std::size_t> entries;
  dos::SectorTrail trail(kTracks, kSectors);
  int t = image_[kVtocAt + 1], s = image_[kVtocAt + 2];
  for (int visited = 0; t != 0 && visited < dos::kChainLimit; ++visited) {
    if (!inDisk(t, s)) corruptTrackSector();
    if (!trail.firstVisit(t, s)) raise(errc::kCorrupt, std::string(msg::kSectorLoop));
    const std::uint8_t* cat = sector(t, s);
    for (std::size_t k = 0; k < dos::kEntriesPerSector; ++k) {
      const std::size_t at =
          static_cast<std::size_t>(cat - image_.data()) + dos::kFirstEntryAt + k * dos::kEntryBytes;
      if (image_[at] == 0) return entries;
      if (image_[at] != dos::kDeleted) entries.push_back(at);
    }
    t = cat[1];
    s = cat[2];
  }
  return entries;
}

contracts::filemanager::DiskSpace PyramidFileSystem::space() {
  std::uint64_t freeSectors = 0;
  for (int t = 0; t < kTracks; ++t) {
    const std::uint8_t* m = image_.data() + kVtocAt + kFreeMapAt + 4 * t;
    freeSectors += std::popcount(static_cast<unsigned>(m[0] & 0x3F)) +
                   std::popcount(static_cast<unsigned>(m[1]));
  }
  return {kImageBytes, freeSectors * kSectorBytes};
}

std::vector<contracts::filemanager::EntryInfo> PyramidFileSystem::list(
    const contracts::filemanager::FolderPath& folder) {
  requireRoot(folder);
  std::vector<contracts::filemanager::EntryInfo> result;
  for (std::size_t at : catalogEntries()) {
    const std::uint8_t* e = image_.data() + at;
    contracts::filemanager::EntryInfo info;
    info.name = dos::decodeName(std::span<const std::uint8_t>(e + 3, dos::kNameBytes));
    info.type = dos::typeText(e[2]);
    info.size = static_cast<std::uint64_t>(dos::le16(e + 33)) * kSectorBytes;
    info.sizeIsAllocated = true;
    info.locked = (e[2] & 0x80) != 0;
    result.push_back(std::move(info));
  }
  return result;
}

contracts::filemanager::FileContent PyramidFileSystem::readFile(
    const contracts::filemanager::EntryPath& entry) {
  const std::string& wanted = singleName(entry);
  NameLookup lookup(wanted);
  for (std::size_t at : catalogEntries()) {
    lookup.offer(at, dos::decodeName(
                         std::span<const std::uint8_t>(image_.data() + at + 3, dos::kNameBytes)));
  }
  if (lookup.result() == NameLookup::kNone) raiseNotFound(wanted);
  const std::uint8_t* e = image_.data() + lookup.result();
  const std::string name = dos::decodeName(std::span<const std::uint8_t>(e + 3, dos::kNameBytes));

  struct Pair {
    std::uint8_t track = 0, sector = 0;
  };
  std::vector<Pair> table;
  dos::SectorTrail trail(kTracks, kSectors);
  int t = e[0], s = e[1];
  for (std::size_t lists = 0; t != 0 && lists < dos::kChainLimit; ++lists) {
    if (!inDisk(t, s)) corruptTrackSector();
    if (!trail.firstVisit(t, s)) raise(errc::kCorrupt, std::string(msg::kSectorLoop));
    const std::uint8_t* list = sector(t, s);
    const std::size_t base = dos::le16(list + 5);
    if (!dos::listOffsetFits(base, lists)) raise(errc::kCorrupt, std::string(msg::kBadListOffset));
    for (std::size_t j = 0; j < dos::kPairsPerList; ++j) {
      const Pair pair{list[dos::kFirstPairAt + 2 * j], list[dos::kFirstPairAt + 2 * j + 1]};
      if (pair.track == 0 && pair.sector == 0) continue;
      if (table.size() <= base + j) table.resize(base + j + 1);
      table[base + j] = pair;
    }
    t = list[1];
    s = list[2];
  }

  std::vector<std::uint8_t> data(table.size() * kSectorBytes, 0);
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].track == 0) continue;
    if (!inDisk(table[i].track, table[i].sector)) corruptTrackSector();
    std::memcpy(data.data() + i * kSectorBytes, sector(table[i].track, table[i].sector),
                kSectorBytes);
  }
  data.resize(dos::trimmedLength(e[2], data));
  return {windowsFileName(name) + dos::typeExtension(e[2]), std::move(data)};
}

void PyramidFileSystem::formatDisk(std::span<std::uint8_t> image) {
  std::fill(image.begin(), image.end(), 0);
  if (image.size() < kImageBytes) return;
  std::uint8_t* vtoc = image.data() + kVtocAt;
  vtoc[1] = kVtocTrack;
  vtoc[2] = 13;
  vtoc[3] = 3;
  vtoc[6] = 254;
  vtoc[0x27] = dos::kPairsPerList;
  vtoc[0x30] = 1;
  vtoc[0x34] = kTracks;
  vtoc[0x35] = 16;  // 16 even on this 14-sector disk
  vtoc[0x36] = 0x00;
  vtoc[0x37] = 0x01;
  for (int t = 0; t < kTracks; ++t) {
    if (t == 0 || t == kVtocTrack) continue;
    vtoc[kFreeMapAt + 4 * t] = 0x3F;
    vtoc[kFreeMapAt + 4 * t + 1] = 0xFF;
  }
  for (int s = 13; s >= 2; --s) {
    std::uint8_t* cat = image.data() + kVtocAt + static_cast<std::size_t>(s) * kSectorBytes;
    cat[1] = kVtocTrack;
    cat[2] = static_cast<std::uint8_t>(s - 1);
  }
}

}  // namespace velbra::logic::filemanager
