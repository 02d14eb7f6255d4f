// The machines' 6502 core, on the mapped CPU bus.

#include "logic/hardware/cpu6502/cpu6502_impl.hpp"

namespace velbra::logic::hardware {

template class BasicCpu6502<CpuBus16>;

}  // namespace velbra::logic::hardware
