#pragma once
// The declared matrix and serial-bit keyboards: a keyboard engine, its input-port face and the
// declaration's key map, reachable by name as register "data" (read) and "scan" (write).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "bootstrap/hardware/keyboard_lines.hpp"
#include "contracts/hardware/cartridge_device.hpp"
#include "logic/hardware/device_options/device_options.hpp"
#include "logic/hardware/keyboards/fc/keyboard_fc.hpp"
#include "logic/hardware/keyboards/pyramid/keyboard_pyramid.hpp"
#include "logic/hardware/keyboards/subor/keyboard_subor.hpp"

namespace velbra::bootstrap::hardware {

struct FamilyKeyboardTraits {
  using Keyboard = logic::hardware::KeyboardFc;
  static constexpr std::string_view kTypeName = "keyboard-fc";
  static void reset(Keyboard& keyboard) { keyboard.reset(); }
  static std::uint8_t readData(Keyboard& keyboard, bool /*sideEffects*/) {
    return keyboard.readLines();
  }
  static bool hasState(std::string_view name) { return name == "row"; }
  static std::uint32_t state(const Keyboard& keyboard, std::string_view /*name*/) {
    return keyboard.state().row;
  }
};

struct PyramidKeyboardTraits {
  using Keyboard = logic::hardware::KeyboardPyramid;
  static constexpr std::string_view kTypeName = "keyboard-pyramid";
  static void reset(Keyboard& keyboard) { keyboard.reset(); }
  // A peek must not move the bit counter.
  static std::uint8_t readData(Keyboard& keyboard, bool sideEffects) {
    return sideEffects ? keyboard.readLines() : keyboard.peekLines();
  }
  static bool hasState(std::string_view /*name*/) { return false; }
  static std::uint32_t state(const Keyboard& /*keyboard*/, std::string_view /*name*/) { return 0; }
};

struct SuborKeyboardTraits {
  using Keyboard = logic::hardware::KeyboardSubor;
  static constexpr std::string_view kTypeName = "keyboard-subor";
  static void reset(Keyboard& keyboard) { keyboard.reset(); }
  static std::uint8_t readData(Keyboard& keyboard, bool /*sideEffects*/) {
    return keyboard.readLines();
  }
  static bool hasState(std::string_view /*name*/) { return false; }
  static std::uint32_t state(const Keyboard& /*keyboard*/, std::string_view /*name*/) { return 0; }
};

template <typename K, typename Traits>
class ScannedKeyboardDevice final : public contracts::hardware::PortDevice {
 public:
  ScannedKeyboardDevice(K keyboard, std::map<std::string, std::string> keymap)
      : keyboard_(std::move(keyboard)), lines_(keyboard_), keymap_(std::move(keymap)) {}
  ScannedKeyboardDevice(const ScannedKeyboardDevice&) = delete;
  ScannedKeyboardDevice& operator=(const ScannedKeyboardDevice&) = delete;

  void writeLines(std::uint16_t address, std::uint8_t value) override {
    lines_.writeLines(address, value);
  }
  contracts::hardware::BusValue readLines(std::uint16_t address) override {
    return lines_.readLines(address);
  }
  std::optional<contracts::hardware::PadOccupancy> padOccupancy() const override {
    return std::nullopt;
  }

  void reset(bool /*hard*/) override { Traits::reset(keyboard_); }

  std::uint8_t read(std::string_view name, bool withSideEffects) override {
    if (name != "data") logic::hardware::throwNoSuchRegister(Traits::kTypeName, name);
    return Traits::readData(keyboard_, withSideEffects);
  }

  void write(std::string_view name, std::uint8_t value) override {
    if (name != "scan") logic::hardware::throwNoSuchRegister(Traits::kTypeName, name);
    keyboard_.write(value);
  }

  std::uint32_t get(std::string_view name) override {
    if (!Traits::hasState(name)) logic::hardware::throwNoSuchRegister(Traits::kTypeName, name);
    return Traits::state(keyboard_, name);
  }

  bool keyInput(std::string_view code, bool down) override {
    return keyboard_.setKey(logic::hardware::findKeymapEntry(keymap_, code), down);
  }

  void releaseKeys() override { keyboard_.releaseAll(); }

  K& keyboard() { return keyboard_; }

 private:
  K keyboard_;
  KeyboardLines<K> lines_;
  std::map<std::string, std::string> keymap_;
};

using FamilyKeyboardDevice =
    ScannedKeyboardDevice<logic::hardware::KeyboardFc, FamilyKeyboardTraits>;
using PyramidKeyboardDevice =
    ScannedKeyboardDevice<logic::hardware::KeyboardPyramid, PyramidKeyboardTraits>;
using SuborKeyboardDevice =
    ScannedKeyboardDevice<logic::hardware::KeyboardSubor, SuborKeyboardTraits>;

}  // namespace velbra::bootstrap::hardware
