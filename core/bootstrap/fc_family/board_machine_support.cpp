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

std::vector<hw::StateField> pictureState(const logic::hardware::Ppu2c02& ppu,
                                         const char* scanlineDescription) {
  const auto flag = [](bool on) -> std::uint64_t { return on ? 1 : 0; };
  const std::uint64_t status =
      flag(ppu.vblankFlag()) * 128 + flag(ppu.sprite0Hit()) * 64 + flag(ppu.spriteOverflow()) * 32;
  return {
      makeStateField("scanline", static_cast<std::uint64_t>(ppu.scanline()), scanlineDescription),
      makeStateField("dot", static_cast<std::uint64_t>(ppu.dot()), "当前点（0 到 340）"),
      makeStateField("frame", ppu.frameCount(), "已完成的帧数"),
      makeStateField("vramAddress", ppu.vramAddress(), "当前的显存地址 v（15 位）"),
      makeStateField("tempAddress", ppu.tempAddress(), "临时显存地址 t（15 位）"),
      makeStateField("fineX", ppu.fineX(), "精细 X 滚动（0 到 7）"),
      makeStateField("writeToggle", flag(ppu.writeToggle()), "写锁存 w"),
      makeStateField("vblank", flag(ppu.vblankFlag()), "vblank 标志"),
      makeStateField("spriteZeroHit", flag(ppu.sprite0Hit()), "精灵 0 命中标志"),
      makeStateField("spriteOverflow", flag(ppu.spriteOverflow()), "精灵溢出标志"),
      makeStateField("control", ppu.control(), "$2000 的值"),
      makeStateField("mask", ppu.mask(), "$2001 的值"),
      makeStateField("status", status,
                     "$2002 的当前取值（位 7 垂直消隐、位 6 精灵 0 命中、位 5 精灵溢出）"),
  };
}

void throwNoSuchModule(std::string_view module) {
  throw shared::CoreError("hardware.invalidState", "没有这个状态模块：" + std::string(module));
}

}  // namespace velbra::bootstrap::fc_family
