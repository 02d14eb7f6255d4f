// The live input: a capture device that takes the tape's place while the virtual tape is
// parked, and the raw capture of what it delivers.

#include "logic/hardware/storage/tape/tape_deck.hpp"

namespace velbra::logic::hardware {

void TapeDeck::stopTransport() {
  try {
    stop();
  } catch (...) {
    mode_ = hw::kTapeStopped;
  }
}

void TapeDeck::setLiveInput(hw::TapeSourceFactory factory, std::string name) {
  liveInputFactory_ = std::move(factory);
  liveInputName_ = std::move(name);
  if (scheduler_ == nullptr) return;
  stopLiveInput();
  startLiveInput();
}

void TapeDeck::startLiveInput() {
  if (!liveInputFactory_ || liveInputActive_ || scheduler_ == nullptr) return;
  auto live = liveInputFactory_();
  if (live == nullptr) return;

  stopTransport();
  parkedHasSource_ = source_ != nullptr;
  parked_.source = std::move(source_);
  parked_.name = std::move(tapeName_);
  parked_.buffer = std::move(buffer_);
  parked_.positionTick = positionTick_;
  parked_.sourceEnded = sourceEnded_;
  parked_.endTick = endTick_;
  sink_.reset();
  if (mode_ == hw::kTapeRecording) mode_ = hw::kTapeStopped;

  source_ = std::move(live);
  tapeName_ = liveInputName_;
  resetPlayback();
  liveInputActive_ = true;
  startPlaying();
}

void TapeDeck::stopLiveInput() {
  if (!liveInputActive_) return;
  if (captureSink_ != nullptr) {
    auto capture = std::move(captureSink_);
    try {
      capture->finish();
    } catch (...) {
      // The capture file is the user's problem to inspect; the deck carries on.
    }
  }
  if (mode_ == hw::kTapePlaying) {
    cancelEvent();
    mode_ = hw::kTapeStopped;
  }
  liveInputActive_ = false;
  source_.reset();
  tapeName_.clear();
  resetPlayback();
  if (parkedHasSource_) {
    source_ = std::move(parked_.source);
    tapeName_ = std::move(parked_.name);
    buffer_ = std::move(parked_.buffer);
    positionTick_ = parked_.positionTick;
    sourceEnded_ = parked_.sourceEnded;
    endTick_ = parked_.endTick;
  }
  parked_ = PlaybackState{};
  parkedHasSource_ = false;
}

bool TapeDeck::startCapture(std::unique_ptr<hw::TapeCaptureSink> sink) {
  if (!liveInputActive_ || captureSink_ != nullptr || sink == nullptr) return false;
  captureSink_ = std::move(sink);
  capturedFrames_ = 0;
  return true;
}

void TapeDeck::stopCapture() {
  if (captureSink_ == nullptr) return;
  auto capture = std::move(captureSink_);
  capture->finish();
}

double TapeDeck::capturedSeconds() const {
  return static_cast<double>(capturedFrames_) / hw::kTapeFramesPerSecond;
}

}  // namespace velbra::logic::hardware
