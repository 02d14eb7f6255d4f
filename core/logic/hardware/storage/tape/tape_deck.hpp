#pragma once
// The cassette deck: turns a sound file into the one-bit data line a machine's cassette
// interface reads, records the machine's output line, and plays the tape's sound through
// the machine's audio. One deck lives for the whole process and outlasts the machines that
// attach it to their scheduler.
//
// Layout: tape_deck.cpp (transport, playback, edge scan), tape_deck_output.cpp (recording,
// audio mix, live output), tape_deck_live.cpp (live input, parking, capture).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "contracts/hardware/scheduler.hpp"
#include "contracts/hardware/tape.hpp"

namespace velbra::logic::hardware {

namespace hw = contracts::hardware;

class TapeDeck final : public hw::TapeControl,
                       public hw::TapeLine,
                       public hw::TapeLiveControl,
                       public hw::EventListener {
 public:
  TapeDeck() = default;
  ~TapeDeck() override = default;
  TapeDeck(const TapeDeck&) = delete;
  TapeDeck& operator=(const TapeDeck&) = delete;

  // TapeControl
  bool isLoaded() const override;
  bool isConnected() const override { return scheduler_ != nullptr; }
  std::string tapeName() const override { return tapeName_; }
  std::uint8_t mode() override;
  double position() override;
  double duration() const override;
  bool isStereo() const override;
  void load(std::unique_ptr<hw::TapeSource> source, std::string name) override;
  void play() override;
  void seek(double seconds) override;
  void record(std::unique_ptr<hw::TapeSink> sink, std::string name, double startSeconds) override;
  void stop() override;
  void eject() override;

  // TapeLine
  bool readLevel() override;
  void writeLevel(bool level) override;
  void setComparator(const hw::ComparatorSettings& settings) override;
  void setEdgeListener(EdgeListener listener) override;

  // TapeLiveControl
  void setLiveInput(hw::TapeSourceFactory factory, std::string name) override;
  void setLiveOutput(hw::TapeSinkFactory factory) override;
  void stopTransport() override;
  bool startCapture(std::unique_ptr<hw::TapeCaptureSink> sink) override;
  void stopCapture() override;
  bool isCapturing() const override { return captureSink_ != nullptr; }
  double capturedSeconds() const override;
  bool hasLiveInput() const override { return static_cast<bool>(liveInputFactory_); }
  bool isLiveInputActive() const override { return liveInputActive_; }
  bool hasLiveOutput() const override { return static_cast<bool>(liveOutputFactory_); }
  bool isLiveOutputActive() const override { return liveOutput_ != nullptr; }

  // EventListener
  void onEvent(hw::MasterTime time, std::int32_t tag) override;

  // Machines attach at power-on and after a state load, detach at power-off, on
  // destruction and before a state load.
  void attach(hw::Scheduler& scheduler, double masterClockHz);
  void detach(hw::Scheduler& scheduler);
  void setSampleRate(std::uint32_t rate);
  // Adds the tape's sound to the machine's frame and feeds recording and live output.
  void mixAudio(std::vector<float>& frame);

  // Brings playback up to master time t (only while playing).
  void catchUp(hw::MasterTime t);

  const hw::ComparatorSettings& comparator() const { return comparator_; }
  std::uint64_t positionTick() const { return positionTick_; }

 private:
  struct TickSample {
    std::int16_t audible;
    std::int16_t data;
  };

  // The tick samples ahead of the position; entries before `head_` are consumed.
  struct TickBuffer {
    std::vector<TickSample> samples;
    std::size_t head = 0;
    std::uint64_t base = 0;  // tick of samples[head]
    std::uint64_t end() const { return base + (samples.size() - head); }
    const TickSample& at(std::uint64_t tick) const { return samples[head + (tick - base)]; }
    void dropBefore(std::uint64_t tick);
    void clear(std::uint64_t newBase);
  };

  // What moves aside while a live input takes the tape's place.
  struct PlaybackState {
    std::unique_ptr<hw::TapeSource> source;
    std::string name;
    TickBuffer buffer;
    std::uint64_t positionTick = 0;
    bool sourceEnded = false;
    std::uint64_t endTick = 0;
  };

  hw::MasterTime now() const { return scheduler_ != nullptr ? scheduler_->now() : 0; }
  std::uint64_t playbackTick(hw::MasterTime t) const;
  bool ensure(std::uint64_t tick);
  void appendFrames(const std::int16_t* frames, std::size_t count);
  std::uint8_t compare(std::int16_t data, std::uint8_t previous) const;
  std::uint8_t silentLevel() const;
  void resetPlayback();
  void startPlaying();
  void scheduleNext();
  void cancelEvent();

  void catchUpRecording(hw::MasterTime t);
  void flushRecording();
  void catchUpLiveOutput(hw::MasterTime t);
  void flushLiveOutput();

  void startLiveInput();
  void stopLiveInput();
  void startLiveOutput();
  void stopLiveOutput();

  hw::Scheduler* scheduler_ = nullptr;
  double clocksPerTick_ = 1.0;
  double clockHz_ = 1.0;
  std::unique_ptr<hw::TapeSource> source_;
  std::unique_ptr<hw::TapeSink> sink_;
  std::string tapeName_;
  std::uint8_t mode_ = hw::kTapeStopped;
  double playStartClock_ = 0;
  std::uint64_t playStartTick_ = 0;
  std::uint64_t positionTick_ = 0;
  TickBuffer buffer_;
  bool sourceEnded_ = false;
  std::uint64_t endTick_ = 0;
  hw::ComparatorSettings comparator_;
  std::uint8_t level_ = 0;

  // Data-channel conditioning.
  double previousInput_ = 0, filtered_ = 0, envelopeHigh_ = 0, envelopeLow_ = 0;
  TickSample lastFrame_{0, 0};
  bool hasLastFrame_ = false;

  // Audible resampler to the machine's sound rate.
  std::uint32_t outputRate_ = 0;
  double ticksPerOutputSample_ = 0, phase_ = 0, sum_ = 0, count_ = 0;
  std::vector<float> audible_;

  EdgeListener edgeListener_;
  hw::EventId eventId_ = 0;
  std::uint64_t scanTick_ = 0;
  std::uint8_t scanLevel_ = 0;
  std::uint64_t edgeTick_ = 0;
  std::uint8_t edgeLevel_ = 0;
  std::uint64_t lastEdgeTick_ = 0;

  std::uint8_t outputLevel_ = 0;

  double recordStartClock_ = 0, recordStartSeconds_ = 0;
  std::uint64_t recordedCount_ = 0;
  std::uint8_t recordLevel_ = 0, recordStarted_ = 0;
  std::vector<std::int16_t> recordBuffer_;
  std::uint64_t mixedCount_ = 0;

  // Live devices.
  bool liveInputActive_ = false;
  hw::TapeSourceFactory liveInputFactory_;
  std::string liveInputName_;
  hw::TapeSinkFactory liveOutputFactory_;
  std::unique_ptr<hw::TapeSink> liveOutput_;
  std::unique_ptr<hw::TapeCaptureSink> captureSink_;
  std::uint64_t capturedFrames_ = 0;
  double liveOutputStartClock_ = 0;
  std::uint64_t liveOutputCount_ = 0;
  std::uint8_t liveOutputLevel_ = 0, liveOutputStarted_ = 0;
  std::vector<std::int16_t> liveOutputBuffer_;
  bool parkedHasSource_ = false;
  PlaybackState parked_;

  std::vector<std::int16_t> readBlock_;  // reused source read buffer
};

}  // namespace velbra::logic::hardware
