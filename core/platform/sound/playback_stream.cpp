#include "platform/sound/playback_stream.hpp"

#include <algorithm>
#include <chrono>

namespace velbra::platform {

namespace {
constexpr double kFillSmoothing = 0.1;  // per render call
// Beyond the target: two frames more than the frames' swing; and what a cut keeps of it.
constexpr std::uint64_t kExcessCap = 1200;
constexpr std::uint64_t kExcessKept = 400;
constexpr float kStarvedDecay = 0.995f;   // per sample, while nothing is played
constexpr float kDenormalFloor = 1e-30f;  // far below hearing, above the slow subnormal range
// Dry samples after which the fade, with the gain's ramp, has been below half the level for
// 2.5 ms: 0.995^n * (1 - n / 480) < 0.5 from n = 95 (2 ms at 48000 Hz), and 120 more. The sound
// bench's count of fades takes the tone's envelope as the peak of each 2.5 ms (a whole period
// of its 440 Hz and more), so a shorter stretch below half is a dip to both.
constexpr std::uint32_t kHeardDrySamples = 95 + 120;
}  // namespace

PlaybackStream::PlaybackStream(SampleRing& ring, const PlaybackStreamSettings& settings)
    : ring_(ring),
      settings_(settings),
      rampStep_(1.0 /
                std::max(static_cast<double>(settings.sampleRate) * settings.rampSeconds, 1.0)),
      fills_(packFills(settings.targetFill, settings.startFill, 1.0)),
      seenTarget_(settings.targetFill),
      smoothedFill_(static_cast<double>(settings.targetFill)) {}

double PlaybackStream::rateFor(double smoothedFill, std::uint64_t targetFill,
                               double maxDeviation) noexcept {
  if (targetFill == 0) return 1.0;
  const double target = static_cast<double>(targetFill);
  const double deviation = (smoothedFill - target) / target * (maxDeviation * 4.0);
  return 1.0 + std::clamp(deviation, -maxDeviation, maxDeviation);
}

bool PlaybackStream::countHole(std::int64_t atNs, bool server) noexcept {
  const std::uint64_t n = underruns_.load(std::memory_order_relaxed);
  const std::int64_t since = atNs - lastHoleNs_;
  // The ring's own holes are told apart by the level's coming back (heardAgain_) instead.
  if (server && n > 0 && since < kSameHoleNs && since > -kSameHoleNs) {
    lastHoleNs_ = std::max(lastHoleNs_, atNs);
    return false;
  }
  lastHoleNs_ = atNs;
  // A reader that sees this slot's new value then sees the count stored before it (released
  // with the slot, acquired in holes()), and so knows the slot was overwritten.
  holeTimes_[n % kKeptHoles].store(atNs * 2 + (server ? 1 : 0), std::memory_order_release);
  underruns_.store(n + 1, std::memory_order_release);
  return true;
}

std::size_t PlaybackStream::holes(std::uint64_t from, std::span<AudioHole> out) const noexcept {
  const std::uint64_t counted = underruns_.load(std::memory_order_acquire);
  // The device thread may be writing the slot of hole `counted` (that of counted - kKeptHoles).
  const std::uint64_t oldest = counted >= kKeptHoles ? counted - kKeptHoles + 1 : 0;
  std::size_t written = 0;
  for (std::uint64_t n = std::max(from, oldest); n < counted && written < out.size(); ++n) {
    const std::int64_t word = holeTimes_[n % kKeptHoles].load(std::memory_order_acquire);
    out[written++] = {word >> 1, (word & 1) != 0};
  }
  // A slot overwritten while it was read belongs to a later hole: what was read from it counts
  // only if the device thread has not come round to it since.
  const std::uint64_t now = underruns_.load(std::memory_order_acquire);
  if (now > counted && written > 0) {
    const std::uint64_t firstRead = std::max(from, oldest);
    const std::uint64_t safeFrom = now >= kKeptHoles ? now - kKeptHoles + 1 : 0;
    if (firstRead < safeFrom) {
      const std::uint64_t skip = std::min<std::uint64_t>(safeFrom - firstRead, written);
      std::copy(out.begin() + static_cast<std::ptrdiff_t>(skip),
                out.begin() + static_cast<std::ptrdiff_t>(written), out.begin());
      written -= static_cast<std::size_t>(skip);
    }
  }
  return written;
}

void PlaybackStream::noteBatch(std::size_t samples) noexcept {
  if (samples > windowBatch_) windowBatch_ = samples;
  batch_.store(std::max(windowBatch_, previousBatch_), std::memory_order_relaxed);
  if (++windowWrites_ < kBatchWindow) return;
  previousBatch_ = windowBatch_;
  windowBatch_ = 0;
  windowWrites_ = 0;
}

void PlaybackStream::render(float* out, std::size_t count) noexcept {
  const std::uint64_t noted = batch_.load(std::memory_order_relaxed);
  const std::uint64_t batch = noted == 0 ? kPresetBatch : std::min<std::uint64_t>(noted, 4096);
  // From here on the fills are the ring's: the queue's target less the device's lead.
  const Fills fills = this->fills();
  const std::uint64_t fullTarget = fillForBatch(fills.targetFill, batch, fills.share);
  const std::uint64_t serverLead = deviceLead_.load(std::memory_order_relaxed);
  const std::uint64_t lead = countedLead(serverLead, fullTarget, batch);
  const std::uint64_t target = fullTarget - lead;
  const std::uint64_t fullStart = fillForBatch(fills.startFill, batch, fills.share);
  const std::uint64_t start = fullStart > lead ? fullStart - lead : 0;

  const int generation = resetGeneration_.load(std::memory_order_acquire);
  if (generation != seenGeneration_) {
    seenGeneration_ = generation;
    ring_.dropAll();  // the consumer moves the read total, so the single-consumer rule holds
    starving_ = true;
    excessTaken_ = -1;
    ranDry_ = false;
    pauseLeft_ = 0;
    seenTarget_ = target;
    smoothedFill_ = static_cast<double>(target);
    if (gain_ <= 0.0) lastOutput_ = 0.0f;
    previous_ = next_ = lastOutput_;
    phase_ = 1.0;
  }

  const int resync = resyncGeneration_.load(std::memory_order_acquire);
  bool resyncNow = false;
  if (resync != seenResync_) {
    seenResync_ = resync;
    if (!starving_) {
      // A new device's server first takes its whole buffer, in a burst of calls within a
      // millisecond or so; taken from the ring, that left the ring short of its target by the
      // server's latency (35 ms at the stable preset) for the seconds the rate control takes.
      // Counted as missing here, the burst gets the pause's silence and the ring stays.
      // A call that pauses takes nothing from the ring.
      const double left = static_cast<double>(ring_.fill()) - static_cast<double>(serverLead);
      smoothedFill_ = left - static_cast<double>(count) >= static_cast<double>(target)
                          ? left - static_cast<double>(count)
                          : left;
      resyncNow = true;
    }
  }

  if (target != seenTarget_ || resyncNow) {
    // A new preset's fill at once rather than at the rate control's half a percent, seconds for
    // a preset's difference. The smoothed fill is the queue's mean over the producer's frames,
    // so moving it by the difference keeps the frames' phase: the mean lands on the target.
    seenTarget_ = target;
    if (!starving_ || pauseLeft_ > 0) {
      // A pause under way still owes its samples.
      const double excess =
          smoothedFill_ - static_cast<double>(pauseLeft_) - static_cast<double>(target);
      pauseLeft_ = 0;
      if (excess >= 1.0) {
        const std::uint64_t drop = std::min(static_cast<std::uint64_t>(excess), ring_.fill());
        ring_.dropDownTo(ring_.fill() - drop);
        if (starving_) {
          starving_ = false;
          previous_ = next_ = lastOutput_;
          phase_ = 1.0;
        }
      } else if (excess <= -1.0) {
        // Silence while the producer's frames make up the difference; no hole is counted.
        pauseLeft_ = static_cast<std::uint64_t>(-excess);
        starving_ = true;
        ranDry_ = false;
      }
      smoothedFill_ = static_cast<double>(target);
    }
  }

  const bool running = running_.load(std::memory_order_relaxed);
  double wanted = 0.0;
  if (running && !muted_.load(std::memory_order_relaxed)) {
    const double v =
        static_cast<double>(std::min<std::uint32_t>(volume_.load(std::memory_order_relaxed), 100)) /
        100.0;
    wanted = v * v;
  }

  if (!starving_) {
    // The fill this call leaves behind: what the producer's next batch has to arrive before.
    // Measured before the call, the fill tended to the target with a whole device buffer still
    // to come out of it, and a target of one frame's samples (the low preset: 800 for a frame of
    // 800 and a call of 512) ran dry every few frames on a perfectly steady clock.
    double fill = static_cast<double>(ring_.fill()) - static_cast<double>(count);
    if (fill <= static_cast<double>(target + kExcessCap)) {
      excessTaken_ = -1;
    } else if (excessTaken_ < 0) {
      excessTaken_ = 0;
    }
    if (excessTaken_ >= 0 && static_cast<std::uint64_t>(excessTaken_) >= serverLead) {
      // A held-up producer's owed frames, come at once: at half a percent they would stay as
      // latency for seconds, so the oldest go now (the sound has just had its hole anyway). Half
      // a frame stays for the swing of the frames' arrivals; the rate control takes it.
      // Not before the device has taken the server's whole lead since the excess came: a held-up
      // device leaves the same excess, and its server, run empty, asks for its whole buffer at
      // once; cut first, that refill ran the ring dry right after the server's own hole.
      ring_.dropDownTo(target + kExcessKept + count);
      fill = static_cast<double>(target + kExcessKept);
      smoothedFill_ = fill;
      excessTaken_ = -1;
    }
    if (excessTaken_ >= 0) excessTaken_ += static_cast<std::int64_t>(count);
    smoothedFill_ += (fill - smoothedFill_) * kFillSmoothing;
    // The gain is the queue's: a lead does not make the ring's error count for more.
    rate_ = rateFor(smoothedFill_ + static_cast<double>(lead), fullTarget, settings_.maxDeviation);
    lastRate_.store(rate_, std::memory_order_relaxed);
  }

  std::uint64_t underruns = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // As for the rate, the start fill is what must be left once this call is served: resuming
    // with just the start fill queued ran dry again within the call or the next one whenever
    // the start fill was less than a call and a frame's gap (the low preset's 600 for 512 and
    // 800), so one hole became a run of them.
    if (starving_ && running) {
      const bool paused = pauseLeft_ > 0;
      const bool ready = paused ? --pauseLeft_ == 0 : ring_.fill() >= start + (count - i);
      if (ready) {
        previous_ = next_ = lastOutput_;
        starving_ = false;
        ranDry_ = false;
        phase_ = 1.0;
        if (!paused)
          smoothedFill_ = static_cast<double>(ring_.fill()) - static_cast<double>(count - i);
      }
    }

    const double t = starving_ ? 0.0 : wanted;
    if (gain_ < t)
      gain_ = std::min(gain_ + rampStep_, t);
    else if (gain_ > t)
      gain_ = std::max(gain_ - rampStep_, t);
    if (!starving_ && gain_ >= 0.5 * wanted) heardAgain_ = true;

    float sample;
    if (starving_) {
      sample = lastOutput_ * kStarvedDecay;
    } else {
      bool dry = false;
      while (phase_ >= 1.0) {
        float item;
        if (!ring_.pop(item)) {
          dry = true;
          break;
        }
        phase_ -= 1.0;
        previous_ = next_;
        next_ = item;
      }
      if (dry) {
        sample = lastOutput_ * kStarvedDecay;
        starving_ = true;
        ranDry_ = true;
        dryRun_ = 0;
      } else {
        sample = previous_ + (next_ - previous_) * static_cast<float>(phase_);
        phase_ += rate_;
      }
    }

    if (sample < kDenormalFloor && sample > -kDenormalFloor) sample = 0.0f;  // keep the decay cheap
    lastOutput_ = sample;
    if (starving_ && ranDry_ && running) {
      ++underruns;
      // A hole is counted once the fade has stayed below half the level for 2.5 ms, as the
      // sound bench's count of fades meets it; a shorter dry spell is a dip, and its samples
      // still count. A held-up producer's few samples that run dry again before the ramp has
      // brought the level back to half are the same hole to a listener.
      if (++dryRun_ == kHeardDrySamples && heardAgain_) {
        // When the ring ran dry, as near as a call's start tells it.
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        countHole(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() -
                      static_cast<std::int64_t>(kHeardDrySamples) * 1'000'000'000 /
                          static_cast<std::int64_t>(settings_.sampleRate),
                  false);
        heardAgain_ = false;
      }
    }
    out[i] = static_cast<float>(sample * gain_);
  }
  if (underruns) underrunSamples_.fetch_add(underruns, std::memory_order_relaxed);
  lastGain_.store(gain_, std::memory_order_relaxed);
}

}  // namespace velbra::platform
