#pragma once
// The tape's output on a sound device: 16-bit mono samples at 32000 Hz, scaled to floats and
// queued on an output opened for that rate; its playback stream absorbs the clock drift.
// Samples the output cannot take are dropped there.

#include <cstdint>
#include <memory>
#include <vector>

#include "contracts/hardware/tape.hpp"
#include "platform/audio_output.hpp"

namespace velbra::infra::devices {

class PlaybackTapeSink final : public contracts::hardware::TapeSink {
 public:
  explicit PlaybackTapeSink(std::shared_ptr<platform::AudioOutput> output);

  void write(const std::int16_t* samples, std::size_t count) override;
  // Turns the output off; the device closes when the last holder lets go.
  void finish() override;

  const std::shared_ptr<platform::AudioOutput>& output() const { return output_; }

 private:
  std::shared_ptr<platform::AudioOutput> output_;
  std::vector<float> scratch_;
};

}  // namespace velbra::infra::devices
