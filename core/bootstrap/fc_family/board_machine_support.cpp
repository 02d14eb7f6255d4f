#include "bootstrap/fc_family/board_machine_support.hpp"

#include <algorithm>
#include <string>

#include "bootstrap/machine_debug/debugger_support.hpp"
#include "shared/core_error.hpp"

namespace velbra::bootstrap::fc_family {

namespace hw = contracts::hardware;

void readCpu(FcBoard& board, std::uint32_t address, std::span<std::uint8_t> out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = board.cpuBus().peek(static_cast<std::uint16_t>(address + i));
  }
}

void writeCpu(FcBoard& board, std::uint32_t address, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    board.cpuBus().write(static_cast<std::uint16_t>(address + i), bytes[i]);
  }
}

void readPpu(FcBoard& board, std::uint32_t address, std::span<std::uint8_t> out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto a = static_cast<std::uint32_t>(address + i);
    out[i] = a >= 0x3F00 ? board.ppu().paletteRam()[paletteIndex(a)]
                         : board.ppuBus().peek(static_cast<std::uint16_t>(a));
  }
}

void writePpu(FcBoard& board, std::uint32_t address, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto a = static_cast<std::uint32_t>(address + i);
    if (a >= 0x3F00) {
      board.ppu().pokePalette(paletteIndex(a), bytes[i]);
    } else {
      board.ppuBus().write(static_cast<std::uint16_t>(a), bytes[i]);
    }
  }
}

void readOam(FcBoard& board, std::uint32_t address, std::span<std::uint8_t> out) {
  std::copy_n(board.ppu().oam().begin() + address, out.size(), out.begin());
}

void writeOam(FcBoard& board, std::uint32_t address, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    board.ppu().pokeOam(static_cast<std::uint8_t>(address + i), bytes[i]);
  }
}

void readPalette(FcBoard& board, std::uint32_t address, std::span<std::uint8_t> out) {
  std::copy_n(board.ppu().paletteRam().begin() + address, out.size(), out.begin());
}

void writePalette(FcBoard& board, std::uint32_t address, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    board.ppu().pokePalette(static_cast<std::uint8_t>(address + i), bytes[i]);
  }
}

void readRam(FcBoard& board, std::uint32_t address, std::span<std::uint8_t> out) {
  board.workRam().readRange(address, out);
}

void writeRam(FcBoard& board, std::uint32_t address, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) board.workRam().write(address + i, bytes[i]);
}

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

void setState(FcBoard& board, std::string_view module, const std::vector<hw::StateField>& fields,
              std::initializer_list<std::string_view> readOnly) {
  if (module == "cpu") {
    board.debugKit().setCpuState(fields);
    return;
  }
  for (std::string_view name : readOnly) {
    if (name == module) {
      throw shared::CoreError("hardware.invalidState", std::string(module) + " 的状态只读");
    }
  }
  throwNoSuchModule(module);
}

}  // namespace velbra::bootstrap::fc_family
