// The 6502 core on 64 KB of plain RAM.

#include "logic/hardware/cpu6502/flat_ram_bus.hpp"

#include "logic/hardware/cpu6502/cpu6502_impl.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::hardware {

void FlatRamBus::mount(std::uint16_t, std::uint16_t, contracts::hardware::BusDevice*) {
  throw shared::CoreError("hardware.invalidArgument", "平面内存总线不能挂载设备");
}

template class BasicCpu6502<FlatRamBus>;

}  // namespace velbra::logic::hardware
