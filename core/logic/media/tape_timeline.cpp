#include "logic/media/tape_timeline.hpp"

#include <algorithm>
#include <cstdlib>

namespace velbra::logic::media {
namespace {

constexpr std::size_t kBlockFrames = 16384;
constexpr std::uint64_t kBinSamples = 960;  // 10 ms
constexpr std::uint64_t kBinsPerPeak = 10;  // 0.1 s
constexpr std::int32_t kSoundLevel = 983;   // about 3 percent of full scale
constexpr std::uint64_t kBlankBins = 50;    // 0.5 s
constexpr double kRate = contracts::hardware::kTapeFramesPerSecond;

class TimelineAccumulator {
 public:
  void add(std::int16_t sample) {
    binMaximum_ = std::max(binMaximum_, std::abs(static_cast<std::int32_t>(sample)));
    ++total_;
    if (++binCount_ == kBinSamples) closeBin();
  }

  TapeTimelineResult finish() {
    if (binCount_ != 0) closeBin();
    if (groupCount_ != 0) emitPeak();
    endQuietRun(binIndex_);
    return {static_cast<double>(total_) / kRate, 0.1, std::move(peaks_), std::move(blanks_)};
  }

  std::uint64_t total() const { return total_; }

 private:
  void closeBin() {
    groupMaximum_ = std::max(groupMaximum_, binMaximum_);
    if (binMaximum_ >= kSoundLevel) {
      endQuietRun(binIndex_);
    } else {
      if (quietRun_ == 0) quietStart_ = binIndex_;
      ++quietRun_;
    }
    ++binIndex_;
    binMaximum_ = 0;
    binCount_ = 0;
    if (++groupCount_ == kBinsPerPeak) emitPeak();
  }

  void emitPeak() {
    peaks_.push_back(static_cast<std::uint8_t>((groupMaximum_ * 100 + 32767) / 32768));
    groupMaximum_ = 0;
    groupCount_ = 0;
  }

  void endQuietRun(std::uint64_t bin) {
    if (quietRun_ >= kBlankBins) {
      blanks_.push_back({static_cast<double>(quietStart_ * kBinSamples) / kRate,
                         static_cast<double>(std::min(bin * kBinSamples, total_)) / kRate});
    }
    quietRun_ = 0;
  }

  std::int32_t binMaximum_ = 0;
  std::uint64_t binCount_ = 0;
  std::uint64_t binIndex_ = 0;
  std::uint64_t total_ = 0;
  std::int32_t groupMaximum_ = 0;
  std::uint64_t groupCount_ = 0;
  std::uint64_t quietRun_ = 0;
  std::uint64_t quietStart_ = 0;
  std::vector<std::uint8_t> peaks_;
  std::vector<contracts::media::TapeBlank> blanks_;
};

}  // namespace

std::optional<TapeTimelineResult> buildTapeTimeline(contracts::hardware::TapeSource& source,
                                                    const std::function<void(double)>& progress,
                                                    const std::atomic<bool>& cancel) {
  const double expected = source.duration() * kRate;
  std::vector<std::int16_t> block(kBlockFrames * 2);
  TimelineAccumulator timeline;
  for (;;) {
    if (cancel.load()) return std::nullopt;
    const std::size_t frames = source.read(block.data(), kBlockFrames);
    if (frames == 0) break;
    // The data line is the right channel.
    for (std::size_t i = 0; i < frames; ++i) timeline.add(block[2 * i + 1]);
    if (progress && expected > 0) {
      progress(std::min(static_cast<double>(timeline.total()) / expected, 1.0));
    }
  }
  return timeline.finish();
}

}  // namespace velbra::logic::media
