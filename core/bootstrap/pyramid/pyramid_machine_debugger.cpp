// The Pyramid machines' debugger face: their memory spaces (the boot image only on the
// PEC-586), what answers each bus address, and the "ppu" and "board" state modules.

#include <algorithm>
#include <array>
#include <string>

#include "bootstrap/machine_debug/debugger_support.hpp"
#include "bootstrap/pyramid/pyramid_machine.hpp"
#include "shared/core_error.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;
namespace ff = fc_family;

namespace {

enum class Space { cpu, ppu, ram, rom, bootImage, workRam, characterRam, nametable, oam, palette };

struct SpaceInfo {
  Space space;
  const char* id;
  const char* description;
  std::uint64_t size;
  bool writable;
};

constexpr std::array<SpaceInfo, 10> kSpaces{{
    {Space::cpu, "cpu", ff::kCpuSpaceDescription, 65536, true},
    {Space::ppu, "ppu",
     "PPU 总线 $0000-$3FFF：图案区是字符 RAM，$2000 起是名称表显存，$3F00 "
     "起是调色板；读不产生副作用",
     16384, true},
    {Space::ram, "board.ram", ff::kRamSpaceDescription, 2048, true},
    {Space::rom, "board.rom", "程序 ROM（512K，只读，不含 iNES 文件头）", PyramidBoard::kRomSize,
     false},
    {Space::bootImage, "board.bootImage",
     "启动映像（32K，只读，上电后 $8000-$FFFF 的内容，由 ROM 每 16K 块末尾的两段 1K 拼成）",
     PyramidBoard::kBootImageSize, false},
    {Space::workRam, "board.workRam", "工作 RAM（8K，$6000-$7FFF）", PyramidBoard::kWorkRamSize,
     true},
    {Space::characterRam, "board.characterRam", "字符 RAM（8K，图案区）",
     PyramidBoard::kCharacterRamSize, true},
    {Space::nametable, "board.nametable", "名称表显存（2K，按 reg0 镜像）",
     PyramidBoard::kNametableSize, true},
    {Space::oam, "chip.oam", ff::kOamSpaceDescription, 256, true},
    {Space::palette, "chip.palette", ff::kPaletteSpaceDescription, 32, true},
}};

bool listed(const SpaceInfo& info, bool hasDisk) {
  return info.space != Space::bootImage || !hasDisk;
}

const SpaceInfo& checkedSpace(std::string_view id, bool hasDisk, std::uint64_t address,
                              std::uint64_t length) {
  for (const SpaceInfo& info : kSpaces) {
    if (info.id == id && listed(info, hasDisk)) {
      checkSpaceRange(id, info.size, address, length);
      return info;
    }
  }
  throwNoSuchSpace(id);
}

}  // namespace

std::vector<hw::MemorySpace> PyramidMachine::listSpaces() const {
  std::vector<hw::MemorySpace> out;
  for (const SpaceInfo& info : kSpaces) {
    if (listed(info, hasDiskController_))
      out.push_back({info.id, info.description, info.size, info.writable});
  }
  return out;
}

void PyramidMachine::readMemory(std::string_view space, std::uint32_t address,
                                std::span<std::uint8_t> out) {
  const SpaceInfo& info = checkedSpace(space, hasDiskController_, address, out.size());
  const auto copy = [&](const std::vector<std::uint8_t>& store) {
    std::copy_n(store.begin() + address, out.size(), out.begin());
  };
  switch (info.space) {
    case Space::cpu:
      ff::readCpu(board_, address, out);
      break;
    case Space::ppu:
      ff::readPpu(board_, address, out);
      break;
    case Space::ram:
      ff::readRam(board_, address, out);
      break;
    case Space::rom:
      copy(pyramid_.rom());
      break;
    case Space::bootImage:
      copy(pyramid_.bootImage());
      break;
    case Space::workRam:
      copy(pyramid_.workRam());
      break;
    case Space::characterRam:
      copy(pyramid_.characterRam());
      break;
    case Space::nametable:
      copy(pyramid_.nametable());
      break;
    case Space::oam:
      ff::readOam(board_, address, out);
      break;
    case Space::palette:
      ff::readPalette(board_, address, out);
      break;
  }
}

void PyramidMachine::writeMemory(std::string_view space, std::uint32_t address,
                                 std::span<const std::uint8_t> bytes) {
  BusProbeGuard guard(board_.debugKit(), true);
  const SpaceInfo& info = checkedSpace(space, hasDiskController_, address, bytes.size());
  const auto copy = [&](std::vector<std::uint8_t>& store) {
    std::copy(bytes.begin(), bytes.end(), store.begin() + address);
  };
  switch (info.space) {
    case Space::cpu:
      ff::writeCpu(board_, address, bytes);
      break;
    case Space::ppu:
      ff::writePpu(board_, address, bytes);
      break;
    case Space::ram:
      ff::writeRam(board_, address, bytes);
      break;
    case Space::rom:
    case Space::bootImage:
      throw shared::CoreError("hardware.spaceReadOnly",
                              "空间 " + std::string(info.id) + " 是只读的");
    case Space::workRam:
      copy(pyramid_.workRam());
      break;
    case Space::characterRam:
      copy(pyramid_.characterRam());
      break;
    case Space::nametable:
      copy(pyramid_.nametable());
      break;
    case Space::oam:
      ff::writeOam(board_, address, bytes);
      break;
    case Space::palette:
      ff::writePalette(board_, address, bytes);
      break;
  }
}

hw::AddressTarget PyramidMachine::resolve(std::string_view space, std::uint32_t address) {
  const SpaceInfo& info = checkedSpace(space, hasDiskController_, address, 1);
  if (info.space == Space::cpu) {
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
  if (info.space == Space::ppu) {
    if (address >= 0x3F00) return ff::paletteTarget(address);
    const PyramidBoard::PpuDecoded d =
        pyramid_.decodePpuAddress(static_cast<std::uint16_t>(address));
    if (d.isPattern) return {"ram", "board.characterRam", d.offset, "图案区，字符 RAM"};
    return {"ram", "board.nametable", d.offset, "名称表，主板的显存"};
  }
  throwNoSuchSpace(space);
}

std::vector<hw::StateField> PyramidMachine::getState(std::string_view module) {
  if (module == "cpu") return board_.debugKit().cpuStateFields();
  if (module == "ppu") return board_.pictureState();
  if (module != "board") ff::throwNoSuchModule(module);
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

void PyramidMachine::setState(std::string_view module, const std::vector<hw::StateField>& fields) {
  ff::setState(board_, module, fields, {"ppu", "board"});
}

}  // namespace velbra::bootstrap
