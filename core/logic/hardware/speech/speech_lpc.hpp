#pragma once
// The LPC speech chip of the learning machines and speech cartridges. The program feeds a byte
// stream of LPC frames into a 16-byte FIFO; the chip decodes it bit by bit, runs a ten-stage
// lattice filter at 10000 (or 8000) samples per second and reports every change of its output
// level to the sample sink. Five board variants differ in how speech starts and stops, the
// ready line, the status byte, the frame coding and, for "lingtong", the synthesis itself.

#include <array>
#include <cstdint>
#include <functional>

#include "contracts/hardware/bus.hpp"
#include "contracts/hardware/scheduler.hpp"
#include "logic/hardware/speech/tms5220_model.hpp"

namespace velbra::logic::hardware {

namespace lpc {
struct Coding;
}

class SpeechLpc final : public contracts::hardware::Device,
                        public contracts::hardware::EventListener {
 public:
  enum class Variant : std::uint8_t { subor = 0, bbg = 1, yuxing = 2, bung = 3, lingtong = 4 };
  enum class State : std::uint8_t { idle = 0, starting = 1, talking = 2, stopped = 3 };

  using SampleSink = std::function<void(double)>;

  static constexpr std::size_t kFifoSize = 16;
  static constexpr std::size_t kFifoLimit = 15;

  // Throws CoreError "hardware.invalidArgument" for a clock frequency not above 0.
  SpeechLpc(contracts::hardware::Scheduler& scheduler, double clockHz, Variant variant);
  ~SpeechLpc() override;
  SpeechLpc(const SpeechLpc&) = delete;
  SpeechLpc& operator=(const SpeechLpc&) = delete;

  void setSampleSink(SampleSink sink) { sampleSink_ = std::move(sink); }

  // The status byte on all lines; the address is not decoded and reading changes nothing.
  contracts::hardware::BusValue read(std::uint16_t address) override;
  contracts::hardware::BusValue peek(std::uint16_t address) override { return read(address); }
  void write(std::uint16_t address, std::uint8_t value) override;
  void reset(bool hard) override;

  void writeNibble(std::uint8_t value);
  // The high nibble must be 5; anything else resets the chip.
  void writeTaggedNibble(std::uint8_t value);
  void writeScrambled(std::uint8_t value);
  bool ready() const;
  std::uint8_t status() const;

  void onEvent(contracts::hardware::MasterTime time, std::int32_t tag) override;

  Variant variant() const { return variant_; }
  State state() const { return state_; }
  std::size_t queuedBytes() const { return fifoCount_; }
  // The i-th queued byte, oldest first (i < queuedBytes()).
  std::uint8_t queuedByte(std::size_t i) const { return fifo_[(fifoRead_ + i) % kFifoSize]; }
  bool talking() const { return state_ == State::talking; }
  std::uint64_t framesPlayed() const { return framesPlayed_; }
  double outputLevel() const { return lastOutput_; }
  double clocksPerSample() const { return clocksPerSample_; }
  bool startupPending() const { return startupPending_; }
  bool wideCoding() const { return wideCoding_; }

 private:
  enum Tag : std::int32_t { kSampleTag = 0, kStartupTag = 1 };
  enum class ReadResult : std::uint8_t { incomplete, frame, stop };

  // A tentative position in the FIFO and the bit reader: a frame is taken only when complete.
  struct Cursor {
    std::size_t read;
    std::size_t count;
    std::uint32_t bitBuffer;
    std::uint32_t bitCount;
  };

  void queueByte(std::uint8_t value);
  bool popByte(std::uint8_t& value);
  void clearFifo();
  void processFifo();
  bool processIdle();
  bool skipToMarker();
  ReadResult readFrame(LpcParameters& frame);
  bool takeBits(Cursor& cursor, unsigned bits, std::uint32_t& value) const;
  void endSpeech();
  void decideInterpolation();
  void resetSynthesiser();
  void startSampleClock();
  void produceSample();
  std::int32_t latticeSample();
  void sendLevel(double level);
  void cancelEvents();

  SampleSink sampleSink_;
  contracts::hardware::Scheduler& scheduler_;
  Variant variant_;
  double clocksPerSample_;
  double nextSampleTime_ = 0;
  contracts::hardware::EventId sampleEventId_ = 0;
  std::array<std::uint8_t, kFifoSize> fifo_{};
  std::size_t fifoRead_ = 0;
  std::size_t fifoCount_ = 0;
  State state_ = State::idle;
  bool stoppedFlag_ = false;
  bool wideCoding_ = true;
  std::uint32_t bitCount_ = 0;
  std::uint32_t bitBuffer_ = 0;
  std::uint32_t framesParsed_ = 0;
  bool frameWanted_ = false;
  bool nibblePending_ = false;
  std::uint8_t nibbleLow_ = 0;
  bool scrambleArmed_ = false;
  std::uint32_t scrambleCount_ = 0;
  std::uint8_t scrambleLow_ = 0;
  std::uint64_t startupDelay_;
  contracts::hardware::EventId startupEventId_ = 0;
  bool startupPending_ = false;
  bool skipToMarker_ = false;
  LpcParameters frameStart_{};
  LpcParameters current_{};
  LpcParameters frameNext_{};
  // The last frame read, for repeat frames and the silent frames of "lingtong".
  LpcParameters lastFrame_{};
  bool interpolate_ = false;
  std::uint16_t noise_ = 0xFFFF;
  std::int16_t pitchCounter_ = 0;
  std::uint32_t sampleIndex_ = 0;
  std::array<std::int16_t, 10> x_{};
  std::int16_t excitation_ = 0;
  double lastOutput_ = 0;
  std::uint64_t framesPlayed_ = 0;
  Tms5220Model model_;
};

}  // namespace velbra::logic::hardware
