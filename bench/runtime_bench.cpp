// The simulation thread against the real steady clock: pacing accuracy over 10 s at three
// speeds, job latency while running at 100 %, and the processor time of an idle thread.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "../tests/core/logic/runtime/runtime_fakes.hpp"
#include "logic/runtime/simulation_runtime.hpp"

namespace {

using namespace velbra;
using runtimetest::FakeMachine;
using runtimetest::FakeMachineFactory;
using Clock = std::chrono::steady_clock;

constexpr double kFps = 60.0988;  // the FC's own rate

std::unique_ptr<logic::runtime::SimulationRuntime> makeRuntime(
    const std::shared_ptr<FakeMachineFactory>& factory) {
  logic::runtime::RuntimeDependencies deps;
  deps.machineFactory = factory;
  deps.frameOutput = std::make_shared<runtimetest::FrameRecorder>();
  deps.events = std::make_shared<runtimetest::EventRecorder>();
  deps.errorLog = std::make_shared<runtimetest::ErrorRecorder>();
  return std::make_unique<logic::runtime::SimulationRuntime>(std::move(deps));
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Frames per second over 10 s at the given speed, against fps x speed / 100.
void BM_RuntimePacing(benchmark::State& state) {
  const auto speed = state.range(0);
  for (auto _ : state) {
    auto factory = std::make_shared<FakeMachineFactory>();
    auto frames = std::make_shared<std::atomic<std::uint64_t>>(0);
    factory->prepare = [frames](FakeMachine& machine) {
      machine.fps = kFps;
      machine.onFrame = [frames](std::uint64_t) { frames->fetch_add(1); };
    };
    auto runtime = makeRuntime(factory);
    runtime->setSpeed({speed, false});
    runtime->bootMachine({"fake", {0}, "", true, true, false, false, false});
    std::this_thread::sleep_for(std::chrono::seconds(1));  // settle
    const std::uint64_t startFrames = frames->load();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const std::uint64_t endFrames = frames->load();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    runtime->shutdown();
    const double measured = static_cast<double>(endFrames - startFrames) / seconds;
    const double expected = kFps * static_cast<double>(speed) / 100.0;
    state.counters["fps"] = measured;
    state.counters["expected"] = expected;
    state.counters["error_pct"] = 100.0 * (measured - expected) / expected;
  }
}
BENCHMARK(BM_RuntimePacing)->Arg(50)->Arg(100)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond);

// Time from queueing a job to its completion while the machine runs at 100 %; each frame
// keeps the thread busy for a while, as a real machine's frame does.
void BM_RuntimeJobLatency(benchmark::State& state) {
  const auto frameCost = std::chrono::milliseconds(state.range(0));
  for (auto _ : state) {
    auto factory = std::make_shared<FakeMachineFactory>();
    factory->prepare = [frameCost](FakeMachine& machine) {
      machine.fps = kFps;
      machine.beforeFrame = [frameCost](std::uint64_t) {
        const auto until = Clock::now() + frameCost;
        while (Clock::now() < until) {
        }
      };
    };
    auto runtime = makeRuntime(factory);
    runtime->bootMachine({"fake", {0}, "", true, true, false, false, false});
    std::vector<double> latencies;
    const auto until = Clock::now() + std::chrono::seconds(5);
    std::uint32_t spread = 1;
    while (Clock::now() < until) {
      const auto queued = Clock::now();
      runtime->runOnSimulation([] {});
      latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - queued).count());
      // Land the next job at a different point of the frame.
      spread = spread * 1103515245u + 12345u;
      std::this_thread::sleep_for(std::chrono::microseconds(500 + (spread >> 16) % 9000));
    }
    runtime->shutdown();
    std::sort(latencies.begin(), latencies.end());
    state.counters["jobs"] = static_cast<double>(latencies.size());
    state.counters["p50_ms"] = latencies[latencies.size() / 2];
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
    state.counters["max_ms"] = latencies.back();
    state.counters["limit_ms"] = 1000.0 / kFps + 2.0;
  }
}
BENCHMARK(BM_RuntimeJobLatency)->Arg(0)->Arg(5)->Arg(14)->Iterations(1)->Unit(benchmark::kSecond);

// Processor time of the whole process over 1 s with no machine (the caller sleeps).
void BM_RuntimeIdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    auto runtime = makeRuntime(std::make_shared<FakeMachineFactory>());
    runtime->runOnSimulation([] {});
    const double before = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double used = cpuSeconds() - before;
    const auto wake = Clock::now();
    runtime->runOnSimulation([] {});
    state.counters["cpu_ms"] = used * 1000.0;
    state.counters["wake_us"] =
        std::chrono::duration<double, std::micro>(Clock::now() - wake).count();
    runtime->shutdown();
  }
}
BENCHMARK(BM_RuntimeIdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
