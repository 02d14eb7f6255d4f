/*
 * Turns a queued byte stream into speech samples, driven from two sides. Host writes put bytes
 * into the FIFO and run the state machine in processFifo, while scheduler events produce one
 * sample each and then run the same state machine, so that the next frame is fetched at a frame
 * boundary. The states go from idle through starting to talking, and a stop code leads to stopped
 * or back to starting, depending on the variant. Both sides share the FIFO, the bit reader and
 * frameWanted_, which tells that a frame has been played out and another may be read.
 */
#include "logic/hardware/speech/speech_lpc.hpp"

#include <algorithm>
#include <cmath>

#include "logic/hardware/speech/lpc_tables.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::hardware {
namespace {

constexpr std::uint32_t kSamplesPerFrame = 200;
constexpr std::uint8_t kStopEnergy = 15;
// Only the forward value of the lattice is held to this range; it keeps the 32-bit products in
// latticeSample from overflowing.
constexpr std::int32_t kLatticeLow = -27501;
constexpr std::int32_t kLatticeHigh = 27500;

bool voiced(const LpcParameters& p) {
  return p[1] != 0;
}
// Silence also has pitch 0, so energy must be tested to tell it from an unvoiced sound.
bool unvoicedWithEnergy(const LpcParameters& p) {
  return p[1] == 0 && p[0] != 0;
}

}  // namespace

SpeechLpc::SpeechLpc(contracts::hardware::Scheduler& scheduler, double clockHz, Variant variant)
    : scheduler_(scheduler), variant_(variant), clocksPerSample_(0), startupDelay_(0) {
  // Written as a negation so that NaN is refused too.
  if (!(clockHz > 0)) {
    throw shared::CoreError("hardware.invalidArgument", "语音芯片的主时钟频率必须大于 0");
  }
  clocksPerSample_ = clockHz / (variant == Variant::lingtong ? 8000.0 : 10000.0);
  // One 48th of a second in master clocks: a 768000 Hz clock gives 16000.
  startupDelay_ = static_cast<std::uint64_t>(std::llround(clockHz * 16000.0 / 768000.0));
  reset(true);
}

SpeechLpc::~SpeechLpc() {
  cancelEvents();
}

// ---- Host side ---------------------------------------------------------------------------------

bool SpeechLpc::ready() const {
  // Apart from subor and bbg, the ready line drops well before write() starts refusing bytes at
  // kFifoLimit, so a host that ignores it can still queue some.
  switch (variant_) {
    case Variant::subor:
    case Variant::bbg:
      return fifoCount_ < kFifoLimit;
    case Variant::yuxing:
      return fifoCount_ < 8;
    case Variant::bung:
      // A half byte counts as four bits: seven bytes and a nibble make 60, still ready, while
      // eight bytes make 64, not ready.
      return !startupPending_ && fifoCount_ * 8 + (nibblePending_ ? 4 : 0) < 64;
    case Variant::lingtong:
      return fifoCount_ < 9;
  }
  return false;
}

std::uint8_t SpeechLpc::status() const {
  const bool isReady = ready();
  switch (variant_) {
    case Variant::subor:
      // The low four bits are set from the stop code until the restart byte or a reset clears
      // stoppedFlag_.
      return static_cast<std::uint8_t>((isReady ? 0x80 : 0) | (stoppedFlag_ ? 0x0F : 0));
    case Variant::bbg:
      return static_cast<std::uint8_t>((isReady ? 0x80 : 0) | 0x0F);
    case Variant::yuxing:
      return isReady ? 0x00 : 0x80;
    case Variant::bung:
      return isReady ? 0x40 : 0x00;
    case Variant::lingtong:
      return isReady ? 0x80 : 0x00;
  }
  return 0;
}

contracts::hardware::BusValue SpeechLpc::read(std::uint16_t /*address*/) {
  return contracts::hardware::driven(status());
}

void SpeechLpc::write(std::uint16_t /*address*/, std::uint8_t value) {
  // A byte that finds the FIFO full is dropped without notice; queueByte itself does not check for
  // room.
  if (fifoCount_ >= kFifoLimit) return;
  queueByte(value);
  processFifo();
  if (talking()) startSampleClock();
}

// The low nibble comes first: 0x3 and then 0xA queue the byte 0xA3.
void SpeechLpc::writeNibble(std::uint8_t value) {
  if (!nibblePending_) {
    nibbleLow_ = value & 0x0F;
    nibblePending_ = true;
    return;
  }
  nibblePending_ = false;
  write(0, static_cast<std::uint8_t>(((value & 0x0F) << 4) | nibbleLow_));
}

void SpeechLpc::writeTaggedNibble(std::uint8_t value) {
  if ((value >> 4) != 0x5) {
    reset(false);
    return;
  }
  writeNibble(value);
}

void SpeechLpc::writeScrambled(std::uint8_t value) {
  if (value == 0x00) {
    reset(false);
    return;
  }
  // Arming again drops a half-received byte. The chip then stays armed for any number of bytes,
  // until a reset.
  if (value == 0xFF) {
    scrambleArmed_ = true;
    scrambleCount_ = 0;
    return;
  }
  if (!scrambleArmed_ || (value & 0xF0) != 0xC0) return;
  if (scrambleCount_ == 0) {
    scrambleLow_ = value & 0x0F;
    scrambleCount_ = 1;
    return;
  }
  scrambleCount_ = 0;
  // The low nibble came first here as well: 0xC2 and then 0xC5 join to 0x52, and the XOR makes
  // 0x13 of it.
  write(0, static_cast<std::uint8_t>((((value & 0x0F) << 4) | scrambleLow_) ^ 0x41));
}

// Both kinds of reset do the same. Events are cancelled first, because a sample or startup event
// left over would act on the cleared state.
void SpeechLpc::reset(bool /*hard*/) {
  cancelEvents();
  clearFifo();
  nibblePending_ = false;
  nibbleLow_ = 0;
  scrambleArmed_ = false;
  scrambleCount_ = 0;
  scrambleLow_ = 0;
  state_ = State::idle;
  stoppedFlag_ = false;
  wideCoding_ = true;
  framesPlayed_ = 0;
  skipToMarker_ = variant_ == Variant::lingtong;
  resetSynthesiser();
  sendLevel(0.0);
  startupPending_ = false;
  if (variant_ == Variant::bung) {
    // Bytes written during the wait are queued but not decoded; the startup event decodes them.
    startupPending_ = true;
    startupEventId_ = scheduler_.schedule(
        scheduler_.now() + static_cast<contracts::hardware::MasterTime>(startupDelay_), *this,
        kStartupTag);
  }
}

// ---- FIFO and frame decoding -----------------------------------------------------------------

void SpeechLpc::queueByte(std::uint8_t value) {
  fifo_[(fifoRead_ + fifoCount_) % kFifoSize] = value;
  ++fifoCount_;
}

bool SpeechLpc::popByte(std::uint8_t& value) {
  if (fifoCount_ == 0) return false;
  value = fifo_[fifoRead_];
  fifoRead_ = (fifoRead_ + 1) % kFifoSize;
  --fifoCount_;
  return true;
}

void SpeechLpc::clearFifo() {
  fifoRead_ = fifoCount_ = 0;
  bitBuffer_ = bitCount_ = 0;
}

// Leaves idle once speech is called for. Three variants need no command and consume nothing; the
// other two discard bytes until their start command, which also selects the coding. False means
// that the FIFO ran dry first and the state is still idle.
bool SpeechLpc::processIdle() {
  switch (variant_) {
    case Variant::yuxing:
    case Variant::bung:
    case Variant::lingtong:
      wideCoding_ = false;
      break;
    case Variant::subor:
    case Variant::bbg: {
      std::uint8_t byte = 0;
      for (;;) {
        if (!popByte(byte)) return false;
        if (variant_ == Variant::subor && (byte == 10 || byte == 11)) {
          wideCoding_ = byte == 10;
          break;
        }
        if (variant_ == Variant::bbg && byte == 0xD6) {
          wideCoding_ = true;
          break;
        }
      }
      break;
    }
  }
  state_ = State::starting;
  framesParsed_ = 0;
  return true;
}

bool SpeechLpc::skipToMarker() {
  // The marker is byte-aligned: bits left from the previous utterance are dropped.
  bitBuffer_ = bitCount_ = 0;
  std::uint8_t byte = 0;
  // If the FIFO empties before the marker, skipToMarker_ stays set and the search goes on with the
  // next byte written.
  while (popByte(byte)) {
    if (byte == 0xFC) {
      skipToMarker_ = false;
      return true;
    }
  }
  return false;
}

// Each byte is used from its lowest bit up, but the first bit taken becomes the highest of the
// value: four bits from 0x03 arrive as 1, 1, 0, 0 and give 12. A failed call may leave the cursor
// advanced, which is harmless only because it is a copy.
bool SpeechLpc::takeBits(Cursor& c, unsigned bits, std::uint32_t& value) const {
  value = 0;
  for (unsigned i = 0; i < bits; ++i) {
    if (c.bitCount == 0) {
      if (c.count == 0) return false;
      c.bitBuffer = fifo_[c.read];
      c.read = (c.read + 1) % kFifoSize;
      --c.count;
      c.bitCount = 8;
    }
    value = (value << 1) | (c.bitBuffer & 1);
    c.bitBuffer >>= 1;
    --c.bitCount;
  }
  return true;
}

// Reads on a copy of the FIFO position and commits it at the end. An incomplete frame therefore
// consumes nothing and is read again from its first bit when more bytes have come.
SpeechLpc::ReadResult SpeechLpc::readFrame(LpcParameters& frame) {
  const lpc::Coding& coding = wideCoding_ ? lpc::wideCoding() : lpc::narrowCoding();
  Cursor c{fifoRead_, fifoCount_, bitBuffer_, bitCount_};
  std::uint32_t energy = 0;
  if (!takeBits(c, coding.energyBits, energy)) return ReadResult::incomplete;

  ReadResult result = ReadResult::frame;
  LpcParameters f{};
  if (energy == kStopEnergy) {
    result = ReadResult::stop;
  } else if (energy == 0) {
    // A silent frame is only the energy field. For lingtong it keeps the last pitch and K values,
    // so only the energy fades out; for the others every parameter becomes 0.
    if (variant_ == Variant::lingtong) {
      f = lastFrame_;
      f[0] = 0;
    }
  } else {
    std::uint32_t repeat = 0, pitch = 0;
    if (!takeBits(c, 1, repeat) || !takeBits(c, coding.pitchBits, pitch)) {
      return ReadResult::incomplete;
    }
    f[0] = coding.energy[energy];
    f[1] = coding.pitch[pitch];
    // Unvoiced frames carry four K values; the other six stay 0 from the initialisation of f.
    const std::size_t kCount = pitch != 0 ? 10 : 4;
    for (std::size_t i = 0; i < kCount; ++i) {
      // A repeat frame brings its own energy and pitch and takes only the K values from the frame
      // before.
      if (repeat) {
        f[2 + i] = lastFrame_[2 + i];
        continue;
      }
      std::uint32_t index = 0;
      if (!takeBits(c, coding.kBits[i], index)) return ReadResult::incomplete;
      f[2 + i] = coding.k[i][index];
    }
  }
  fifoRead_ = c.read;
  fifoCount_ = c.count;
  bitBuffer_ = c.bitBuffer;
  bitCount_ = c.bitCount;
  // A stop code consumes its bits but leaves lastFrame_ and the caller's frame alone.
  if (result == ReadResult::frame) {
    lastFrame_ = f;
    frame = f;
    ++framesParsed_;
  }
  return result;
}

// Interpolation is off where a glide would mix two kinds of excitation: from unvoiced to voiced,
// and from voiced or silent to unvoiced. Fading into silence, or from silence into a voiced frame,
// is still interpolated.
void SpeechLpc::decideInterpolation() {
  const bool off = (unvoicedWithEnergy(frameStart_) && voiced(frameNext_)) ||
                   ((voiced(frameStart_) || frameStart_[0] == 0) && unvoicedWithEnergy(frameNext_));
  interpolate_ = !off;
}

void SpeechLpc::endSpeech() {
  frameWanted_ = false;
  // When the stop code is found during a sample event, the id is already 0; when it is found
  // during a write, the next sample is still scheduled and must be cancelled.
  if (sampleEventId_ != 0) {
    scheduler_.cancel(sampleEventId_);
    sampleEventId_ = 0;
  }
  sendLevel(0.0);
  if (variant_ == Variant::subor || variant_ == Variant::bbg) {
    state_ = State::stopped;
    stoppedFlag_ = true;
    bitBuffer_ = bitCount_ = 0;
    return;
  }
  // The remaining variants wait for the next utterance without a new command. Setting
  // framesParsed_ to 0 makes its first frame count as a starting frame again.
  state_ = State::starting;
  framesParsed_ = 0;
  if (variant_ == Variant::lingtong) {
    skipToMarker_ = true;
    model_.reset();
  }
}

// Runs the state machine until it needs more bytes or the current frame is still playing. Every
// state keeps its progress in members, so a return in the middle is resumed by the next write or
// sample.
void SpeechLpc::processFifo() {
  if (startupPending_) return;
  for (;;) {
    switch (state_) {
      case State::idle:
        if (!processIdle()) return;
        break;
      case State::starting: {
        if (skipToMarker_ && !skipToMarker()) return;
        LpcParameters frame{};
        const ReadResult r = readFrame(frame);
        if (r == ReadResult::incomplete) return;
        if (r == ReadResult::stop) {
          endSpeech();
          break;
        }
        // Interpolation needs two end points, so speech starts only after a second frame. The
        // lingtong model interpolates from its own state and starts with one.
        if (framesParsed_ == 1) {
          frameStart_ = frame;
          if (variant_ != Variant::lingtong) break;
          frameNext_ = frame;
          model_.loadFrame(frame);
        } else {
          frameNext_ = frame;
        }
        current_ = frameStart_;
        decideInterpolation();
        sampleIndex_ = 0;
        pitchCounter_ = 0;
        frameWanted_ = false;
        state_ = State::talking;
        break;
      }
      case State::talking: {
        // Bytes stay in the FIFO while a frame plays; this is what makes the ready line hold the
        // host back.
        if (!frameWanted_) return;
        LpcParameters frame{};
        const ReadResult r = readFrame(frame);
        if (r == ReadResult::incomplete) return;
        if (r == ReadResult::stop) {
          endSpeech();
          break;
        }
        frameNext_ = frame;
        decideInterpolation();
        if (variant_ == Variant::lingtong) model_.loadFrame(frame);
        frameWanted_ = false;
        sampleIndex_ = 0;
        return;
      }
      case State::stopped: {
        std::uint8_t byte = 0;
        for (;;) {
          if (!popByte(byte)) return;
          // For subor the byte 15 ends the stopped state. For bbg all bytes are discarded here,
          // and only a reset leads out.
          if (variant_ == Variant::subor && byte == 15) break;
        }
        clearFifo();
        resetSynthesiser();
        stoppedFlag_ = false;
        state_ = State::idle;
        break;
      }
    }
  }
}

// ---- Synthesis -------------------------------------------------------------------------------

void SpeechLpc::resetSynthesiser() {
  frameStart_.fill(0);
  current_.fill(0);
  frameNext_.fill(0);
  lastFrame_.fill(0);
  interpolate_ = false;
  // The seed must not be 0, since the feedback bit would then be 0 for good.
  noise_ = 0xFFFF;
  pitchCounter_ = 0;
  sampleIndex_ = 0;
  x_.fill(0);
  excitation_ = 0;
  frameWanted_ = false;
  framesParsed_ = 0;
  model_.reset();
}

void SpeechLpc::sendLevel(double level) {
  // Only changes reach the sink, so a sink set later hears nothing until the level next changes.
  if (level == lastOutput_) return;
  lastOutput_ = level;
  if (sampleSink_) sampleSink_(level);
}

// Pitch is counted in sixteenths of a sample: a pitch of 640 lasts 40 samples. New parameters are
// taken only when a pitch period runs out, which avoids a jump inside a period.
std::int32_t SpeechLpc::latticeSample() {
  pitchCounter_ = static_cast<std::int16_t>(pitchCounter_ - 16);
  if (pitchCounter_ < 0) {
    if (interpolate_) {
      // The position in the frame as a 15-bit fraction: sample 100 of 200 gives 16384, halfway
      // between the two frames.
      const std::int64_t w = sampleIndex_ * 32768 / kSamplesPerFrame;
      for (std::size_t i = 0; i < current_.size(); ++i) {
        current_[i] = static_cast<std::int16_t>(frameStart_[i] +
                                                ((w * (frameNext_[i] - frameStart_[i])) >> 15));
      }
    }
    const std::int16_t pitch = current_[1];
    if (pitch == 0) {
      // Without pitch the parameters are refreshed every nine samples, as 128 falls below 0 after
      // nine steps of 16.
      pitchCounter_ = 128;
    } else {
      pitchCounter_ = static_cast<std::int16_t>(pitchCounter_ + pitch);
      // An interpolated pitch can be shorter than one step: from -16, a pitch of 10 gives -6, and
      // the second addition gives 4.
      if (interpolate_ && pitchCounter_ <= 0) {
        pitchCounter_ = static_cast<std::int16_t>(pitchCounter_ + pitch);
      }
    }
  }

  const std::int32_t energy = current_[0];
  std::int32_t excitation = 0;
  if (current_[1] != 0) {
    const std::int32_t at = pitchCounter_;
    // The pulse fills the last ten samples of a period, 160 table entries in steps of 16. The
    // counter can still be negative after a very short pitch, hence the lower bound.
    const std::int32_t pulse = at >= 0 && at < 160 ? lpc::pulseTable()[at] : 0;
    excitation = (pulse * energy) >> 15;
  } else if (energy != 0) {
    const std::uint16_t bit = ((noise_ >> 12) ^ (noise_ >> 11)) & 1;
    noise_ = static_cast<std::uint16_t>((noise_ << 1) | bit);
    excitation = ((bit ? 1408 : -1408) * energy) >> 15;
  }
  excitation_ = static_cast<std::int16_t>(excitation);

  std::int32_t u = excitation * 8;
  for (int i = 10; i >= 1; --i) {
    const std::int32_t k = current_[1 + i];
    u = std::clamp(u - ((k * x_[i - 1]) >> 15), kLatticeLow, kLatticeHigh);
    // Going down from stage 10, x_[i] takes the old x_[i - 1] before the next turn overwrites it.
    // The tenth stage has no successor to feed.
    if (i < 10) x_[i] = static_cast<std::int16_t>(x_[i - 1] + ((k * u) >> 15));
  }
  x_[0] = static_cast<std::int16_t>(u);
  return u;
}

void SpeechLpc::produceSample() {
  // The next frame has not arrived in time: silence is sent and sampleIndex_ stands still, but the
  // clock keeps running so that speech can go on.
  if (frameWanted_) {
    sendLevel(0.0);
    return;
  }
  const std::int32_t s = variant_ == Variant::lingtong ? model_.nextSample() : latticeSample();
  sendLevel(s * (1.0 / 32768.0) * 0.5);
  if (++sampleIndex_ >= kSamplesPerFrame) {
    // Where interpolation was off, the parameters change here in one step.
    frameStart_ = frameNext_;
    current_ = frameNext_;
    frameWanted_ = true;
    ++framesPlayed_;
  }
}

void SpeechLpc::startSampleClock() {
  if (sampleEventId_ != 0) return;
  // The time is kept as a fraction and only the scheduled value is rounded, so errors do not add
  // up: 178.5 clocks per sample give intervals of 179 and 178 in turn.
  nextSampleTime_ = static_cast<double>(scheduler_.now()) + clocksPerSample_;
  sampleEventId_ = scheduler_.schedule(std::llround(nextSampleTime_), *this, kSampleTag);
}

void SpeechLpc::onEvent(contracts::hardware::MasterTime /*time*/, std::int32_t tag) {
  if (tag == kStartupTag) {
    startupEventId_ = 0;
    startupPending_ = false;
    processFifo();
    if (talking()) startSampleClock();
    return;
  }
  // The event has fired, so its id is cleared before endSpeech could try to cancel it.
  sampleEventId_ = 0;
  if (!talking()) return;
  produceSample();
  // Runs straight after the sample, so a frame already queued is loaded before the next sample is
  // due and leaves no gap.
  processFifo();
  if (talking() && sampleEventId_ == 0) {
    nextSampleTime_ += clocksPerSample_;
    sampleEventId_ = scheduler_.schedule(std::llround(nextSampleTime_), *this, kSampleTag);
  }
}

void SpeechLpc::cancelEvents() {
  if (sampleEventId_ != 0) scheduler_.cancel(sampleEventId_);
  if (startupEventId_ != 0) scheduler_.cancel(startupEventId_);
  sampleEventId_ = startupEventId_ = 0;
}

}  // namespace velbra::logic::hardware
