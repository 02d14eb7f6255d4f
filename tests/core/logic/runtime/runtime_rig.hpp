#pragma once
// One simulation runtime over the fakes, with helpers that read the fake machine on the
// simulation thread (where it lives) and wait for a frame count without a timeout.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "logic/runtime/simulation_runtime.hpp"
#include "runtime_fakes.hpp"

namespace velbra::runtimetest {

class FakeAudio final : public platform::AudioOutput {
 public:
  std::uint32_t sampleRate() const override { return rate; }
  bool isAvailable() const override { return true; }
  std::size_t write(std::span<const float> samples) override {
    written += samples.size();
    batches.push_back(samples.size());
    return samples.size();
  }
  std::uint64_t queued() const override { return 0; }
  void setVolume(std::uint32_t, bool) override {}
  void setRunning(bool on) override { runningCalls.push_back(on); }
  void setSuspended(bool) override {}
  void clear() override { ++clears; }
  void setBufferPreset(std::uint8_t) override {}
  platform::AudioOutputStats stats() const override {
    platform::AudioOutputStats s;
    s.underruns = underruns;
    s.deviceHoles = deviceHoles;
    s.underrunSamples = underruns * 512;
    return s;
  }
  // Hole n began at n + 1 ms; from holeServerFrom on they are the server's.
  std::size_t holes(std::uint64_t from, std::span<platform::AudioHole> out) const override {
    std::size_t n = 0;
    for (std::uint64_t h = from; h < underruns && n < out.size(); ++h)
      out[n++] = {static_cast<std::int64_t>(h + 1) * 1'000'000, h >= holeServerFrom};
    return n;
  }

  // Touched only on the simulation thread; read by the test through runOnSimulation.
  std::uint32_t rate = 48000;
  std::uint64_t written = 0;
  std::vector<std::size_t> batches;  // the size of each write
  std::vector<bool> runningCalls;
  int clears = 0;
  std::uint64_t underruns = 0;    // holes the device found, as stats reports them
  std::uint64_t deviceHoles = 0;  // of those, the server's
  std::uint64_t holeServerFrom = ~std::uint64_t{0};
};

struct RigOptions {
  double framesPerSecond = -1.0;
  bool fakeClock = true;
  bool audio = false;
};

class RuntimeRig {
 public:
  explicit RuntimeRig(RigOptions options = {}) {
    logic::runtime::RuntimeDependencies deps;
    deps.machineFactory = factory;
    deps.frameOutput = frames;
    deps.events = events;
    deps.errorLog = errors;
    deps.framesPerSecond = options.framesPerSecond;
    if (options.audio) {
      audio = std::make_shared<FakeAudio>();
      deps.audioOutput = audio;
    }
    if (options.fakeClock) deps.clock = clock;
    runtime = std::make_unique<logic::runtime::SimulationRuntime>(std::move(deps));
  }

  // Boots a fake whole machine; `prepare` runs on the simulation thread before it is used.
  FakeMachine& boot(bool powerOn = true, bool resume = false) {
    runtime->bootMachine({"fake", {1, 2, 3}, "v1", powerOn, resume, false, false, false});
    return *factory->last;
  }

  template <typename F>
  auto onSim(F read) {
    std::optional<decltype(read())> out;
    runtime->runOnSimulation([&] { out.emplace(read()); });
    return std::move(*out);
  }

  // Opens when the machine completes frame `count` (set up before the machine runs).
  static void openAt(FakeMachine& machine, std::uint64_t count, Latch& latch) {
    machine.onFrame = [&latch, count](std::uint64_t frame) {
      if (frame == count) latch.open();
    };
  }

  std::shared_ptr<FakeMachineFactory> factory = std::make_shared<FakeMachineFactory>();
  std::shared_ptr<EventRecorder> events = std::make_shared<EventRecorder>();
  std::shared_ptr<FrameRecorder> frames = std::make_shared<FrameRecorder>();
  std::shared_ptr<ErrorRecorder> errors = std::make_shared<ErrorRecorder>();
  std::shared_ptr<FakePaceClock> clock = std::make_shared<FakePaceClock>();
  std::shared_ptr<FakeAudio> audio;
  std::unique_ptr<logic::runtime::SimulationRuntime> runtime;
};

}  // namespace velbra::runtimetest
