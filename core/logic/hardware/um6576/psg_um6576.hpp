#pragma once
// The UM6576 sound generator: a reduced 2A03 tone part (two pulses without sweep, triangle,
// noise with the 50 Hz periods, a free-running frame divider without IRQ) plus two sample
// paths fed by the machine, a DAC level and a stream of PCM bytes. Each path has its own
// band-limited synthesiser; the sample paths are low-passed before the three are summed.
// The unit catches up lazily to the master time of each touch.

#include <cstdint>
#include <vector>

#include "contracts/hardware/bus.hpp"
#include "contracts/hardware/scheduler.hpp"
#include "logic/hardware/rp2a03/apu_channels.hpp"
#include "logic/hardware/sound/band_limited_synth.hpp"
#include "logic/hardware/um6576/sample_paths.hpp"

namespace velbra::logic::hardware {

class PsgUm6576 final : public contracts::hardware::Device,
                        public contracts::hardware::EventListener {
 public:
  struct Pulse {
    std::uint8_t duty = 0;
    std::uint16_t period = 0;
    std::int32_t timer = 0;
    std::uint8_t step = 0;
    apu::Envelope envelope;
    bool halt = false;
    std::uint8_t length = 0;
    bool lengthEnabled = false;
  };
  struct Triangle {
    std::uint16_t period = 0;
    std::int32_t timer = 0;
    std::uint8_t step = 0;
    bool control = false;
    bool linearReload = false;
    std::uint8_t linearReloadValue = 0;
    std::uint8_t linearCounter = 0;
    bool halt = false;
    std::uint8_t length = 0;
    bool lengthEnabled = false;
  };
  struct Noise {
    bool mode = false;
    std::uint16_t period = 4;
    std::int32_t timer = 4;
    std::uint16_t shift = 1;
    apu::Envelope envelope;
    bool halt = false;
    std::uint8_t length = 0;
    bool lengthEnabled = false;
  };

  static constexpr std::int64_t kFrameDivider = 8314;

  // Throws CoreError "hardware.invalidArgument" for a period or rate not above 0.
  PsgUm6576(contracts::hardware::MasterClock& clock, std::int64_t period, double rateHz);

  contracts::hardware::BusValue read(std::uint16_t address) override;
  void write(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue peek(std::uint16_t address) override;
  void reset(bool hard) override;
  void onEvent(contracts::hardware::MasterTime, std::int32_t) override {}

  void catchUp(contracts::hardware::MasterTime time);
  void setDacLevel(double level);
  void queueSample(std::uint8_t byte);
  // Hands over everything produced so far (48 kHz mono, clamped to [-1, 1]).
  void takeSamples(std::vector<float>& out);

  std::uint64_t cycle() const { return cycle_; }
  const Pulse& pulse(int index) const { return pulses_[index & 1]; }
  const Triangle& triangle() const { return triangle_; }
  const Noise& noise() const { return noise_; }
  const PcmJitterQueue& pcmQueue() const { return pcmQueue_; }
  double level() const { return lastLevel_; }

 private:
  void step();
  void quarterFrame();
  void halfFrame();
  double toneLevel() const;
  void dropOldSamples();

  contracts::hardware::MasterClock& clock_;
  const std::int64_t period_;
  const double rate_;
  std::uint64_t cycle_ = 0;
  Pulse pulses_[2];
  Triangle triangle_;
  Noise noise_;
  std::int64_t frameCycles_ = 0;
  std::uint8_t frameStep_ = 0;
  std::uint8_t lastPcmLevel_ = 0;
  double lastDacLevel_ = 0;
  double lastLevel_ = 0;
  BandLimitedSynth mainSynth_;
  BandLimitedSynth dacSynth_;
  BandLimitedSynth pcmSynth_;
  std::vector<float> main_;
  std::vector<float> dac_;
  std::vector<float> pcm_;
  FirLowPass dacFilter_{4700};
  FirLowPass pcmFilter_{9500};
  PcmJitterQueue pcmQueue_;
};

}  // namespace velbra::logic::hardware
