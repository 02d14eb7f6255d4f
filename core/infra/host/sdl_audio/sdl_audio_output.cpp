#include "infra/host/sdl_audio/sdl_audio_output.hpp"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "infra/host/sdl_audio/realtime_kit.hpp"
#include "infra/host/sdl_audio/sdl_audio_system.hpp"
#include "platform/sound/device_clock_watch.hpp"
#include "platform/sound/queued_audio_output.hpp"

namespace velbra::platform {

// The device callback's user pointer points at this block, whose address never
// changes while the device is open.
struct SdlAudioOutput::State {
  explicit State(std::uint32_t rate) : queue(rate), watch(rate) {}
  SdlAudioSession session;
  QueuedAudioOutput queue;
  // On a sound server the device thread's calls follow the server's clock; the server's own
  // holes are found from them (device thread only; restarted with each device).
  DeviceClockWatch watch;
  bool watchClock = false;
  // Guards the device and what it was opened with against a preset change on another thread.
  std::mutex deviceMutex;
  SDL_AudioDeviceID device = 0;
  std::string name;  // empty for the default device
  std::uint32_t latencyMs = 0;
  std::uint8_t preset = 1;  // the device buffer's
};

namespace {
// A low real-time priority: above every ordinary thread, below a sound server's own (PulseAudio
// asks for 5).
constexpr int kDeviceThreadPriority = 3;

// On the device thread's first call: SDL gives it only the strongest nice value, which counts
// just within the program's own share of the computer, and a busy one then held it past what the
// server holds. Its call is short and never waits, so a real-time priority is safe where the
// system grants one, directly or through the desktop's rtkit as for a sound server's own
// threads; where neither does, SDL's stays.
void raiseDeviceThread() {
  thread_local bool tried = false;
  if (tried) return;
  tried = true;
  raiseThreadToRealTime(kDeviceThreadPriority);
}

}  // namespace

void SdlAudioOutput::renderCallback(void* user, Uint8* stream, int length) {
  raiseDeviceThread();
  auto* state = static_cast<State*>(user);
  const std::size_t count = static_cast<std::size_t>(length) / sizeof(float);
  if (state->watchClock) {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    if (const std::uint64_t hole = state->watch.onCall(now, count))
      state->queue.stream().noteDeviceHole(hole, state->watch.lastHoleAtNs());
  }
  state->queue.stream().render(reinterpret_cast<float*>(stream), count);
}

namespace {

std::string sdlErrorText() {
  const char* text = SDL_GetError();
  return text && *text ? text : kNoSoundDeviceText;
}

constexpr const char* kLatencyVariable = "PULSE_LATENCY_MSEC";
constexpr std::uint32_t kServerLatencyMs[3] = {15, 25, 35};
// Set once before other threads start; true when the program, not the user, set the variable.
std::atomic<bool> latencyFollowsPreset{false};
}  // namespace

std::uint32_t SdlAudioOutput::serverLatencyMs(std::uint8_t preset) {
  return kServerLatencyMs[preset == 0 || preset == 2 ? preset : 1];
}

void SdlAudioOutput::followPresetLatency() {
  if (std::getenv(kLatencyVariable)) return;
  setenv(kLatencyVariable, std::to_string(serverLatencyMs(1)).c_str(), 1);
  latencyFollowsPreset = true;
}

// With SDL's audio lock held. The server reads the variable when the stream connects; it exists
// from the program's start, so changing it replaces the value in place (the environment's table
// is not reallocated under a reader on another thread).
bool SdlAudioOutput::openDevice(State& state, std::string& error, bool start) {
  if (latencyFollowsPreset) setenv(kLatencyVariable, std::to_string(state.latencyMs).c_str(), 1);
  // What the server holds counts into the queue's fill; other drivers' buffers are unknown.
  std::uint64_t leadMs = 0;
  if (state.session.driver() == "pulseaudio") {
    const char* text = std::getenv(kLatencyVariable);
    leadMs = text ? std::strtoul(text, nullptr, 10) : 0;
  }
  state.queue.stream().setDeviceLead(leadMs * state.queue.sampleRate() / 1000);
  // Other drivers' calls need not follow a device clock (SDL's file writer sleeps a buffer's
  // length after each), so only the sound server's are watched for holes.
  state.watchClock = state.session.driver() == "pulseaudio";
  state.watch.restart();
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(state.queue.sampleRate());
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = deviceBufferSamples(state.queue.sampleRate(), state.preset);
  want.callback = renderCallback;
  want.userdata = &state;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device plays.
  state.device =
      SDL_OpenAudioDevice(state.name.empty() ? nullptr : state.name.c_str(), 0, &want, &have, 0);
  if (state.device == 0) {
    error = sdlErrorText();
    return false;
  }
  if (start) SDL_PauseAudioDevice(state.device, 0);
  return true;
}

std::uint16_t SdlAudioOutput::deviceBufferSamples(std::uint32_t sampleRate, std::uint8_t preset) {
  const std::uint32_t wanted = std::max<std::uint32_t>(sampleRate / (preset == 2 ? 100 : 200), 1);
  const std::uint32_t below = std::bit_floor(wanted);
  const std::uint32_t size = (wanted - below > 2 * below - wanted) ? 2 * below : below;
  // Not below 256: SDL's thread then wakes more often than the server asks it to.
  return static_cast<std::uint16_t>(std::clamp<std::uint32_t>(size, 256, 8192));
}

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::open(std::uint32_t sampleRate, std::string& error,
                                                     const std::string& deviceId) {
  auto state = std::make_unique<State>(sampleRate);
  if (!state->session.started()) {
    error = kNoSoundDeviceText;
    return nullptr;
  }
  std::string name;
  if (!deviceId.empty()) {
    if (state->session.isNullDriver() ||
        !findSdlAudioDevice(AudioDirection::kPlayback, deviceId, name)) {
      error = kOutputNotFoundText;
      return nullptr;
    }
  } else if (state->session.isNullDriver()) {
    error = kNoSoundDeviceText;
    return nullptr;
  }

  state->name = name;
  state->latencyMs = serverLatencyMs(1);  // the queue starts at preset 1
  {
    const SdlAudioLock lock;
    if (!openDevice(*state, error, true)) return nullptr;
  }
  return std::unique_ptr<SdlAudioOutput>(new SdlAudioOutput(std::move(state)));
}

SdlAudioOutput::SdlAudioOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}

SdlAudioOutput::~SdlAudioOutput() {
  if (!state_ || !state_->device) return;
  // The device thread renders from the queue until the closing has joined it: the state goes with
  // the closing. A program that is ending does not wait for it.
  closeSdlAudioLater([state = std::shared_ptr<State>(std::move(state_))] {
    SDL_CloseAudioDevice(state->device);  // joins the device thread
  });
}

std::uint32_t SdlAudioOutput::sampleRate() const {
  return state_->queue.sampleRate();
}
std::size_t SdlAudioOutput::write(std::span<const float> samples) {
  return state_->queue.write(samples);
}
std::uint64_t SdlAudioOutput::queued() const {
  return state_->queue.queued();
}
void SdlAudioOutput::setVolume(std::uint32_t volume, bool muted) {
  state_->queue.setVolume(volume, muted);
}
void SdlAudioOutput::setRunning(bool running) {
  state_->queue.setRunning(running);
}
void SdlAudioOutput::setSuspended(bool suspended) {
  state_->queue.setSuspended(suspended);
}
void SdlAudioOutput::clear() {
  state_->queue.clear();
}
void SdlAudioOutput::setBufferPreset(std::uint8_t preset) {
  state_->queue.setBufferPreset(preset);
  const std::uint32_t latency = latencyFollowsPreset ? serverLatencyMs(preset) : state_->latencyMs;
  const std::uint8_t bufferPreset = preset == 2 ? 2 : 1;
  const std::lock_guard guard(state_->deviceMutex);
  if (state_->device == 0 || (latency == state_->latencyMs && bufferPreset == state_->preset))
    return;
  // The server keeps a stream's latency for its life and SDL a device's buffer: the device is
  // opened again with the new ones. The queue stays; a device that cannot be opened again leaves
  // the output silent.
  const SdlAudioLock lock;
  // What the producer writes while no device plays would stay in the queue as latency: a closing
  // takes tens of ms (the device thread is joined, the server's stream let go), a reopening as
  // long, and a queue of 8192 samples drains at half a percent: 30 s. The fill from before the
  // closing is kept.
  const std::uint64_t fill = state_->queue.queued();
  SDL_CloseAudioDevice(state_->device);  // joins the device thread
  state_->device = 0;
  state_->latencyMs = latency;
  state_->preset = bufferPreset;
  std::string error;
  if (!openDevice(*state_, error, false)) return;
  state_->queue.dropDownTo(fill);  // the new device's thread has not called back yet
  state_->queue.stream().requestResync();
  SDL_PauseAudioDevice(state_->device, 0);
}
std::uint64_t SdlAudioOutput::deviceLead() const {
  return state_->queue.stream().deviceLead();
}
AudioOutputStats SdlAudioOutput::stats() const {
  return state_->queue.stats();
}
std::size_t SdlAudioOutput::holes(std::uint64_t from, std::span<AudioHole> out) const {
  return state_->queue.holes(from, out);
}

}  // namespace velbra::platform
