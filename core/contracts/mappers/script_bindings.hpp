#pragma once
// What a plug-in script may do to its cartridge. The script context converts and checks the
// script's arguments and calls these with indices into its ScriptHostDescription; the
// cartridge refuses arguments it cannot take with ScriptArgumentError, which the script sees
// as a RangeError with the same text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velbra::contracts::mappers {

class ScriptArgumentError : public std::runtime_error {
 public:
  explicit ScriptArgumentError(const std::string& message) : std::runtime_error(message) {}
};

class ScriptBindings {
 public:
  virtual ~ScriptBindings() = default;

  virtual void setBank(std::size_t window, std::int64_t bank) = 0;
  virtual void setOffset(std::size_t window, std::int64_t bytes) = 0;
  virtual void unmap(std::size_t window) = 0;
  virtual std::int64_t bankCount(std::size_t window) = 0;
  virtual void select(std::size_t window, std::size_t storage, std::int64_t bank) = 0;
  virtual void setAccess(std::size_t window, bool writable) = 0;
  virtual void setBusConflict(bool enabled) = 0;
  // A CPU peek; none when nothing drives the bus.
  virtual std::optional<std::uint8_t> peek(std::uint16_t address) = 0;
  // max from 1 to 2^31; the result is below max.
  virtual std::uint64_t random(std::uint64_t max) = 0;
  virtual void setMirroring(std::string_view mode) = 0;
  virtual void mapNametable(int quarter, std::string_view source, std::int64_t bank) = 0;
  virtual void assertIrq() = 0;
  virtual void releaseIrq() = 0;
  virtual std::uint64_t storageSize(std::size_t storage) = 0;
  virtual std::uint8_t readStorage(std::size_t storage, std::int64_t offset) = 0;
  virtual bool writeStorage(std::size_t storage, std::int64_t offset, std::uint8_t value) = 0;
  virtual std::uint32_t getState(std::size_t state) = 0;
  virtual void setState(std::size_t state, std::uint32_t value) = 0;
  virtual void warn(std::string_view message) = 0;
  virtual bool isDown(std::string_view code) = 0;
  virtual void setPadButton(std::size_t port, std::string_view button, bool down) = 0;
  virtual void releasePad(std::size_t port) = 0;
  virtual int tapeLevel() = 0;
  virtual void setTapeComparator(std::int16_t low, std::int16_t high, bool invert) = 0;
  virtual std::uint8_t deviceRead(std::size_t device, std::string_view name, bool sideEffects) = 0;
  virtual void deviceWrite(std::size_t device, std::string_view name, std::uint8_t value) = 0;
  virtual std::uint32_t deviceGet(std::size_t device, std::string_view name) = 0;
  virtual void deviceReset(std::size_t device) = 0;
  // CPU cycles since power-on.
  virtual std::uint64_t cycle() = 0;
  // cycles from 0 to 2^40.
  virtual void after(std::string_view name, std::uint64_t cycles) = 0;
  virtual void cancel(std::string_view name) = 0;
  virtual void circuitWrite(std::size_t circuit, std::uint16_t address, std::uint8_t value) = 0;
  virtual std::int64_t circuitGet(std::size_t circuit, std::string_view name) = 0;
  // character false for the program side, true for the character side.
  virtual std::int64_t circuitBank(std::size_t circuit, bool character, std::uint16_t address) = 0;
  // A line counter stepped by A12 rises without a call into the script: while the state item
  // inFrame is set, the line stays below `last`, the next line is not the item `compare` and
  // the rise comes fewer than `within` CPU cycles after the item `stamp`, a rise adds 1 to the
  // item `line` and sets `stamp` to its cycle + `delay`; every other rise goes to onA12.
  struct LineCounter {
    std::size_t line = 0;
    std::size_t inFrame = 0;
    std::size_t stamp = 0;
    std::size_t compare = 0;
    std::uint32_t last = 0;
    std::uint32_t within = 0;
    std::uint32_t delay = 0;
  };
  virtual void countLines(const LineCounter& /*counter*/) {
    throw ScriptArgumentError("这个卡带不能逐行计数");
  }
};

}  // namespace velbra::contracts::mappers
