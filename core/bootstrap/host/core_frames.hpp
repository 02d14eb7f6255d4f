#pragma once
// Hands each finished frame from the simulation thread to the owner's one frame callback.
// A callback replaced during a delivery finishes that delivery and stays alive until then.

#include <functional>
#include <memory>
#include <mutex>

#include "platform/frame_output.hpp"

namespace velbra::bootstrap {

class CoreFrames final : public platform::FrameOutput {
 public:
  using Callback = std::function<void(const platform::FrameView& frame)>;

  void deliver(const platform::FrameView& frame) override;
  // An empty function removes the callback.
  void setCallback(Callback callback);

 private:
  std::mutex lock_;
  std::shared_ptr<const Callback> callback_;
};

}  // namespace velbra::bootstrap
