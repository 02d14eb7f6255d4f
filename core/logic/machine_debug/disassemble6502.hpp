#pragma once
// One 6502 instruction decoded for the debugger: text with effective addresses and the values
// there, or only the facts the code/data log needs. Memory is reached only through a
// side-effect-free peek, so nothing in the machine changes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "contracts/hardware/cpu.hpp"

namespace velbra::logic::machine_debug {

// A non-owning reference to any callable `uint8_t(uint16_t)`; cheap to pass, never allocates.
class PeekFunction {
 public:
  template <class F,
            class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<F>, PeekFunction>>>
  PeekFunction(F&& f)  // NOLINT(google-explicit-constructor): used like a function argument
      : object_(const_cast<void*>(static_cast<const void*>(&f))),
        call_([](void* object, std::uint16_t address) -> std::uint8_t {
          return (*static_cast<std::remove_reference_t<F>*>(object))(address);
        }) {}

  std::uint8_t operator()(std::uint16_t address) const { return call_(object_, address); }

 private:
  void* object_;
  std::uint8_t (*call_)(void*, std::uint16_t);
};

// Formatted into a fixed buffer, so text mode does not allocate.
class InstructionText {
 public:
  static constexpr std::size_t kCapacity = 96;

  std::string_view view() const { return {chars_.data(), size_}; }
  std::string str() const { return std::string(view()); }
  bool empty() const { return size_ == 0; }
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
  bool operator==(std::string_view other) const { return view() == other; }

  void assign(const char* text, std::size_t size);

 private:
  std::array<char, kCapacity> chars_{};
  std::size_t size_ = 0;
};

enum class FlowKind : std::uint8_t { kNone = 0, kJump = 1, kCall = 2, kBranch = 3 };

struct DecodedInstruction {
  std::uint8_t length = 1;
  bool unofficial = false;
  InstructionText text;  // text mode only
  FlowKind flow = FlowKind::kNone;
  std::uint16_t flowTarget = 0;
  bool taken = false;  // branch: whether the current flags take it
  std::uint16_t dataAddress = 0;
  bool readsData = false;  // dataAddress is valid
};

// `cmos` selects the 65C02 table, as the CPU's own setting does; the default is NMOS.
DecodedInstruction disassemble6502(std::uint16_t address,
                                   const contracts::hardware::CpuRegisters& registers,
                                   PeekFunction peek, bool textMode, bool cmos = false);

// The mnemonic an opcode's row names (without any marker), for tables and tests.
std::string_view mnemonic6502(std::uint8_t opcode, bool cmos = false);

}  // namespace velbra::logic::machine_debug
