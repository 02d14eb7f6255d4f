#pragma once
// Wired-OR interrupt and ready lines: active while any registered source pulls them.

#include <cstdint>

namespace velbra::contracts::hardware {

class SignalLine {
 public:
  virtual ~SignalLine() = default;
  virtual std::uint32_t addSource() = 0;
  virtual void set(std::uint32_t source, bool asserted) = 0;
  virtual bool asserted() const = 0;
};

// Only tell the two kinds apart in constructors.
class IrqLine : public SignalLine {};
class RdyLine : public SignalLine {};

// One source of a line, for a component that must not see the whole line.
class IrqOutput {
 public:
  virtual ~IrqOutput() = default;
  virtual void set(bool asserted) = 0;
};

}  // namespace velbra::contracts::hardware
