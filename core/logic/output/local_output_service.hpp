#pragma once
// The output service over the sound output: the volume kept in the preference "sound.volume",
// the mute flag starting from "sound.startMuted" (never stored), the audio mode (never stored;
// every start is "real") and the buffer preset from "sound.buffer".

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "contracts/output/output_service.hpp"
#include "contracts/preferences/preference_service.hpp"
#include "platform/audio_output.hpp"

namespace velbra::logic::output {

// "low" 0, "stable" 2, anything else (a value that is not text too) 1.
std::uint8_t bufferPresetOf(const contracts::preferences::PreferenceValue& value);

class LocalOutputService final : public contracts::output::OutputService {
 public:
  // Either may be empty.
  LocalOutputService(std::shared_ptr<platform::AudioOutput> audio,
                     std::shared_ptr<contracts::preferences::PreferenceService> preferences);

  contracts::output::OutputSetVolumeResult setVolume(
      const contracts::output::OutputSetVolumeParams& params) override;
  contracts::output::OutputSetVolumeResult volume() override;
  std::string setAudioMode(const std::string& mode) override;

  // The listener of the group "sound".
  void applySoundPreference(const std::string& key,
                            const contracts::preferences::PreferenceValue& value);

 private:
  std::shared_ptr<platform::AudioOutput> audio_;
  std::shared_ptr<contracts::preferences::PreferenceService> preferences_;
  std::mutex lock_;
  std::int64_t volume_ = 100;
  bool muted_ = false;
  bool fast_ = false;
};

}  // namespace velbra::logic::output
