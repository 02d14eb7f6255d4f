#pragma once
// The computer's sound devices through SDL's audio subsystem: the device identity, looking a
// device up again by it, and the process-wide audio subsystem held while a device is open or a
// list is made. SDL stays inside the .cpp files of this folder.

#include <functional>
#include <string>
#include <vector>

#include "contracts/devices/audio_device_catalog.hpp"

namespace velbra::platform {

enum class AudioDirection : int { kPlayback = 1, kCapture = 2 };

inline constexpr const char* kNoSoundDeviceText = "没有可用的系统声音设备";
inline constexpr const char* kOutputNotFoundText = "找不到所选的声音输出设备";
inline constexpr const char* kInputNotFoundText = "找不到所选的声音输入设备";
inline constexpr const char* kLoopbackUnsupportedText = "这个系统不支持只采集其他程序的声音";
inline constexpr const char* kLoopbackSourceId = "loopback:other-processes";

// The SDL audio subsystem, started for as long as the object lives (SDL counts the holders).
class SdlAudioSession {
 public:
  SdlAudioSession();
  ~SdlAudioSession();
  SdlAudioSession(const SdlAudioSession&) = delete;
  SdlAudioSession& operator=(const SdlAudioSession&) = delete;

  bool started() const { return started_; }
  const std::string& error() const { return error_; }
  // The driver SDL chose ("pulseaudio", "alsa", "disk", ...); empty when not started.
  std::string driver() const;
  // SDL's placeholder driver: it plays nothing and lists a stand-in device.
  bool isNullDriver() const;

 private:
  bool started_ = false;
  std::string error_;
};

// driver + ":" + the device name when it is printable ASCII, else "x" and the lower-case hex of
// its UTF-8 bytes.
std::string audioDeviceIdText(const std::string& driver, const std::string& deviceName);

// Needs a started session. The name SDL opens the device of that direction by, or false.
bool findSdlAudioDevice(AudioDirection direction, const std::string& idText, std::string& nameOut);

// A fresh enumeration: the devices of one direction in SDL's order; empty with the error set when
// the subsystem does not start or has only its placeholder driver.
std::vector<contracts::devices::AudioDeviceEntry> listAudioDevices(AudioDirection direction,
                                                                   std::string& error);

// The sound server's own list holds only active devices here, and other programs' sound cannot be
// recorded apart from ours: both answers are fixed.
bool supportsProcessLoopback();
std::vector<contracts::devices::AudioDeviceEntry> listOfflineEndpoints(AudioDirection direction);

// The device thread may only start once a device is fully set up; SDL's audio calls that open,
// close and enumerate are serialised through this lock (SDL's audio state is process-wide).
// Taking it first finishes the closings handed to closeSdlAudioLater, so SDL meets the calls in
// the order they were made.
class SdlAudioLock {
 public:
  SdlAudioLock();
  ~SdlAudioLock();
  SdlAudioLock(const SdlAudioLock&) = delete;
  SdlAudioLock& operator=(const SdlAudioLock&) = delete;
};

// Runs `close` (an SDL_CloseAudioDevice and what it frees) under the lock on a thread of its own,
// or earlier in whichever thread takes the lock next. Closing a playback device waits for SDL's
// device thread, which lets two device buffers drain first, and for the sound server's goodbye:
// 20 ms to a few hundred on a busy computer, which the owner (a program that is ending) need not
// wait for. The process's end waits for closings still under way.
void closeSdlAudioLater(std::function<void()> close);

}  // namespace velbra::platform
