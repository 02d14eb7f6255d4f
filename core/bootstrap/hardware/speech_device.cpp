#include "bootstrap/hardware/speech_device.hpp"

#include <array>

#include "logic/hardware/device_options/device_options.hpp"

namespace velbra::bootstrap::hardware {
namespace {

constexpr std::string_view kSpeechTypeName = "speech-lpc";
// In the order of SpeechLpc::Variant.
constexpr std::array<std::string_view, 5> kVariants = {"subor", "bbg", "yuxing", "bung",
                                                       "lingtong"};

}  // namespace

SpeechDevice::SpeechDevice(contracts::hardware::Scheduler& scheduler, double masterClockHz,
                           logic::hardware::SpeechLpc::Variant variant)
    : unit_(scheduler, masterClockHz, variant), chip_(unit_.chip()) {}

std::uint8_t SpeechDevice::read(std::string_view name, bool /*withSideEffects*/) {
  // Reading the chip has no side effects, so a peek and a read agree.
  if (name == "status") return chip_.status();
  if (name == "ready") return chip_.ready() ? 0x40 : 0x00;
  logic::hardware::throwNoSuchRegister(kSpeechTypeName, name);
}

void SpeechDevice::write(std::string_view name, std::uint8_t value) {
  if (name == "data") {
    chip_.write(0, value);
  } else if (name == "nibble") {
    chip_.writeNibble(value);
  } else if (name == "pe") {
    chip_.writeTaggedNibble(value);
  } else if (name == "scrambled") {
    chip_.writeScrambled(value);
  } else if (name == "reset") {
    chip_.reset(false);
  } else {
    logic::hardware::throwNoSuchRegister(kSpeechTypeName, name);
  }
}

std::uint32_t SpeechDevice::get(std::string_view name) {
  if (name == "ended") return !chip_.talking() && chip_.queuedBytes() == 0 ? 1 : 0;
  if (name == "pending") return static_cast<std::uint32_t>(chip_.queuedBytes());
  if (name == "playing") return chip_.talking() ? 1 : 0;
  logic::hardware::throwNoSuchRegister(kSpeechTypeName, name);
}

std::unique_ptr<contracts::hardware::CartridgeDevice> createSpeechLpc(
    const contracts::hardware::DeviceDeclaration& declaration,
    const contracts::hardware::DeviceEnvironment& environment) {
  const std::string word = logic::hardware::textOption(declaration, "variant", "yuxing");
  auto variant = logic::hardware::SpeechLpc::Variant::yuxing;
  for (std::size_t i = 0; i < kVariants.size(); ++i) {
    if (kVariants[i] == word) variant = static_cast<logic::hardware::SpeechLpc::Variant>(i);
  }
  return std::make_unique<SpeechDevice>(environment.scheduler, environment.masterClockHz, variant);
}

}  // namespace velbra::bootstrap::hardware
