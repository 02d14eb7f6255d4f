#include "infra/host/sdl_audio/sdl_audio_system.hpp"

#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace velbra::platform {

namespace {
// SDL keeps one audio subsystem per process and starting or stopping it is not thread-safe, so
// its callers share one lock too. Never destroyed: a closing may hold it while the process ends.
std::recursive_mutex& sdlAudioMutex() {
  static auto* mutex = new std::recursive_mutex;
  return *mutex;
}

// The closings handed over and not yet run, and the thread that runs them. Made at the first
// closing, so it goes before the lock and the libraries at the process's end: its destructor
// lets the thread finish what is pending.
class PendingCloses {
 public:
  static PendingCloses& instance() {
    static PendingCloses pending;
    return pending;
  }
  // Only from a holder of the SDL audio lock: what was handed over before, in order.
  static void runAll() {
    PendingCloses* pending = live().load(std::memory_order_acquire);
    if (!pending) return;
    thread_local bool running = false;
    if (running) return;  // a closing's own SdlAudioLock (its session's end)
    running = true;
    while (std::function<void()> close = pending->take()) close();
    running = false;
  }

  void add(std::function<void()> close) {
    {
      const std::lock_guard guard(lock_);
      jobs_.push_back(std::move(close));
      if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    }
    wake_.notify_one();
  }

  ~PendingCloses() {
    {
      const std::lock_guard guard(lock_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable()) worker_.join();
    live().store(nullptr, std::memory_order_release);
  }

 private:
  PendingCloses() { live().store(this, std::memory_order_release); }
  static std::atomic<PendingCloses*>& live() {
    static std::atomic<PendingCloses*> current{nullptr};
    return current;
  }
  std::function<void()> take() {
    const std::lock_guard guard(lock_);
    if (jobs_.empty()) return {};
    std::function<void()> close = std::move(jobs_.front());
    jobs_.pop_front();
    return close;
  }
  void work() {
    std::unique_lock guard(lock_);
    while (true) {
      wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      guard.unlock();
      {
        const SdlAudioLock sdl;  // runs them
      }
      guard.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::thread worker_;
  bool stopping_ = false;
};

int sdlDirection(AudioDirection direction) {
  return direction == AudioDirection::kCapture ? 1 : 0;
}

void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints every failed look-up of a card or plug-in straight to the terminal (a dozen lines on
// a computer without sound). SDL loads the library by this name itself, so the handler set here
// is the one its calls meet; the library stays loaded so that the handler outlives SDL's own
// load and unload.
void quietAlsa() {
  static const bool loaded = [] {
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"))) {
      set(&ignoreAlsaMessage);
    }
    return true;
  }();
  (void)loaded;
}
}  // namespace

SdlAudioLock::SdlAudioLock() {
  sdlAudioMutex().lock();
  PendingCloses::runAll();
}

void closeSdlAudioLater(std::function<void()> close) {
  PendingCloses::instance().add(std::move(close));
}
SdlAudioLock::~SdlAudioLock() {
  sdlAudioMutex().unlock();
}

SdlAudioSession::SdlAudioSession() {
  const SdlAudioLock lock;
  quietAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    started_ = true;
  } else {
    const char* text = SDL_GetError();
    error_ = text && *text ? text : kNoSoundDeviceText;
  }
}

SdlAudioSession::~SdlAudioSession() {
  if (!started_) return;
  const SdlAudioLock lock;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string SdlAudioSession::driver() const {
  if (!started_) return {};
  const char* name = SDL_GetCurrentAudioDriver();
  return name ? name : "";
}

bool SdlAudioSession::isNullDriver() const {
  const std::string name = driver();
  return name.empty() || name == "dummy";
}

std::string audioDeviceIdText(const std::string& driver, const std::string& deviceName) {
  bool printable = !deviceName.empty();
  for (unsigned char c : deviceName) {
    if (c < 0x20 || c > 0x7e) {
      printable = false;
      break;
    }
  }
  std::string id = driver + ":";
  if (printable) return id + deviceName;
  static constexpr char kHex[] = "0123456789abcdef";
  id += 'x';
  for (unsigned char c : deviceName) {
    id += kHex[c >> 4];
    id += kHex[c & 15];
  }
  return id;
}

bool findSdlAudioDevice(AudioDirection direction, const std::string& idText, std::string& nameOut) {
  const SdlAudioLock lock;
  const char* driverName = SDL_GetCurrentAudioDriver();
  if (!driverName) return false;
  const std::string driver = driverName;
  const int capture = sdlDirection(direction);
  const int count = SDL_GetNumAudioDevices(capture);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, capture);
    if (name && audioDeviceIdText(driver, name) == idText) {
      nameOut = name;
      return true;
    }
  }
  return false;
}

std::vector<contracts::devices::AudioDeviceEntry> listAudioDevices(AudioDirection direction,
                                                                   std::string& error) {
  std::vector<contracts::devices::AudioDeviceEntry> entries;
  const SdlAudioSession session;
  if (!session.started()) {
    error = session.error();
    return entries;
  }
  if (session.isNullDriver()) {
    error = kNoSoundDeviceText;
    return entries;
  }
  const SdlAudioLock lock;
  const std::string driver = session.driver();
  const int capture = sdlDirection(direction);
  std::string defaultName;
  char* name = nullptr;
  SDL_AudioSpec spec;
  if (SDL_GetDefaultAudioInfo(&name, &spec, capture) == 0 && name) {
    defaultName = name;
    SDL_free(name);
  }
  const int count = SDL_GetNumAudioDevices(capture);
  if (count < 0) {
    const char* text = SDL_GetError();
    error = text && *text ? text : kNoSoundDeviceText;
    return entries;
  }
  for (int i = 0; i < count; ++i) {
    const char* deviceName = SDL_GetAudioDeviceName(i, capture);
    if (!deviceName) continue;
    contracts::devices::AudioDeviceEntry entry;
    entry.id = audioDeviceIdText(driver, deviceName);
    entry.name = deviceName;
    entry.isDefault = !defaultName.empty() && defaultName == deviceName;
    entry.available = true;
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool supportsProcessLoopback() {
  return false;
}

std::vector<contracts::devices::AudioDeviceEntry> listOfflineEndpoints(AudioDirection) {
  return {};
}

}  // namespace velbra::platform
