// Real SDL devices on SDL's stand-in drivers: "dummy" (no usable device) and "disk" (a playback
// device that writes what it renders to a file and a capture device that reads one).

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "infra/devices/platform_audio_device_catalog.hpp"
#include "infra/host/sdl_audio/sdl_audio_capture.hpp"
#include "infra/host/sdl_audio/sdl_audio_output.hpp"
#include "infra/host/sdl_audio/sdl_audio_system.hpp"

namespace {

using namespace velbra::platform;
using velbra::infra::devices::PlatformAudioDeviceCatalog;
namespace fs = std::filesystem;

const std::string kDiskOutputId = "disk:System audio output device";
const std::string kDiskInputId = "disk:System audio capture device";

// Sets the environment SDL reads when its audio subsystem starts, and a scratch folder.
class SdlAudioDriver : public ::testing::Test {
 protected:
  void use(const char* driver) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    dir_ = fs::temp_directory_path() /
           ("velbra-sdl-audio-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    setenv("SDL_DISKAUDIOFILE", (dir_ / "out.raw").c_str(), 1);
    setenv("SDL_DISKAUDIOFILEIN", (dir_ / "in.raw").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIOFILEIN");
    unsetenv("SDL_DISKAUDIODELAY");
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  std::vector<float> recorded() const {
    std::size_t from = 0;
    return recordedSince(from);
  }
  // The whole samples the device wrote after the first `from` bytes of its file; `from` moves on
  // past them. The device writes ten times faster than it would play: a wait that read the whole
  // file at each look, a byte at a time, fell behind it on a loaded machine, each look longer than
  // the last, and ran out with too few batches written to start playing.
  std::vector<float> recordedSince(std::size_t& from) const {
    const fs::path file = dir_ / "out.raw";
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec || size <= from) return {};
    std::vector<float> samples((size - from) / sizeof(float));
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    in.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(float)));
    samples.resize(static_cast<std::size_t>(in.gcount()) / sizeof(float));
    from += samples.size() * sizeof(float);
    return samples;
  }
  fs::path dir_;
};

// Waits for a condition of a running device thread; fails after a minute, which only a fault
// (or a machine far past its load) takes.
template <typename F>
bool eventually(F done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(AudioDeviceIdText, PrintableNamesStayOthersBecomeHex) {
  struct Case {
    const char* driver;
    std::string name;
    const char* id;
  };
  for (const Case& c :
       {Case{"pulseaudio", "Built-in Audio Analog Stereo",
             "pulseaudio:Built-in Audio Analog Stereo"},
        Case{"alsa", "", "alsa:x"}, Case{"pulseaudio", "声卡", "pulseaudio:xe5a3b0e58da1"},
        Case{"alsa", "tab\there", "alsa:x7461620968657265"}, Case{"disk", "~ok~", "disk:~ok~"}}) {
    EXPECT_EQ(audioDeviceIdText(c.driver, c.name), c.id) << c.name;
  }
}

TEST(SdlAudioOutputBuffer, AboutTenMillisecondsAsAPowerOfTwo) {
  EXPECT_EQ(SdlAudioOutput::deviceBufferSamples(48000), 512);
  EXPECT_EQ(SdlAudioOutput::deviceBufferSamples(32000), 256);
  EXPECT_EQ(SdlAudioOutput::deviceBufferSamples(44100), 512);
  EXPECT_EQ(SdlAudioOutput::deviceBufferSamples(96000), 1024);
  // About 5 ms but at the stable preset, and never below 256.
  EXPECT_EQ(SdlAudioOutput::deviceBufferSamples(48000, 0), 256);
  EXPECT_EQ(SdlAudioOutput::deviceBufferSamples(48000, 1), 256);
  EXPECT_EQ(SdlAudioOutput::deviceBufferSamples(32000, 1), 256);
}

TEST_F(SdlAudioDriver, ThePlaceholderDriverOffersNoDevice) {
  use("dummy");
  std::string error;
  EXPECT_EQ(SdlAudioOutput::open(48000, error, ""), nullptr);
  EXPECT_EQ(error, "没有可用的系统声音设备");
  error.clear();
  EXPECT_EQ(SdlAudioOutput::open(32000, error, "dummy:System audio output device"), nullptr);
  EXPECT_EQ(error, "找不到所选的声音输出设备");

  PlatformAudioDeviceCatalog catalog;
  error.clear();
  EXPECT_TRUE(catalog.outputs(error).empty());
  EXPECT_EQ(error, "没有可用的系统声音设备");
  error.clear();
  EXPECT_TRUE(catalog.inputs(error).empty());
  EXPECT_EQ(error, "没有可用的系统声音设备");
  error.clear();
  EXPECT_EQ(catalog.openCapture("dummy:System audio capture device", error), nullptr);
  EXPECT_EQ(error, "找不到所选的声音输入设备");
}

// ALSA with a default device naming a card that does not exist: SDL's driver starts, the open
// fails, and what ALSA has to say about the card stays out of the terminal.
TEST_F(SdlAudioDriver, AlsaWithoutItsCardFailsQuietly) {
  use("alsa");
  const fs::path config = dir_ / "asound.conf";
  std::ofstream(config) << "pcm.!default { type hw card \"velbra_no_such_card\" }\n";
  setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
  ::testing::internal::CaptureStderr();
  std::string error;
  const auto output = SdlAudioOutput::open(48000, error, "");
  const std::string printed = ::testing::internal::GetCapturedStderr();
  unsetenv("ALSA_CONFIG_PATH");
  const SdlAudioSession session;
  if (!session.started() || session.driver() != "alsa") {
    GTEST_SKIP() << "SDL here has no ALSA driver";
  }
  EXPECT_EQ(output, nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
}

TEST_F(SdlAudioDriver, ListsDevicesWithDriverIdsAndNoLoopbackSource) {
  use("disk");
  PlatformAudioDeviceCatalog catalog;
  std::string error;
  const auto outputs = catalog.outputs(error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].id, kDiskOutputId);
  EXPECT_EQ(outputs[0].name, "System audio output device");
  EXPECT_TRUE(outputs[0].available);
  EXPECT_EQ(outputs[0].unavailableReason, "");

  const auto inputs = catalog.inputs(error);
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0].id, kDiskInputId);
  for (const auto& entry : inputs) EXPECT_NE(entry.id, "loopback:other-processes");

  EXPECT_EQ(catalog.openCapture("loopback:other-processes", error), nullptr);
  EXPECT_EQ(error, "这个系统不支持只采集其他程序的声音");
  error.clear();
  EXPECT_EQ(catalog.openCapture("pulseaudio:some other computer's microphone", error), nullptr);
  EXPECT_EQ(error, "找不到所选的声音输入设备");
  error.clear();
  EXPECT_EQ(catalog.openPlayback("disk:not here", error), nullptr);
  EXPECT_EQ(error, "找不到所选的声音输出设备");
}

TEST_F(SdlAudioDriver, TheDeviceRendersTheQueueAndReopens) {
  use("disk");
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  for (int round = 0; round < 2; ++round) {
    std::string error;
    auto out = SdlAudioOutput::open(48000, error, round == 0 ? "" : kDiskOutputId);
    ASSERT_NE(out, nullptr) << error;
    EXPECT_TRUE(out->isAvailable());
    EXPECT_EQ(out->sampleRate(), 48000u);
    out->setVolume(100, false);
    out->setRunning(true);
    // Starting asks the device thread to flush; one sample below the start fill shows when it has.
    const float one = 0.0f;
    ASSERT_EQ(out->write({&one, 1}), 1u);
    ASSERT_TRUE(eventually([&] { return out->queued() == 0; }));
    // Less than the target and the excess the stream keeps, so none of it is cut.
    const std::vector<float> tone(2400, 0.5f);
    ASSERT_EQ(out->write(tone), 2400u);
    ASSERT_TRUE(eventually([&] { return out->queued() == 0; }));
    const bool dry = eventually([&] { return out->stats().underrunSamples > 1000; });
    ASSERT_TRUE(dry) << out->stats().underrunSamples << " " << out->stats().offered << " "
                     << out->queued();
    out.reset();
    { const SdlAudioLock closed; }  // the closing handed over has closed the device and its file

    const auto samples = recorded();
    ASSERT_GT(samples.size(), 2400u);
    float peak = 0;
    for (float v : samples) peak = std::max(peak, v);
    // The level reaches the tone once the gain ramp is over; nothing is louder.
    EXPECT_NEAR(peak, 0.5f, 1e-4) << round;
  }
}

// The sound server's latency follows the buffer preset: each change opens the device again with
// the preset's request, and the queue keeps playing on it. A latency the user set is left alone.
TEST_F(SdlAudioDriver, TheServerLatencyFollowsThePresetUnlessTheUserSetIt) {
  use("disk");
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  EXPECT_LT(SdlAudioOutput::serverLatencyMs(0), SdlAudioOutput::serverLatencyMs(1));
  EXPECT_LT(SdlAudioOutput::serverLatencyMs(1), SdlAudioOutput::serverLatencyMs(2));
  EXPECT_EQ(SdlAudioOutput::serverLatencyMs(7), SdlAudioOutput::serverLatencyMs(1));
  const auto latency = [] {
    const char* v = std::getenv("PULSE_LATENCY_MSEC");
    return std::string(v ? v : "");
  };
  // Written on until the level is heard: the first batches may meet the start's flush. Each
  // device opened writes a file of its own, read here from its start.
  const auto plays = [&](SdlAudioOutput& out, float level) {
    const std::vector<float> tone(1000, level);
    std::size_t seen = 0;
    return eventually([&] {
      out.write(tone);
      for (float v : recordedSince(seen))
        if (std::abs(v - level) < 1e-4f) return true;
      return false;
    });
  };

  setenv("PULSE_LATENCY_MSEC", "77", 1);
  SdlAudioOutput::followPresetLatency();
  {
    std::string error;
    auto out = SdlAudioOutput::open(48000, error, "");
    ASSERT_NE(out, nullptr) << error;
    out->setBufferPreset(0);
    EXPECT_EQ(latency(), "77");
  }

  unsetenv("PULSE_LATENCY_MSEC");
  SdlAudioOutput::followPresetLatency();
  EXPECT_EQ(latency(), std::to_string(SdlAudioOutput::serverLatencyMs(1)));
  std::string error;
  auto out = SdlAudioOutput::open(48000, error, "");
  ASSERT_NE(out, nullptr) << error;
  out->setVolume(100, false);
  out->setRunning(true);
  ASSERT_TRUE(plays(*out, 0.25f));
  const struct {
    std::uint8_t preset;
    float level;
  } steps[] = {{0, 0.5f}, {2, 0.75f}, {1, 0.375f}};
  for (const auto& step : steps) {
    SCOPED_TRACE(static_cast<int>(step.preset));
    out->setBufferPreset(step.preset);
    EXPECT_EQ(latency(), std::to_string(SdlAudioOutput::serverLatencyMs(step.preset)));
    // The device opened again writes a new file: the level is heard on it.
    EXPECT_TRUE(plays(*out, step.level));
    // The latency is the sound server's: a driver without one counts nothing into the queue.
    EXPECT_EQ(out->deviceLead(), 0u);
  }
  out.reset();
}

// Letting an output go hands its closing to another thread; SDL's next audio call waits for it,
// so a subsystem started after the last device went is a fresh one with the driver asked for.
TEST_F(SdlAudioDriver, AClosingHandedOverIsDoneBeforeTheNextAudioCall) {
  use("disk");
  std::string error;
  auto out = SdlAudioOutput::open(48000, error, "");
  ASSERT_NE(out, nullptr) << error;
  out.reset();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const SdlAudioSession session;
  ASSERT_TRUE(session.started()) << session.error();
  EXPECT_EQ(session.driver(), "dummy");
  EXPECT_EQ(SdlAudioOutput::open(48000, error, ""), nullptr);
}

TEST_F(SdlAudioDriver, ATapeSinkPlaysOnTheChosenDevice) {
  use("disk");
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  PlatformAudioDeviceCatalog catalog;
  std::string error;
  auto sink = catalog.openPlayback(kDiskOutputId, error);
  ASSERT_NE(sink, nullptr) << error;
  // The deck writes steadily; the first batch may fall to the flush that starting asks for.
  const std::vector<std::int16_t> level(320, 16384);
  std::size_t seen = 0;
  ASSERT_TRUE(eventually([&] {
    sink->write(level.data(), level.size());
    for (float v : recordedSince(seen))
      if (v > 0.49f) return true;
    return false;
  }));
  sink->finish();
  sink.reset();
}

TEST_F(SdlAudioDriver, ACaptureDeviceFeedsTheTapeSource) {
  use("disk");
  // The disk driver records from a file of the format asked for: float stereo at 96000 Hz.
  {
    std::vector<float> frames;
    for (int i = 0; i < 4096; ++i) frames.insert(frames.end(), {0.5f, -0.25f});
    std::ofstream in(dir_ / "in.raw", std::ios::binary);
    in.write(reinterpret_cast<const char*>(frames.data()),
             static_cast<std::streamsize>(frames.size() * sizeof(float)));
  }
  std::string error;
  auto capture = openAudioCapture(kDiskInputId, 96000, error);
  ASSERT_NE(capture, nullptr) << error;
  EXPECT_EQ(capture->sampleRate(), 96000u);
  EXPECT_FALSE(capture->stopped());
  ASSERT_TRUE(eventually([&] { return capture->framesAvailable() >= 1024; }));
  std::vector<float> got(2048);
  ASSERT_EQ(capture->read(got), 1024u);
  EXPECT_EQ(got[0], 0.5f);
  EXPECT_EQ(got[1], -0.25f);
  capture.reset();

  PlatformAudioDeviceCatalog catalog;
  auto source = catalog.openCapture(kDiskInputId, error);
  ASSERT_NE(source, nullptr) << error;
  std::vector<std::int16_t> frames(2 * 64);
  ASSERT_TRUE(eventually([&] {
    return source->read(frames.data(), 64) > 0 && frames[0] == 16384 && frames[1] == -8192;
  }));
}

}  // namespace
