#include "infra/devices/platform_audio_device_catalog.hpp"

#include "infra/devices/capture_tape_source.hpp"
#include "infra/devices/playback_tape_sink.hpp"
#include "infra/host/sdl_audio/sdl_audio_capture.hpp"
#include "infra/host/sdl_audio/sdl_audio_output.hpp"
#include "infra/host/sdl_audio/sdl_audio_system.hpp"

namespace velbra::infra::devices {

using contracts::devices::AudioDeviceEntry;
using platform::AudioDirection;

namespace {
// Devices that are present but off come after the active ones, each id once.
std::vector<AudioDeviceEntry> listDirection(AudioDirection direction, std::string& error) {
  std::vector<AudioDeviceEntry> entries = platform::listAudioDevices(direction, error);
  if (entries.empty() && !error.empty()) return entries;
  for (AudioDeviceEntry& offline : platform::listOfflineEndpoints(direction)) {
    bool listed = false;
    for (const AudioDeviceEntry& entry : entries) listed = listed || entry.id == offline.id;
    if (listed) continue;
    offline.available = false;
    offline.isDefault = false;
    entries.push_back(std::move(offline));
  }
  return entries;
}
}  // namespace

std::vector<AudioDeviceEntry> PlatformAudioDeviceCatalog::inputs(std::string& error) {
  return listDirection(AudioDirection::kCapture, error);
}

std::vector<AudioDeviceEntry> PlatformAudioDeviceCatalog::outputs(std::string& error) {
  return listDirection(AudioDirection::kPlayback, error);
}

std::unique_ptr<contracts::hardware::TapeSource> PlatformAudioDeviceCatalog::openCapture(
    const std::string& id, std::string& error) {
  auto capture = platform::openAudioCapture(id, contracts::hardware::kTapeFramesPerSecond, error);
  if (!capture) return nullptr;
  return std::make_unique<CaptureTapeSource>(std::move(capture));
}

std::unique_ptr<contracts::hardware::TapeSink> PlatformAudioDeviceCatalog::openPlayback(
    const std::string& id, std::string& error) {
  std::shared_ptr<platform::AudioOutput> output =
      platform::SdlAudioOutput::open(contracts::hardware::kTapeRecordRate, error, id);
  if (!output) return nullptr;
  output->setVolume(100, false);
  output->setRunning(true);
  return std::make_unique<PlaybackTapeSink>(std::move(output));
}

}  // namespace velbra::infra::devices
