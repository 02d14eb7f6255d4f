#include "bootstrap/sb97/pal_picture_state.hpp"

#include "bootstrap/machine_debug/debugger_support.hpp"

namespace velbra::bootstrap {

std::vector<contracts::hardware::StateField> palPictureState(const logic::hardware::Ppu2c02& ppu) {
  const auto flag = [](bool on) -> std::uint64_t { return on ? 1 : 0; };
  const std::uint64_t status = flag(ppu.vblankFlag()) * 0x80 + flag(ppu.sprite0Hit()) * 0x40 +
                               flag(ppu.spriteOverflow()) * 0x20;
  return {
      makeStateField("scanline", static_cast<std::uint64_t>(ppu.scanline()),
                     "当前扫描线（0 到 311，311 是预渲染行）"),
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

}  // namespace velbra::bootstrap
