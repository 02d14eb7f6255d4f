// The Pyramid machines' debugger face: their boards' memory spaces (the boot image only on the
// PEC-586), what answers each bus address, and the "board" state module.

#include <string>

#include "bootstrap/fc_family/board_machine_support.hpp"
#include "bootstrap/machine_debug/debugger_support.hpp"
#include "bootstrap/pyramid/pyramid_machine.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;
namespace ff = fc_family;

hw::AddressTarget PyramidMachine::resolve(std::string_view space, std::uint32_t address) {
  const ff::BoardSpaces::View view = spaces_.checked(space, address, 1).view;
  if (view == ff::BoardSpaces::View::cpu) {
    if (auto low = ff::resolveLowCpu(
            address,
            "手柄口与键盘（写 $4017 同时属于 APU 的帧计数器；9588 读 $4017 位 2 是打印机就绪）")) {
      return *low;
    }
    if (address < 0x4100) return ff::noDevice();
    if (hasDiskController_ && (address & 0xFF00) == 0x5600) {
      return {"register", "chip.disk2", address & 0xF,
              "5.25 英寸软驱控制器的寄存器（低 4 位是寄存器号：0-7 相位、8-9 马达、10-11 "
              "选驱动器、12-15 读写状态）"};
    }
    const PyramidBoard::Decoded d = pyramid_.decodeCpuAddress(static_cast<std::uint16_t>(address));
    switch (d.kind) {
      case PyramidBoard::kRegister:
        return {
            "register", "board.registers", d.value,
            "主板寄存器（$4100-$5FFF 写入 reg[(地址>>8)&7]、$5100 写磁带输出与打印机选通、$5200 "
            "写打印机数据、$5300 读 586 的磁带输入与打印机就绪、$5500 读状态与 9588 的磁带输入）"};
      case PyramidBoard::kWorkRam:
        return {"ram", "board.workRam", d.value, "工作 RAM"};
      case PyramidBoard::kRom:
        return {"rom", "board.rom", d.value, "程序 ROM"};
      case PyramidBoard::kBootImage:
        return {"rom", "board.bootImage", d.value, "启动映像"};
      default:
        return ff::noDevice();
    }
  }
  if (view == ff::BoardSpaces::View::ppu) {
    if (address >= 0x3F00) return ff::paletteTarget(address);
    const PyramidBoard::PpuDecoded d =
        pyramid_.decodePpuAddress(static_cast<std::uint16_t>(address));
    return ff::videoRamTarget(d.isPattern, d.offset);
  }
  throwNoSuchSpace(space);
}

std::vector<hw::StateField> PyramidMachine::boardState() {
  const auto flag = [](bool on) -> std::uint64_t { return on ? 1 : 0; };
  std::vector<hw::StateField> fields;
  fields.push_back(
      makeStateField("reg0", pyramid_.reg(0),
                     "reg0：位 7 汉字模式、位 3 与位 4 同为 1 时水平镜像、其余位选程序窗口"));
  for (unsigned i = 1; i < 8; ++i) {
    fields.push_back(makeStateField("reg" + std::to_string(i), pyramid_.reg(i),
                                    "寄存器（$4100-$5FFF 写入，地址高字节的低 3 位选序号）"));
  }
  fields.push_back(
      makeStateField("textMode", flag(pyramid_.textMode()), "汉字模式：背景图块按单色字模读取"));
  fields.push_back(makeStateField("horizontalMirroring", flag(pyramid_.horizontalMirroring()),
                                  "名称表水平镜像"));
  if (hasDiskController_) {
    fields.push_back(makeStateField("diskTrack", disk_.headPosition(disk_.selectedDrive()) / 2,
                                    "软驱读头所在的磁道（0 到 40）"));
    fields.push_back(makeStateField("diskMotor", flag(disk_.motorOn()),
                                    "软驱马达是否在转（马达关指令之后还转约一秒）"));
    fields.push_back(
        makeStateField("diskWriteMode", flag(disk_.q7()), "软驱控制器是否在写模式（Q7）"));
    fields.push_back(
        makeStateField("diskLoadMode", flag(disk_.q6()),
                       "软驱控制器是否在装入态（Q6）：写模式下装入数据，读模式下检测写保护"));
  }
  return fields;
}

}  // namespace velbra::bootstrap
