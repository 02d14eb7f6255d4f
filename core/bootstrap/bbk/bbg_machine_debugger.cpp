// The BBK machine's debugger face: its memory spaces, what answers each bus address, and the
// "ppu" and "board" state modules.

#include <algorithm>
#include <array>
#include <string>

#include "bootstrap/bbk/bbg_machine.hpp"
#include "bootstrap/machine_debug/debugger_support.hpp"
#include "shared/core_error.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;
namespace ff = fc_family;

namespace {

enum class Space { cpu, ppu, ram, rom, dram, characterRam, nametable, oam, palette };

struct SpaceInfo {
  Space space;
  const char* id;
  const char* description;
};

constexpr std::array<SpaceInfo, 9> kSpaces{{
    {Space::cpu, "cpu", ff::kCpuSpaceDescription},
    {Space::ppu, "ppu",
     "PPU 总线 $0000-$3FFF：图案区是字符 RAM，$2000 起是名称表显存，$3F00 "
     "起是调色板；读不产生副作用"},
    {Space::ram, "board.ram", ff::kRamSpaceDescription},
    {Space::rom, "board.rom", "BIOS ROM（只读，不含 iNES 文件头）"},
    {Space::dram, "board.dram", "DRAM（顶部 32K 的前 16K 是系统工作区，对应 $4000-$7FFF）"},
    {Space::characterRam, "board.characterRam", "字符 RAM（256K，按 1K 页接到图案区）"},
    {Space::nametable, "board.nametable", "名称表显存（2K）"},
    {Space::oam, "chip.oam", ff::kOamSpaceDescription},
    {Space::palette, "chip.palette", ff::kPaletteSpaceDescription},
}};

std::uint64_t spaceSize(Space space, const BbgVariant& variant) {
  switch (space) {
    case Space::cpu:
      return 65536;
    case Space::ppu:
      return 16384;
    case Space::ram:
      return 2048;
    case Space::rom:
      return variant.biosSize;
    case Space::dram:
      return variant.dramSize;
    case Space::characterRam:
      return BbgBoard::kCharacterRamSize;
    case Space::nametable:
      return BbgBoard::kNametableSize;
    case Space::oam:
      return 256;
    case Space::palette:
      return 32;
  }
  return 0;
}

Space checkedSpace(std::string_view id, const BbgVariant& variant, std::uint64_t address,
                   std::uint64_t length) {
  for (const SpaceInfo& info : kSpaces) {
    if (info.id == id) {
      checkSpaceRange(id, spaceSize(info.space, variant), address, length);
      return info.space;
    }
  }
  throwNoSuchSpace(id);
}

template <typename Store>
void copyOut(const Store& store, std::uint32_t address, std::span<std::uint8_t> out) {
  std::copy_n(store.begin() + address, out.size(), out.begin());
}

template <typename Store>
void copyIn(Store& store, std::uint32_t address, std::span<const std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), store.begin() + address);
}

}  // namespace

std::vector<hw::MemorySpace> BbgMachine::listSpaces() const {
  std::vector<hw::MemorySpace> out;
  for (const SpaceInfo& info : kSpaces) {
    out.push_back({info.id, info.description, spaceSize(info.space, bbg_.variant()),
                   info.space != Space::rom});
  }
  return out;
}

void BbgMachine::readMemory(std::string_view space, std::uint32_t address,
                            std::span<std::uint8_t> out) {
  switch (checkedSpace(space, bbg_.variant(), address, out.size())) {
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
      copyOut(bbg_.bios(), address, out);
      break;
    case Space::dram:
      copyOut(bbg_.dram(), address, out);
      break;
    case Space::characterRam:
      copyOut(bbg_.characterRam(), address, out);
      break;
    case Space::nametable:
      copyOut(bbg_.nametable(), address, out);
      break;
    case Space::oam:
      ff::readOam(board_, address, out);
      break;
    case Space::palette:
      ff::readPalette(board_, address, out);
      break;
  }
}

void BbgMachine::writeMemory(std::string_view space, std::uint32_t address,
                             std::span<const std::uint8_t> bytes) {
  BusProbeGuard guard(board_.debugKit(), true);
  switch (checkedSpace(space, bbg_.variant(), address, bytes.size())) {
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
    case Space::dram:
      copyIn(bbg_.dram(), address, bytes);
      break;
    case Space::characterRam:
      copyIn(bbg_.characterRam(), address, bytes);
      break;
    case Space::nametable:
      copyIn(bbg_.nametable(), address, bytes);
      break;
    case Space::oam:
      ff::writeOam(board_, address, bytes);
      break;
    case Space::palette:
      ff::writePalette(board_, address, bytes);
      break;
  }
}

hw::AddressTarget BbgMachine::resolve(std::string_view space, std::uint32_t address) {
  const Space s = checkedSpace(space, bbg_.variant(), address, 1);
  if (s == Space::cpu) {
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
  if (s == Space::ppu) {
    if (address >= 0x3F00) return ff::paletteTarget(address);
    const BbgBoard::PpuDecoded d = bbg_.decodePpu(static_cast<std::uint16_t>(address));
    if (d.isPattern) return {"ram", "board.characterRam", d.offset, "图案区，字符 RAM"};
    return {"ram", "board.nametable", d.offset, "名称表，主板的显存"};
  }
  throwNoSuchSpace(space);
}

std::vector<hw::StateField> BbgMachine::getState(std::string_view module) {
  if (module == "cpu") return board_.debugKit().cpuStateFields();
  if (module == "ppu")
    return ff::pictureState(board_.ppu(), ff::kPalScanlineDescription);
  if (module != "board") ff::throwNoSuchModule(module);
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

void BbgMachine::setState(std::string_view module, const std::vector<hw::StateField>& fields) {
  ff::setState(board_, module, fields, {"ppu", "board"});
}

}  // namespace velbra::bootstrap
