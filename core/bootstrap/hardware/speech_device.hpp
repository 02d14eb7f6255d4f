#pragma once
// "speech-lpc": the LPC speech synthesiser in a cartridge. Register names reach the chip's
// operations; its sound is mixed into the machine's audio.

#include <memory>

#include "bootstrap/hardware/speech_unit.hpp"
#include "contracts/hardware/cartridge_device.hpp"

namespace velbra::bootstrap::hardware {

class SpeechDevice final : public contracts::hardware::CartridgeDevice {
 public:
  SpeechDevice(contracts::hardware::Scheduler& scheduler, double masterClockHz,
               logic::hardware::SpeechLpc::Variant variant);

  void reset(bool hard) override { unit_.reset(hard); }
  std::uint8_t read(std::string_view name, bool withSideEffects) override;
  void write(std::string_view name, std::uint8_t value) override;
  std::uint32_t get(std::string_view name) override;
  void mixAudio(std::span<float> samples) override { unit_.mixAudio(samples); }

  logic::hardware::SpeechLpc& chip() { return chip_; }

 private:
  SpeechUnit unit_;
  logic::hardware::SpeechLpc& chip_;
};

// The catalog's factory: the variant from the option `variant` (default "yuxing").
std::unique_ptr<contracts::hardware::CartridgeDevice> createSpeechLpc(
    const contracts::hardware::DeviceDeclaration& declaration,
    const contracts::hardware::DeviceEnvironment& environment);

}  // namespace velbra::bootstrap::hardware
