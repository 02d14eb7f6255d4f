#pragma once
// What an inspector callback sees of the machine on the simulation thread; valid only during
// the call.

#include "contracts/hardware/machine.hpp"
#include "contracts/mappers/mapper_cartridge.hpp"

namespace velbra::contracts::runtime {

struct DebugContext {
  hardware::Machine& machine;
  hardware::MachineDebugger& debugger;
  mappers::MapperCartridge* cartridge;  // null without a cartridge
};

}  // namespace velbra::contracts::runtime
