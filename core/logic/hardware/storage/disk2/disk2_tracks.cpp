// The Disk II's track caches, its bit-level and nibble paths and the write-back of written
// tracks into the image bytes.

#include <algorithm>
#include <cmath>

#include "logic/hardware/storage/disk2/disk2.hpp"

namespace velbra::logic::hardware {

namespace dsk = diskimage;

namespace {

constexpr std::size_t kNibbleTrackBytes = 6656;
constexpr std::size_t kNoiseBits = 50000;
constexpr std::int64_t kMaxReadBacklog = 100;

std::vector<std::uint8_t> noiseTrack(std::uint32_t track) {
  std::vector<std::uint8_t> bits(kNoiseBits);
  std::uint32_t x = (track + 1) * 0x9E3779B9u;
  for (auto& bit : bits) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bit = x & 1;
  }
  return bits;
}

// The image bytes [offset, offset + length), cut to what the image holds.
std::span<const std::uint8_t> imageRange(const std::vector<std::uint8_t>& image,
                                         std::uint64_t offset, std::uint64_t length) {
  if (offset >= image.size()) return {};
  return std::span<const std::uint8_t>(image).subspan(
      offset, std::min<std::uint64_t>(length, image.size() - offset));
}

}  // namespace

std::vector<std::uint8_t>& Disk2::bitTrack(DriveState& d, std::uint32_t track) {
  const std::uint32_t slot = std::min<std::uint32_t>(track, kTrackSlots - 1);
  auto& bits = d.bitTracks[slot];
  if (!bits.empty()) return bits;

  const TrackFormat& f = d.format;
  if (!hasDisk(d) || !f.valid) {
    bits = noiseTrack(track);
    return bits;
  }
  const auto& image = d.drive->image();
  const auto trackCount = static_cast<std::uint32_t>(std::max(f.layout.tracks, 0));
  switch (f.layout.kind) {
    case dsk::FloppyLayout::kSectorImage: {
      if (track >= trackCount) {
        bits.assign(f.layout.trackBits, 0);
        break;
      }
      const std::uint64_t bytes = static_cast<std::uint64_t>(f.layout.sectorsPerTrack) * 256;
      bits = dsk::encodeTrack(f.layout, static_cast<std::int32_t>(track),
                              imageRange(image, f.layout.dataOffset + track * bytes, bytes));
      break;
    }
    case dsk::FloppyLayout::kNibbleImage: {
      if (track >= trackCount) {
        bits.assign(f.layout.trackBits, 0);
        break;
      }
      bits = dsk::nibblesToBits(
          imageRange(image, f.layout.dataOffset + std::uint64_t{track} * kNibbleTrackBytes,
                     kNibbleTrackBytes));
      const std::size_t length = f.layout.trackBits;
      if (bits.size() > length) bits.resize(length);
      for (std::size_t i = bits.size(); i < length; ++i) bits.push_back(i % 10 < 8 ? 1 : 0);
      break;
    }
    default: {  // WOZ: the track is the half-track position
      const std::uint32_t quarter = std::min<std::uint32_t>(2 * d.headPosition, 159);
      const std::int16_t index = d.woz ? d.woz->trackMap[quarter] : std::int16_t{-1};
      if (index >= 0 && static_cast<std::size_t>(index) < d.woz->tracks.size()) {
        bits = dsk::wozTrackBits(image, d.woz->tracks[static_cast<std::size_t>(index)]);
      }
      break;
    }
  }
  // A track of no length could never turn; it reads as an unformatted one.
  if (bits.empty()) bits = noiseTrack(track);
  return bits;
}

std::vector<std::uint8_t>& Disk2::nibbleTrack(DriveState& d, std::uint32_t track) {
  const std::uint32_t slot = std::min<std::uint32_t>(track, kTrackSlots - 1);
  auto& bytes = d.nibbleTracks[slot];
  if (!bytes.empty()) return bytes;
  const TrackFormat& f = d.format;
  const auto& image = d.drive->image();
  const auto trackCount = static_cast<std::uint32_t>(std::max(f.layout.tracks, 0));
  if (track >= trackCount) {
    bytes.assign(std::max<std::uint64_t>(f.layout.trackBits / 8, 1), 0);
  } else if (f.layout.kind == dsk::FloppyLayout::kNibbleImage) {
    const auto range = imageRange(
        image, f.layout.dataOffset + std::uint64_t{track} * kNibbleTrackBytes, kNibbleTrackBytes);
    bytes.assign(kNibbleTrackBytes, 0);
    std::copy(range.begin(), range.end(), bytes.begin());
  } else {
    const std::uint64_t size = static_cast<std::uint64_t>(f.layout.sectorsPerTrack) * 256;
    const auto bits = dsk::encodeTrack(f.layout, static_cast<std::int32_t>(track),
                                       imageRange(image, f.layout.dataOffset + track * size, size));
    bytes = dsk::bitsToNibbles(bits);
    if (bytes.empty()) bytes.assign(1, 0);
  }
  return bytes;
}

void Disk2::runBits(DriveState& d, contracts::hardware::MasterTime t) {
  const auto target = static_cast<std::int64_t>(static_cast<double>(t) / clocksPerBit_);
  if (!motorOn_ || !present(d) || target <= d.bitPosition) {
    d.bitPosition = target;
    return;
  }
  const std::uint32_t track = trackIndex(d);
  auto& bits = bitTrack(d, track);
  const auto length = static_cast<std::int64_t>(bits.size());
  if (!q7_ && target - d.bitPosition > kMaxReadBacklog) {
    d.bitPosition = target - kMaxReadBacklog;
    clearReadLogic();
  }
  const bool canWrite = q7_ && hasDisk(d) && d.format.valid && !writeProtected(d);
  const bool noisy = d.woz.has_value();
  for (std::int64_t cell = d.bitPosition; cell < target; ++cell) {
    const auto i = static_cast<std::size_t>(cell % length);
    if (!q7_) {
      bitWindow_ = static_cast<std::uint8_t>(((bitWindow_ << 1) | bits[i]) & 0x0F);
      std::uint8_t bit;
      if (bitWindow_ != 0) {
        bit = (bitWindow_ >> 1) & 1;
      } else {
        // Four flux-free cells: the amplifier picks up noise (modelled on WOZ images only).
        bit = noisy && nextNoise() % 10 < 3 ? 1 : 0;
      }
      readShift_ = static_cast<std::uint8_t>((readShift_ << 1) | bit);
      if (latchHold_ > 0) latchHold_ = std::max(latchHold_ - 4, 0) + (readShift_ == 0 ? 4 : 0);
      if (latchHold_ == 0) {
        readLatch_ = readShift_;
        if (readLatch_ & 0x80) {
          latchHold_ = 7;
          readShift_ = 0;
        }
      }
    } else if (canWrite) {
      bits[i] = writeShift_ >> 7;
      writeShift_ = static_cast<std::uint8_t>(writeShift_ << 1);
      if (!d.trackWritten) {
        d.trackWritten = true;
        d.writtenTrack = track;
        d.writtenStart = i;
        d.writtenCount = 0;
      }
      ++d.writtenCount;
    }
  }
  d.bitPosition = target;
}

void Disk2::nibbleAccess(DriveState& d) {
  if (!motorOn_) return;
  if (!hasDisk(d) || !d.format.valid) {
    if (!q7_) readLatch_ = static_cast<std::uint8_t>(nextNoise() >> 16);
    return;
  }
  const contracts::hardware::MasterTime now = scheduler_.now();
  const double quarterBit = clocksPerBit_ * 0.25;
  const long long gap = std::llround(static_cast<double>(now - d.lastAccessClock) / quarterBit);
  d.lastAccessClock = now;

  const std::uint32_t track = trackIndex(d);
  auto& bytes = nibbleTrack(d, track);
  if (static_cast<std::int32_t>(track) != d.nibbleTrack) {
    d.nibbleTrack = static_cast<std::int32_t>(track);
    d.nibblePosition = 0;
  }
  const std::uint64_t length = bytes.size();
  // The disk keeps turning between accesses: 32 quarter-bits per byte.
  if (gap > 40)
    d.nibblePosition = (d.nibblePosition + static_cast<std::uint64_t>(gap) / 32) % length;

  if (q7_) {
    if (writeProtected(d)) return;
    bytes[d.nibblePosition] = writeLatch_;
    if (!d.trackWritten) {
      d.trackWritten = true;
      d.writtenTrack = track;
    }
    d.nibblePosition = (d.nibblePosition + 1) % length;
    return;
  }
  if (d.lastReadValid) {
    const long long age = std::llround(static_cast<double>(now - d.lastReadClock) / quarterBit);
    if (age <= 6) {
      // The next byte is still shifting in.
      readLatch_ = static_cast<std::uint8_t>(bytes[d.nibblePosition] >> (8 - age / 4));
      return;
    }
  }
  readLatch_ = bytes[d.nibblePosition];
  d.lastReadClock = now;
  d.lastReadValid = true;
  d.nibblePosition = (d.nibblePosition + 1) % length;
}

void Disk2::writeDiffering(DriveState& d, std::uint64_t offset,
                           std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (d.drive->readByte(offset + i) != bytes[i]) d.drive->writeByte(offset + i, bytes[i]);
  }
}

void Disk2::writeBack(DriveState& d) {
  if (!d.trackWritten) return;
  d.trackWritten = false;
  if (!hasDisk(d) || !d.format.valid) return;
  const TrackFormat& f = d.format;
  const std::uint32_t track = d.writtenTrack;
  const std::uint32_t slot = std::min<std::uint32_t>(track, kTrackSlots - 1);
  const bool bitLevel = usesBitLevel(d);
  const auto& bits = d.bitTracks[slot];
  const auto& nibbles = d.nibbleTracks[slot];
  const auto trackCount = static_cast<std::uint32_t>(std::max(f.layout.tracks, 0));

  if (f.layout.kind == dsk::FloppyLayout::kWozImage) {
    if (!d.woz || bits.empty()) return;
    const std::uint32_t quarter = std::min<std::uint32_t>(2 * track, 159);
    const std::int16_t index = d.woz->trackMap[quarter];
    if (index < 0 || static_cast<std::size_t>(index) >= d.woz->tracks.size()) return;
    const dsk::WozTrack& woz = d.woz->tracks[static_cast<std::size_t>(index)];
    if (bits.size() != woz.bitCount) return;
    std::vector<std::uint8_t> packed((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i) {
      packed[i / 8] = static_cast<std::uint8_t>(packed[i / 8] | ((bits[i] & 1) << (7 - i % 8)));
    }
    writeDiffering(d, woz.byteOffset, packed);
    return;
  }
  if (track >= trackCount) return;

  if (f.layout.kind == dsk::FloppyLayout::kNibbleImage) {
    const std::uint64_t at = f.layout.dataOffset + std::uint64_t{track} * kNibbleTrackBytes;
    if (!bitLevel) {
      if (nibbles.empty()) return;
      writeDiffering(d, at,
                     std::span<const std::uint8_t>(nibbles).first(
                         std::min(nibbles.size(), kNibbleTrackBytes)));
      return;
    }
    if (bits.empty()) return;
    // Start the track where the writing began, so the written bytes come out whole.
    std::vector<std::uint8_t> rotated(bits.size());
    const std::size_t start = static_cast<std::size_t>(d.writtenStart % bits.size());
    std::rotate_copy(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(start), bits.end(),
                     rotated.begin());
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(d.writtenCount, rotated.size()));
    const std::span<const std::uint8_t> all(rotated);
    std::vector<std::uint8_t> out = dsk::bitsToNibbles(all.first(count));
    const std::vector<std::uint8_t> rest = dsk::bitsToNibbles(all.subspan(count));
    if (rest.size() < kNibbleTrackBytes && out.size() < kNibbleTrackBytes - rest.size()) {
      out.resize(kNibbleTrackBytes - rest.size(), 0xFF);
    }
    out.insert(out.end(), rest.begin(), rest.end());
    out.resize(kNibbleTrackBytes, 0xFF);
    writeDiffering(d, at, out);
    return;
  }

  // Sector image: decode what is on the track and store the sectors that belong to it.
  std::vector<std::uint8_t> trackBits;
  if (bitLevel) {
    if (bits.empty()) return;
    trackBits = bits;
  } else {
    if (nibbles.empty()) return;
    trackBits = dsk::nibblesToBits(nibbles);
  }
  const auto sectors = static_cast<std::uint64_t>(std::max(f.layout.sectorsPerTrack, 0));
  for (const dsk::DecodedSector& s : dsk::decodeTrack(f.layout, trackBits)) {
    if (s.track != static_cast<std::int32_t>(track)) continue;
    const std::uint64_t at =
        f.layout.dataOffset +
        (std::uint64_t{track} * sectors + static_cast<std::uint64_t>(s.imageIndex)) * 256;
    writeDiffering(d, at, s.data);
  }
}

}  // namespace velbra::logic::hardware
