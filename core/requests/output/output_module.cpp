#include "bootstrap/output/choose_audio_output.hpp"
#include "infra/host/sdl_audio/sdl_audio_system.hpp"
#include "infra/output/debug_text_file_writer.hpp"
#include "infra/output/output_directory.hpp"
#include "infra/output/png_screenshot_service.hpp"
#include "logic/output/local_output_service.hpp"
#include "requests/host/module_table.hpp"
#include "requests/output/output_requests.hpp"
#include "requests/preferences/preference_declarations.hpp"

namespace velbra::requests::host {

void registerOutput(bootstrap::ModuleRegistry& registry) {
  auto preferences = registry.get<contracts::preferences::PreferenceService>();
  preferences->registerGroup({"sound", "声音"});
  preferences->registerItem(preferences::choiceItem(
      "sound.buffer", "缓冲大小", "缓冲越小延迟越低，电脑负载高时容易爆音。",
      {{"low", "低延迟"}, {"standard", "标准"}, {"stable", "稳定"}}, "standard"));
  preferences->registerItem(preferences::switchItem("sound.startMuted", "启动时静音",
                                                    "音量在底部面板的“运行”页签里调整。", false));
  auto volume = preferences::integerItem("sound.volume", "音量",
                                         "底部面板的音量滑块调整后保存，重启后保持。", 0, 100, 100);
  volume.hidden = true;
  preferences->registerItem(volume);

  // Held until the core stops: after a failed open, letting SDL's audio go again would wait
  // about 100 ms for its ALSA device watcher to end, in the middle of the start.
  auto audioSession = std::make_shared<platform::SdlAudioSession>();
  registry.stopHooks.push_back([audioSession]() mutable { audioSession.reset(); });
  auto audio = bootstrap::chooseAudioOutput(bootstrap::systemAudioOutputFactory(), 48000,
                                            *registry.errorLog);
  auto output = std::make_shared<logic::output::LocalOutputService>(audio, preferences);
  // Weak: the service holds the preferences, which hold this listener.
  preferences->subscribe(
      [weak = std::weak_ptr(output)](const std::string& id,
                                     const contracts::preferences::PreferenceValue& value) {
        if (auto live = weak.lock()) live->applySoundPreference(id, value);
      });
  registry.provide<platform::AudioOutput>(audio);
  registry.provide<contracts::output::OutputService>(output);

  const auto folder = infra::output::debugOutputDirectory(preferences, registry.userDataPath);
  auto screenshots = std::make_shared<infra::output::PngScreenshotService>(folder);
  registry.provide<contracts::output::DebugFileWriter>(
      std::make_shared<infra::output::DebugTextFileWriter>(folder));
  // The runtime registers after this module; the screenshots reach it once every module is in.
  registry.startedCallbacks.push_back([screenshots, &registry] {
    screenshots->attachRuntime(registry.get<contracts::runtime::RuntimeService>());
  });
  output::addOutputRequests(registry.router, output, screenshots);
}

}  // namespace velbra::requests::host
