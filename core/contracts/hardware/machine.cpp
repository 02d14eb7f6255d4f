#include "contracts/hardware/machine.hpp"

#include "shared/core_error.hpp"

namespace velbra::contracts::hardware {

std::vector<std::uint8_t> Machine::saveState() {
  throw shared::CoreError("hardware.stateUnsupported", "这个主机型号不支持存档");
}

void Machine::loadState(std::span<const std::uint8_t> /*bytes*/) {
  throw shared::CoreError("hardware.stateUnsupported", "这个主机型号不支持读档");
}

}  // namespace velbra::contracts::hardware
