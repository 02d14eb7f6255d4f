#include "bootstrap/fc_family/board_machine_support.hpp"

#include <string>

#include "bootstrap/machine_debug/debugger_support.hpp"
#include "shared/core_error.hpp"

namespace velbra::bootstrap::fc_family {

namespace hw = contracts::hardware;

std::optional<hw::AddressTarget> resolveLowCpu(std::uint32_t a, const char* inputDescription) {
  if (a < 0x2000) {
    return hw::AddressTarget{"ram", "board.ram", a & 0x7FF, "内部 RAM，$0000-$1FFF 每 2K 镜像一次"};
  }
  if (a < 0x4000) {
    return hw::AddressTarget{"register", "chip.ppu", a & 7,
                             "PPU 寄存器，$2000-$3FFF 每 8 字节镜像一次"};
  }
  if (a == 0x4014) return hw::AddressTarget{"register", "chip.dma", 0, "精灵 DMA"};
  if (a <= 0x4015) return hw::AddressTarget{"register", "chip.apu", a - 0x4000, "APU 寄存器"};
  if (a <= 0x4017) return hw::AddressTarget{"register", "chip.input", a - 0x4016, inputDescription};
  return std::nullopt;
}

hw::AddressTarget paletteTarget(std::uint32_t address) {
  return {"ram", "chip.palette", paletteIndex(address), "调色板（每 32 字节镜像一次）"};
}

hw::AddressTarget videoRamTarget(bool patternArea, std::uint64_t offset) {
  if (patternArea) return {"ram", "board.characterRam", offset, "图案区，字符 RAM"};
  return {"ram", "board.nametable", offset, "名称表，主板的显存"};
}

hw::AddressTarget noDevice() {
  return {"none", "", 0, "没有设备，读到总线上最近的值"};
}

void throwNoSuchModule(std::string_view module) {
  throw shared::CoreError("hardware.invalidState", "没有这个状态模块：" + std::string(module));
}

}  // namespace velbra::bootstrap::fc_family
