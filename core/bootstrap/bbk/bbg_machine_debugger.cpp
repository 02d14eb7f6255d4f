// The BBK machine's debugger face: its board's memory spaces, what answers each bus address,
// and the "board" state module.

#include "bootstrap/bbk/bbg_machine.hpp"
#include "bootstrap/fc_family/board_machine_support.hpp"
#include "bootstrap/machine_debug/debugger_support.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;
namespace ff = fc_family;

hw::AddressTarget BbgMachine::resolve(std::string_view space, std::uint32_t address) {
  const ff::BoardSpaces::View view = spaces_.checked(space, address, 1).view;
  if (view == ff::BoardSpaces::View::cpu) {
    if (auto low =
            ff::resolveLowCpu(address, "手柄 1、键盘与鼠标（写 $4017 同时属于 APU 的帧计数器）")) {
      return *low;
    }
    const BbgBoard::Decoded d = bbg_.decodeCpu(static_cast<std::uint16_t>(address));
    switch (d.kind) {
      case BbgBoard::Target::reg:
        return {"register", "board.registers", address & 0xFF,
                "整机寄存器（$FF00-$FFFF，写入总是进寄存器）"};
      case BbgBoard::Target::bios:
        return {"rom", "board.rom", d.offset, "BIOS ROM"};
      case BbgBoard::Target::dram:
        return {"ram", "board.dram", d.offset, "DRAM"};
      case BbgBoard::Target::none:
        return ff::noDevice();
    }
  }
  if (view == ff::BoardSpaces::View::ppu) {
    if (address >= 0x3F00) return ff::paletteTarget(address);
    const BbgBoard::PpuDecoded d = bbg_.decodePpu(static_cast<std::uint16_t>(address));
    return ff::videoRamTarget(d.isPattern, d.offset);
  }
  throwNoSuchSpace(space);
}

std::vector<hw::StateField> BbgMachine::boardState() {
  const BbgBoard::State s = bbg_.state();
  const auto flag = [](bool on) -> std::uint64_t { return on ? 1 : 0; };
  return {
      makeStateField("videoControl", s.videoControl, "$FF01 视频控制"),
      makeStateField("prgBank0", s.prgBank0, "$8000 起 8K 窗口的页号"),
      makeStateField("prgBank1", s.prgBank1, "$A000 起 8K 窗口的页号"),
      makeStateField("ramEnable", flag(s.ramEnable), "$8000-$BFFF 是否用 DRAM"),
      makeStateField("cdBank", s.cdBank, "$C000 起 8K 窗口的 DRAM 页号（$FF24）"),
      makeStateField("efBank", s.efBank, "$E000 起 8K 窗口的 DRAM 页号（$FF2C）"),
      makeStateField("forceRam", flag(s.forceRam), "$FF11 位 7：强制 $C000 起用 DRAM"),
      makeStateField("scanlineCounter", s.scanlineCounter, "扫描线计数器（$FF02、$FF06）"),
      makeStateField("mmc3Mode", flag(s.mmc3Mode), "是否在 MMC3 模式"),
      makeStateField("splitMode", flag(s.splitMode), "是否在分屏模式"),
      makeStateField("line", bbg_.line(), "行时钟的下一行（0 到 311）"),
  };
}

}  // namespace velbra::bootstrap
