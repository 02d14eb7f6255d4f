#pragma once
// The in-process emulator core as the shell's layers above this one see it: JSON text in and
// out, frames as plain views. Only this layer links the core; its users see none of its headers.
// Every operation is safe to call from different threads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velbra::win32::entry {

// One finished picture, valid only during the frame callback.
struct CoreFrameView {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t frameNumber = 0;
  const std::uint32_t* pixels = nullptr;  // width * height, row by row
  bool flag = false;
};

class CoreHost {
 public:
  using EventCallback = std::function<void(const std::string& name, const std::string& data)>;
  using FrameCallback = std::function<void(const CoreFrameView& frame)>;
  using ReplyCallback = std::function<void(bool ok, const std::string& text)>;

  virtual ~CoreHost() = default;

  // Called on whichever core thread publishes; an empty function removes it.
  virtual void setEventCallback(EventCallback callback) = 0;
  // Called on the simulation thread once per finished frame.
  virtual void setFrameCallback(FrameCallback callback) = 0;
  // The hello {"coreVersion","requests"}; throws with the user's message on failure.
  virtual std::string start(const std::string& launchText) = 0;
  // `reply` runs exactly once: inside the call when refused, else on a core worker.
  virtual void request(const std::string& id, const std::string& method,
                       const std::string& paramsText, ReplyCallback reply) = 0;
  // Throws when the message is invalid or the core is not running.
  virtual void input(const std::string& messageText) = 0;
  // Finishes the requests already accepted, then releases the core's services.
  virtual void stop() = 0;
};

// The real core with every module, idle until started.
std::unique_ptr<CoreHost> makeInProcessCore();

// What the in-process core needs of the process environment, set at program start before any
// other thread runs: the sound server's latency, which then follows the sound buffer preset
// unless the user set it.
void prepareProcessEnvironment();

}  // namespace velbra::win32::entry
