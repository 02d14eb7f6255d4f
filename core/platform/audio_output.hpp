#pragma once
// The sound device as its one producer, the simulation thread, feeds it: mono float samples
// at a fixed rate.

#include <cstddef>
#include <cstdint>
#include <span>

namespace velbra::platform {

struct AudioOutputStats {
  std::uint64_t offered = 0;  // samples handed to write while not suspended
  std::uint64_t dropped = 0;  // of those, samples that did not fit in the queue
  // Device samples produced from an empty queue, and the silence a sound server played of its
  // own when its buffer ran empty.
  std::uint64_t underrunSamples = 0;
  // Holes while playing: times the queue ran dry, and the server's own holes where the device
  // can tell them (a sound server's clock).
  std::uint64_t underruns = 0;
  // Of those, the server's own: told apart so that a count can be checked against the server's.
  std::uint64_t deviceHoles = 0;
};

// One hole in the sound: when it began on the steady clock (CLOCK_MONOTONIC, which other
// programs on the computer read alike), and whether the sound server made it.
struct AudioHole {
  std::int64_t atNs = 0;
  bool server = false;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual std::uint32_t sampleRate() const = 0;
  // False for the silent fallback.
  virtual bool isAvailable() const = 0;
  // Samples in -1..1; returns how many were taken.
  virtual std::size_t write(std::span<const float> samples) = 0;
  virtual std::uint64_t queued() const = 0;
  // Volume 0..100 (larger counts as 100).
  virtual void setVolume(std::uint32_t volume, bool muted) = 0;
  virtual void setRunning(bool running) = 0;
  // The "fast" audio mode: samples are dropped and the device plays silence.
  virtual void setSuspended(bool suspended) = 0;
  // Drops what is queued and waits for a fresh start.
  virtual void clear() = 0;
  // Latency preset 0, 1 or 2.
  virtual void setBufferPreset(std::uint8_t preset) = 0;
  virtual AudioOutputStats stats() const = 0;
  // The holes numbered from..from + out.size() in the order counted (0: the first of
  // stats().underruns); only the latest few are kept, older ones are left out. How many were
  // written to out.
  virtual std::size_t holes(std::uint64_t from, std::span<AudioHole> out) const {
    (void)from;
    (void)out;
    return 0;
  }
};

}  // namespace velbra::platform
