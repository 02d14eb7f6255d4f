#pragma once
// A sound output on a playback device through SDL: mono float samples at the rate it was opened
// with, played from the queue by SDL's device thread. It plays from the moment it opens and
// renders silence until it is set running. A device lost after opening is not observed; the queue
// then fills and further samples count as dropped.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio_output.hpp"

namespace velbra::platform {

class SdlAudioOutput final : public AudioOutput {
 public:
  // An empty device id means the system's default playback device (which the sound server keeps
  // following). Null with the error set when it cannot be opened.
  static std::unique_ptr<SdlAudioOutput> open(std::uint32_t sampleRate, std::string& error,
                                              const std::string& deviceId);
  ~SdlAudioOutput() override;

  std::uint32_t sampleRate() const override;
  bool isAvailable() const override { return true; }
  std::size_t write(std::span<const float> samples) override;
  std::uint64_t queued() const override;
  void setVolume(std::uint32_t volume, bool muted) override;
  void setRunning(bool running) override;
  void setSuspended(bool suspended) override;
  void clear() override;
  void setBufferPreset(std::uint8_t preset) override;
  AudioOutputStats stats() const override;
  std::size_t holes(std::uint64_t from, std::span<AudioHole> out) const override;

  // The samples the sound server holds ahead, counted into the queue's fills: the server's
  // latency (PULSE_LATENCY_MSEC) on PulseAudio, 0 on other drivers.
  std::uint64_t deviceLead() const;

  // The device buffer SDL is asked for, in samples, a power of two: about 5 ms (at least 256),
  // and about 10 ms at buffer preset 2. SDL renders a whole buffer before the sound server asks for
  // its first sample, so the buffer adds to the latency up to its length beyond what the queue
  // counts, and it tops the server's buffer up in steps of its length.
  static std::uint16_t deviceBufferSamples(std::uint32_t sampleRate, std::uint8_t preset = 2);

  // The sound server holds this much played sound ahead of the device (PULSE_LATENCY_MSEC, in
  // ms) at each buffer preset: SDL hands it one device buffer at a time, on the server's request.
  // The server splits it in quarters (its sink's part, two requests' and the stream's own) and
  // asks for more once about half is left. Every request and every piece of sound passes the
  // server's main thread, which runs in the ordinary class (only its sink's thread is
  // real-time), so on a busy computer that thread held up for about half of this leaves a hole
  // whatever the ring holds: at the default's former 20 ms, 30 holes in 600 s with two of three
  // cores busy, none at 25 ms. Up to kMaxCountedLead of it counts into the preset's
  // queue, taken from the ring, whose margin rides out a late simulation thread. Any value but 0
  // and 2 is preset 1.
  static std::uint32_t serverLatencyMs(std::uint8_t preset);
  // At program start, before any other thread runs: when the user has not set the server's
  // latency, it is set to preset 1's and from then on follows each output's preset (the output
  // opens its device again when its preset asks for another latency). Otherwise the user's stays.
  static void followPresetLatency();

 private:
  struct State;
  explicit SdlAudioOutput(std::unique_ptr<State> state);
  // SDL's device thread: the server's holes, then the queue's samples.
  static void renderCallback(void* user, std::uint8_t* stream, int length);
  // Opens the device; `start` also starts its thread calling back.
  static bool openDevice(State& state, std::string& error, bool start);
  std::unique_ptr<State> state_;
};

}  // namespace velbra::platform
