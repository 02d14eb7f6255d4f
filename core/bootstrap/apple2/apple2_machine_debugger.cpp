// The Apple II's debugger face: memory spaces, what answers each CPU address, state modules.

#include <algorithm>
#include <array>
#include <cstring>

#include "bootstrap/apple2/apple2_machine.hpp"
#include "bootstrap/machine_debug/debugger_support.hpp"
#include "shared/core_error.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;

namespace {

constexpr const char* kCpuDescription =
    "CPU 总线 $0000-$FFFF：读不产生副作用，软开关与 I/O 读出 0；写经真实的总线，与 CPU 写一样有副作用";

[[noreturn]] void noSuchModule(std::string_view module) {
  throw shared::CoreError("hardware.invalidState", "没有这个状态模块：" + std::string(module));
}

}  // namespace

std::vector<hw::MemorySpace> Apple2Machine::listSpaces() const {
  std::vector<hw::MemorySpace> out{
      {"cpu", kCpuDescription, 0x10000, true},
      {"board.ram", "主存（48K）", Apple2Board::kMainRamSize, true},
      {"board.languageCard", "语言卡存储（16K：bank 1 的 4K、bank 2 的 4K 与 $E000-$FFFF 的 8K）",
       Apple2Board::kLanguageCardSize, true},
      {"board.rom", "系统 ROM（12K，$D000-$FFFF），只读", parts_->board.rom().size(), false},
      {"board.prom", "Disk II 接口卡的引导 PROM（256 字节，槽 6），只读", Apple2Board::kPromSize, false},
  };
  if (parts_->ramCard != nullptr) {
    out.push_back({"board.ramCard", "汉卡的内存（128K，8 块×16K，上电预装字库）",
                   logic::hardware::RamCard128::kSize, true});
  }
  return out;
}

void Apple2Machine::readMemory(std::string_view space, std::uint32_t address,
                               std::span<std::uint8_t> out) {
  detail::Apple2Parts& p = *parts_;
  for (const hw::MemorySpace& s : listSpaces()) {
    if (s.id != space) continue;
    checkSpaceRange(space, s.size, address, out.size());
    if (space == "cpu") {
      for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = p.bus.peek(static_cast<std::uint16_t>(address + i));
      }
      return;
    }
    std::span<const std::uint8_t> storage;
    if (space == "board.ram") storage = p.board.mainRam();
    if (space == "board.languageCard") storage = p.board.languageCardRam();
    if (space == "board.rom") storage = p.board.rom();
    if (space == "board.prom") storage = p.board.bootProm();
    if (space == "board.ramCard") storage = p.ramCard->memory();
    std::copy_n(storage.begin() + address, out.size(), out.begin());
    return;
  }
  throwNoSuchSpace(space);
}

void Apple2Machine::writeMemory(std::string_view space, std::uint32_t address,
                                std::span<const std::uint8_t> bytes) {
  detail::Apple2Parts& p = *parts_;
  for (const hw::MemorySpace& s : listSpaces()) {
    if (s.id != space) continue;
    checkSpaceRange(space, s.size, address, bytes.size());
    if (!s.writable) {
      throw shared::CoreError("hardware.spaceReadOnly", "空间 " + std::string(space) + " 是只读的");
    }
    BusProbeGuard guard(p.kit, true);
    if (space == "cpu") {
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        p.bus.write(static_cast<std::uint16_t>(address + i), bytes[i]);
      }
      return;
    }
    std::span<std::uint8_t> storage;
    if (space == "board.ram") storage = p.board.mainRam();
    if (space == "board.languageCard") storage = p.board.languageCardRam();
    if (space == "board.ramCard") storage = p.ramCard->memory();
    std::copy(bytes.begin(), bytes.end(), storage.begin() + address);
    return;
  }
  throwNoSuchSpace(space);
}

hw::AddressTarget Apple2Machine::resolve(std::string_view space, std::uint32_t address) {
  if (space != "cpu") throwNoSuchSpace(space);
  checkSpaceRange(space, 0x10000, address, 1);
  const Apple2Board::Decoded d = parts_->board.decodeAddress(static_cast<std::uint16_t>(address));
  using R = Apple2Board::Region;
  switch (d.region) {
    case R::kMainRam: return {"ram", "board.ram", d.offset, "主存"};
    case R::kLanguageCard: return {"ram", "board.languageCard", d.offset, "语言卡存储"};
    case R::kRamCard: return {"ram", "board.ramCard", d.offset, "汉卡内存"};
    case R::kRom: return {"rom", "board.rom", d.offset, "系统 ROM（$D000-$FFFF）"};
    case R::kBootProm: return {"rom", "board.prom", d.offset, "Disk II 接口卡的引导 PROM（槽 6）"};
    case R::kPrinterDriver: return {"none", "", 0, "打印机接口卡的驱动程序（槽 1）"};
    case R::kIoPage:
      return {"register", "board.registers", d.offset,
              "软开关与 I/O（$C000-$C0FF 与打印机接口卡的状态寄存器）"};
    case R::kNothing: break;
  }
  return {"none", "", 0, "没有设备，读到总线上最近的值"};
}

std::vector<std::string> Apple2Machine::stateModules() const {
  std::vector<std::string> out{"cpu"};
  if (parts_->z80 != nullptr) out.emplace_back("z80");
  out.emplace_back("board");
  out.emplace_back("disk");
  return out;
}

std::vector<hw::StateField> Apple2Machine::getState(std::string_view module) {
  detail::Apple2Parts& p = *parts_;
  const auto flag = [](bool on) -> std::uint64_t { return on ? 1 : 0; };
  if (module == "cpu") return p.kit.cpuStateFields();
  if (module == "z80" && p.z80 != nullptr) {
    const hw::Z80Registers r = p.z80->cpu().registers();
    const auto pair = [](std::uint8_t high, std::uint8_t low) -> std::uint64_t {
      return static_cast<std::uint64_t>(high) << 8 | low;
    };
    return {
        makeStateField("active", flag(p.z80->active()), "Z80 是否活动（6502 挂起）"),
        makeStateField("pc", r.pc, "程序计数器"),
        makeStateField("sp", r.sp, "栈指针"),
        makeStateField("af", pair(r.a, r.f), "A 与标志"),
        makeStateField("bc", pair(r.b, r.c), "BC"),
        makeStateField("de", pair(r.d, r.e), "DE"),
        makeStateField("hl", pair(r.h, r.l), "HL"),
        makeStateField("ix", r.ix, "IX"),
        makeStateField("iy", r.iy, "IY"),
    };
  }
  if (module == "board") {
    const Apple2Board& b = p.board;
    return {
        makeStateField("text", flag(b.text()), "文本模式（$C050 关、$C051 开）"),
        makeStateField("mixed", flag(b.mixed()), "混合模式（$C052 关、$C053 开）"),
        makeStateField("page2", flag(b.page2()), "第 2 页（$C054 关、$C055 开）"),
        makeStateField("hires", flag(b.hires()), "高分辨率（$C056 关、$C057 开）"),
        makeStateField("languageCardReadRam", flag(b.languageCardReadRam()), "语言卡读 RAM"),
        makeStateField("languageCardWriteRam", flag(b.languageCardWriteRam()), "语言卡写允许"),
        makeStateField("languageCardBank2", flag(b.languageCardBank2()), "语言卡选 bank 2"),
    };
  }
  if (module == "disk") {
    const logic::hardware::Disk2& d = p.disk;
    const std::uint32_t half = d.headPosition(d.selectedDrive());
    return {
        makeStateField("motor", flag(d.motorOn()), "马达是否在转"),
        makeStateField("track", half / 2, "读头所在的磁道"),
        makeStateField("halfTrack", half, "读头所在的半磁道位置"),
        makeStateField("writeMode", flag(d.q7()), "写模式（Q7）"),
        makeStateField("loadMode", flag(d.q6()), "装入态（Q6）"),
        makeStateField("phases", d.phases() & 0x0Fu, "四个相位磁铁的状态（位 0 到 3）"),
    };
  }
  noSuchModule(module);
}

void Apple2Machine::setState(std::string_view module, const std::vector<hw::StateField>& fields) {
  detail::Apple2Parts& p = *parts_;
  if (module == "cpu") {
    p.kit.setCpuState(fields);
    return;
  }
  if (module == "z80" && p.z80 != nullptr) {
    hw::Z80Registers r = p.z80->cpu().registers();
    for (const hw::StateField& f : fields) {
      const auto v = static_cast<std::uint16_t>(f.value);
      const auto hi = static_cast<std::uint8_t>(v >> 8);
      const auto lo = static_cast<std::uint8_t>(v);
      if (f.name == "pc") r.pc = v;
      else if (f.name == "sp") r.sp = v;
      else if (f.name == "af") r.a = hi, r.f = lo;
      else if (f.name == "bc") r.b = hi, r.c = lo;
      else if (f.name == "de") r.d = hi, r.e = lo;
      else if (f.name == "hl") r.h = hi, r.l = lo;
      else if (f.name == "ix") r.ix = v;
      else if (f.name == "iy") r.iy = v;
    }
    p.z80->cpu().setRegisters(r);
    return;
  }
  if (module == "board" || module == "disk") {
    throw shared::CoreError("hardware.invalidState", std::string(module) + " 的状态只读");
  }
  noSuchModule(module);
}

std::vector<std::uint8_t> Apple2Machine::palette() const {
  std::vector<std::uint8_t> out;
  out.reserve(16 * 4);
  for (const std::uint32_t colour : logic::hardware::VideoApple2::palette()) {  // 0xAABBGGRR
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(colour >> shift));
  }
  return out;
}

}  // namespace velbra::bootstrap
