#pragma once
// What the Apple II, IIe and CEC boards have in common towards their machine: each is the
// whole CPU address space as one bus device and the video generator's source, resets with a
// power-on flag, takes the game pad, and is told once where the video, the Z80 card and the
// 128 KB memory card are.

#include <cstdint>

#include "contracts/hardware/bus.hpp"
#include "logic/hardware/apple2/ram_card128.hpp"
#include "logic/hardware/apple2/video_apple2.hpp"

namespace velbra::bootstrap {

class Z80Card;

class Apple2FamilyBoard : public contracts::hardware::BusDevice,
                          public logic::hardware::Apple2VideoSource {
 public:
  virtual void reset(bool powerOn) = 0;
  // Game-pad bits: 0-1 buttons, 2 select, 3 start, 4 up, 5 down, 6 left, 7 right.
  virtual void setJoystick(std::uint8_t buttons) = 0;

  void attachVideo(const logic::hardware::VideoApple2* video) { video_ = video; }
  void attachZ80Card(Z80Card* card) { z80Card_ = card; }
  void attachRamCard(logic::hardware::RamCard128* card) { ramCard_ = card; }

 protected:
  // The Apple II's floating bus: the byte the video generator fetches at this moment.
  std::uint8_t floatingBus() const {
    return video_ != nullptr ? readMain(video_->scannerAddress()) : std::uint8_t{0};
  }
  bool ramCardPage(std::uint16_t address) const {
    return ramCard_ != nullptr && (address & 0xFFF0) == ramCard_->registerBase();
  }

  const logic::hardware::VideoApple2* video_ = nullptr;
  Z80Card* z80Card_ = nullptr;
  logic::hardware::RamCard128* ramCard_ = nullptr;
};

}  // namespace velbra::bootstrap
