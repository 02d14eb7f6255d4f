// The Bung machine's debugger face: its board's memory spaces, what answers each bus address,
// and the "board" state module.

#include <cstdio>
#include <string>

#include "bootstrap/bung/bung_machine.hpp"
#include "bootstrap/fc_family/board_machine_support.hpp"
#include "bootstrap/machine_debug/debugger_support.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;
namespace ff = fc_family;

hw::AddressTarget BungMachine::resolve(std::string_view space, std::uint32_t address) {
  const ff::BoardSpaces::View view = spaces_.checked(space, address, 1).view;
  if (view == ff::BoardSpaces::View::cpu) {
    if (auto low = ff::resolveLowCpu(address, "手柄 1（写 $4017 同时属于 APU 的帧计数器）"))
      return *low;
    const BungBoard::Decoded d = bung_.decodeCpu(static_cast<std::uint16_t>(address));
    switch (d.kind) {
      case BungBoard::kRegister:
        return {"register", "board.registers", d.offset, "整机寄存器（$4180-$41BF）"};
      case BungBoard::kBoardRam:
        return {"ram", "board.boardRam", d.offset, "主板 RAM"};
      case BungBoard::kBios:
        return {"rom", "board.rom", d.offset, "BIOS ROM"};
      case BungBoard::kProgramRam:
        return {"ram", "board.programRam", d.offset, "程序 RAM"};
      case BungBoard::kGameRam:
        return {"ram", "board.gameRam", d.offset, "游戏程序 RAM"};
      case BungBoard::kSaveRam:
        return {"ram", "board.saveRam", d.offset, "存档 RAM"};
      default:
        return ff::noDevice();
    }
  }
  if (view == ff::BoardSpaces::View::ppu) {
    if (address >= 0x3F00) return ff::paletteTarget(address);
    const BungBoard::Decoded d = bung_.decodePpu(static_cast<std::uint16_t>(address));
    const std::string area = address < 0x2000 ? "图案区" : "名称表";
    switch (d.kind) {
      case BungBoard::kCharacter:
        return {"ram", "board.characterRam", d.offset, area + "，字符 RAM"};
      case BungBoard::kSmallCharacter:
        return {"ram", "board.smallCharacterRam", d.offset, area + "，小字符 RAM"};
      default:
        return {"ram", "board.nametable", d.offset, area + "，名称表显存"};
    }
  }
  throwNoSuchSpace(space);
}

std::vector<hw::StateField> BungMachine::boardState() {
  const auto flag = [](bool on) -> std::uint64_t { return on ? 1 : 0; };
  std::vector<hw::StateField> fields{
      makeStateField("loadMode", flag(bung_.loadMode()),
                     "装载模式：BIOS 还没有写 $42FC-$42FF 交出机器"),
      makeStateField("diskGame", flag(bung_.gameStarted()), "软盘里的游戏已经接管机器"),
      makeStateField("diskType", bung_.diskClass(),
                     "软盘的种类（0 未知、1 自带游戏、2 DOS、3 视窗）"),
      makeStateField("counter", bung_.timerValue(), "周期计数器（$41A1、$41A2）"),
      makeStateField("counterIrqPending", flag(bung_.counterIrqPending()), "周期计数的 IRQ 请求"),
      makeStateField("keyboardState", keyboard_.bitCount(), "键盘接口状态机的状态"),
      makeStateField("keyboardQueued", keyboard_.queued(), "键盘等着发的字节数"),
  };
  for (unsigned i = 0; i < 64; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "r%04X", 0x4180 + i);
    fields.push_back(makeStateField(name, bung_.reg(i), "整机寄存器"));
  }
  return fields;
}

}  // namespace velbra::bootstrap
