// The Bung machine's debugger face: its memory spaces, what answers each bus address, and the
// "ppu" and "board" state modules.

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "bootstrap/bung/bung_machine.hpp"
#include "bootstrap/machine_debug/debugger_support.hpp"
#include "shared/core_error.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;
namespace ff = fc_family;

namespace {

enum class Space {
  cpu,
  ppu,
  ram,
  rom,
  programRam,
  gameRam,
  saveRam,
  boardRam,
  characterRam,
  smallCharacterRam,
  nametable,
  tileBanks,
  oam,
  palette
};

struct SpaceInfo {
  Space space;
  const char* id;
  const char* description;
  std::uint64_t size;  // 0: the BIOS's
};

constexpr std::array<SpaceInfo, 14> kSpaces{{
    {Space::cpu, "cpu", ff::kCpuSpaceDescription, 65536},
    {Space::ppu, "ppu",
     "PPU 总线 $0000-$3FFF：图案区是字符 RAM，$2000 起是名称表，$3F00 起是调色板；读不产生副作用",
     16384},
    {Space::ram, "board.ram", ff::kRamSpaceDescription, 2048},
    {Space::rom, "board.rom",
     "BIOS ROM（只读，不含 iNES 文件头；邦谷博士 PC Jr. 是 32K，KW2000、KW3000 是 128K）", 0},
    {Space::programRam, "board.programRam", "程序 RAM（512K，装载模式与系统模式用）",
     BungBoard::kProgramRamSize},
    {Space::gameRam, "board.gameRam", "游戏程序 RAM（1MB，软盘游戏开始运行时由程序 RAM 复制而来）",
     BungBoard::kGameRamSize},
    {Space::saveRam, "board.saveRam", "存档 RAM（32K，8K 一页接到 $6000）",
     BungBoard::kSaveRamSize},
    {Space::boardRam, "board.boardRam", "主板 RAM（8K，$4000-$5FFF 里没有别的用途的地址读写这里）",
     BungBoard::kBoardRamSize},
    {Space::characterRam, "board.characterRam",
     "字符 RAM（512K，按 1K 页接到图案区，也可以接到名称表）", BungBoard::kCharacterRamSize},
    {Space::smallCharacterRam, "board.smallCharacterRam",
     "小字符 RAM（32K，只给没有字符数据的 mapper 游戏）", BungBoard::kSmallCharacterRamSize},
    {Space::nametable, "board.nametable", "名称表显存（4K，四个 1K 页）",
     BungBoard::kNametableSize},
    {Space::tileBanks, "board.tileBanks",
     "每个名称表字节所属的字符页（外部锁存的记录，4K，只用前 2K）", BungBoard::kTileBankSize},
    {Space::oam, "chip.oam", ff::kOamSpaceDescription, 256},
    {Space::palette, "chip.palette", ff::kPaletteSpaceDescription, 32},
}};

std::uint64_t sizeOf(const SpaceInfo& info, const BungBoard& board) {
  return info.size != 0 ? info.size : board.bios().size();
}

}  // namespace

std::vector<hw::MemorySpace> BungMachine::listSpaces() const {
  std::vector<hw::MemorySpace> out;
  for (const SpaceInfo& info : kSpaces) {
    out.push_back({info.id, info.description, sizeOf(info, bung_), info.space != Space::rom});
  }
  return out;
}

namespace {

const SpaceInfo& checkedSpace(std::string_view id, const BungBoard& board, std::uint64_t address,
                              std::uint64_t length) {
  for (const SpaceInfo& info : kSpaces) {
    if (info.id == id) {
      checkSpaceRange(id, sizeOf(info, board), address, length);
      return info;
    }
  }
  throwNoSuchSpace(id);
}

}  // namespace

void BungMachine::readMemory(std::string_view space, std::uint32_t address,
                             std::span<std::uint8_t> out) {
  const SpaceInfo& info = checkedSpace(space, bung_, address, out.size());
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
      copy(bung_.bios());
      break;
    case Space::programRam:
      copy(bung_.programRam());
      break;
    case Space::gameRam:
      copy(bung_.gameRam());
      break;
    case Space::saveRam:
      copy(bung_.saveRam());
      break;
    case Space::boardRam:
      copy(bung_.boardRam());
      break;
    case Space::characterRam:
      copy(bung_.characterRam());
      break;
    case Space::smallCharacterRam:
      copy(bung_.smallCharacterRam());
      break;
    case Space::nametable:
      copy(bung_.nametable());
      break;
    case Space::tileBanks:
      copy(bung_.tileBanks());
      break;
    case Space::oam:
      ff::readOam(board_, address, out);
      break;
    case Space::palette:
      ff::readPalette(board_, address, out);
      break;
  }
}

void BungMachine::writeMemory(std::string_view space, std::uint32_t address,
                              std::span<const std::uint8_t> bytes) {
  BusProbeGuard guard(board_.debugKit(), true);
  const SpaceInfo& info = checkedSpace(space, bung_, address, bytes.size());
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
      throw shared::CoreError("hardware.spaceReadOnly", "空间 board.rom 是只读的");
    case Space::programRam:
      copy(bung_.programRam());
      break;
    case Space::gameRam:
      copy(bung_.gameRam());
      break;
    case Space::saveRam:
      copy(bung_.saveRam());
      break;
    case Space::boardRam:
      copy(bung_.boardRam());
      break;
    case Space::characterRam:
      copy(bung_.characterRam());
      break;
    case Space::smallCharacterRam:
      copy(bung_.smallCharacterRam());
      break;
    case Space::nametable:
      copy(bung_.nametable());
      break;
    case Space::tileBanks:
      copy(bung_.tileBanks());
      break;
    case Space::oam:
      ff::writeOam(board_, address, bytes);
      break;
    case Space::palette:
      ff::writePalette(board_, address, bytes);
      break;
  }
}

hw::AddressTarget BungMachine::resolve(std::string_view space, std::uint32_t address) {
  const SpaceInfo& info = checkedSpace(space, bung_, address, 1);
  if (info.space == Space::cpu) {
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
  if (info.space == Space::ppu) {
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

std::vector<hw::StateField> BungMachine::getState(std::string_view module) {
  if (module == "cpu") return board_.debugKit().cpuStateFields();
  if (module == "ppu")
    return ff::pictureState(board_.ppu(), ff::kPalScanlineDescription);
  if (module != "board") ff::throwNoSuchModule(module);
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

void BungMachine::setState(std::string_view module, const std::vector<hw::StateField>& fields) {
  ff::setState(board_, module, fields, {"ppu", "board"});
}

}  // namespace velbra::bootstrap
