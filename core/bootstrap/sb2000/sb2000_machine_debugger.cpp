// The SB2000's face for the inspector: memory spaces, what answers each bus address, the state
// modules and the palette, all following the mode the machine is in.

#include <algorithm>
#include <array>
#include <string>

#include "bootstrap/machine_debug/debugger_support.hpp"
#include "bootstrap/sb2000/sb2000_machine.hpp"
#include "shared/core_error.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;

namespace {

enum class Space {
  cpu,
  ppu,
  ram,
  externalRam,
  bios,
  extendedRam,
  characterRam,
  extendedVram,
  oam,
  palette
};

struct SpaceInfo {
  Space space;
  const char* id;
  const char* description;
  bool writable;
};

constexpr std::array<SpaceInfo, 10> kSpaces{{
    {Space::cpu, "cpu",
     "CPU 总线 $0000-$FFFF：读不产生副作用，寄存器类地址读出 0；写经真实的总线，与 CPU "
     "写一样有副作用",
     true},
    {Space::ppu, "ppu",
     "显存总线 $0000-$FFFF：$0000-$7FFF 字符 RAM，$8000-$FFFF 扩展显存的 32K 窗口（页由 $4300 "
     "选择）；FC 兼容模式下是 14 位的显存总线（$0000-$1FFF 图案、$2000-$3EFF "
     "名称表，地址自动回绕）；"
     "读不产生副作用",
     true},
    {Space::ram, "board.ram", "内部 RAM（2K，$0000-$1FFF 每 2K 镜像一次）", true},
    {Space::externalRam, "board.externalRam", "外部 RAM（8K，$6000-$7FFF）", true},
    {Space::bios, "board.bios", "BIOS ROM（512KB，只读，不含 iNES 文件头）", false},
    {Space::extendedRam, "board.extendedRam", "扩展 RAM（512KB，程序窗口的页号不小于 $80 时用）",
     true},
    {Space::characterRam, "board.characterRam", "字符 RAM（32KB，显存地址 $0000-$7FFF）", true},
    {Space::extendedVram, "board.extendedVram",
     "扩展显存（512KB，每页 32KB，显存地址 $8000-$FFFF 经 $4300 选页）", true},
    {Space::oam, "chip.oam", "PPU 的精灵属性存储（OAM）", true},
    {Space::palette, "chip.palette",
     "PPU 的调色板（6576 模式 64 项，FC 兼容模式 32 项，每项低 6 位）", true},
}};

const SpaceInfo* findSpace(std::string_view id) {
  for (const SpaceInfo& info : kSpaces) {
    if (info.id == id) return &info;
  }
  return nullptr;
}

hw::AddressTarget target(const char* kind, std::string region, std::uint64_t offset,
                         const char* description) {
  return hw::AddressTarget{kind, std::move(region), offset, description};
}

hw::AddressTarget none(const char* description) {
  return target("none", "", 0, description);
}

constexpr const char* kNothing = "没有器件，读到总线上最近的值";
constexpr const char* kLockedWindow = "6576 模式下不是 RAM，读出 $68，写入无效";

void copyOut(const std::vector<std::uint8_t>& from, std::uint32_t address,
             std::span<std::uint8_t> out) {
  std::copy_n(from.begin() + address, out.size(), out.begin());
}

}  // namespace

std::vector<hw::MemorySpace> Sb2000Machine::listSpaces() const {
  std::vector<hw::MemorySpace> out;
  out.reserve(kSpaces.size());
  for (const SpaceInfo& info : kSpaces) {
    std::uint64_t size = 65536;
    switch (info.space) {
      case Space::ram:
        size = internalRam_.size();
        break;
      case Space::externalRam:
        size = externalRam_.size();
        break;
      case Space::bios:
        size = bios_.size();
        break;
      case Space::extendedRam:
        size = program_.extendedRam().size();
        break;
      case Space::characterRam:
        size = video_.characterRam().size();
        break;
      case Space::extendedVram:
        size = video_.extendedVram().size();
        break;
      case Space::oam:
        size = 256;
        break;
      case Space::palette:
        size = fcMode_ ? 32 : 64;
        break;
      default:
        break;
    }
    out.push_back({info.id, info.description, size, info.writable});
  }
  return out;
}

void Sb2000Machine::readMemory(std::string_view space, std::uint32_t address,
                               std::span<std::uint8_t> out) {
  const SpaceInfo* info = findSpace(space);
  if (info == nullptr) throwNoSuchSpace(space);
  const auto check = [&](std::uint64_t size) { checkSpaceRange(space, size, address, out.size()); };
  switch (info->space) {
    case Space::cpu:
      check(65536);
      for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = cpuBus_.peek(static_cast<std::uint16_t>(address + i));
      break;
    case Space::ppu:
      check(65536);
      for (std::size_t i = 0; i < out.size(); ++i) {
        const auto a = static_cast<std::uint16_t>(address + i);
        out[i] = fcMode_ ? fcPictureBus_.peek(a & 0x3FFF) : videoBus_.peek(a);
      }
      break;
    case Space::ram:
      check(2048);
      internalRam_.readRange(address, out);
      break;
    case Space::externalRam:
      check(8192);
      externalRam_.readRange(address, out);
      break;
    case Space::bios:
      check(bios_.size());
      copyOut(bios_, address, out);
      break;
    case Space::extendedRam:
      check(program_.extendedRam().size());
      copyOut(program_.extendedRam(), address, out);
      break;
    case Space::characterRam:
      check(video_.characterRam().size());
      copyOut(video_.characterRam(), address, out);
      break;
    case Space::extendedVram:
      check(video_.extendedVram().size());
      copyOut(video_.extendedVram(), address, out);
      break;
    case Space::oam:
      check(256);
      if (fcMode_) {
        std::copy_n(fcPpu_.oam().begin() + address, out.size(), out.begin());
      } else {
        std::copy_n(ppu_.oam().begin() + address, out.size(), out.begin());
      }
      break;
    case Space::palette:
      check(fcMode_ ? 32 : 64);
      if (fcMode_) {
        std::copy_n(fcPpu_.paletteRam().begin() + address, out.size(), out.begin());
      } else {
        std::copy_n(ppu_.paletteRam().begin() + address, out.size(), out.begin());
      }
      break;
  }
}

void Sb2000Machine::writeMemory(std::string_view space, std::uint32_t address,
                                std::span<const std::uint8_t> bytes) {
  BusProbeGuard guard(kit_, true);
  const SpaceInfo* info = findSpace(space);
  if (info == nullptr) throwNoSuchSpace(space);
  const auto check = [&](std::uint64_t size) {
    checkSpaceRange(space, size, address, bytes.size());
  };
  const auto copyIn = [&](std::vector<std::uint8_t>& to) {
    check(to.size());
    std::copy(bytes.begin(), bytes.end(), to.begin() + address);
  };
  switch (info->space) {
    case Space::cpu:
      check(65536);
      for (std::size_t i = 0; i < bytes.size(); ++i)
        cpuBus_.write(static_cast<std::uint16_t>(address + i), bytes[i]);
      break;
    case Space::ppu:
      check(65536);
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto a = static_cast<std::uint16_t>(address + i);
        if (fcMode_) {
          fcPictureBus_.write(a & 0x3FFF, bytes[i]);
        } else {
          videoBus_.write(a, bytes[i]);
        }
      }
      break;
    case Space::ram:
      check(2048);
      for (std::size_t i = 0; i < bytes.size(); ++i) internalRam_.write(address + i, bytes[i]);
      break;
    case Space::externalRam:
      check(8192);
      for (std::size_t i = 0; i < bytes.size(); ++i) externalRam_.write(address + i, bytes[i]);
      break;
    case Space::bios:
      check(bios_.size());
      throw shared::CoreError("hardware.spaceReadOnly", "空间 board.bios 是只读的");
    case Space::extendedRam:
      copyIn(program_.extendedRam());
      break;
    case Space::characterRam:
      copyIn(video_.characterRam());
      break;
    case Space::extendedVram:
      copyIn(video_.extendedVram());
      break;
    case Space::oam:
      check(256);
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto index = static_cast<std::uint8_t>(address + i);
        if (fcMode_) {
          fcPpu_.pokeOam(index, bytes[i]);
        } else {
          ppu_.pokeOam(index, bytes[i]);
        }
      }
      break;
    case Space::palette:
      check(fcMode_ ? 32 : 64);
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto index = static_cast<std::uint8_t>(address + i);
        if (fcMode_) {
          fcPpu_.pokePalette(index, bytes[i]);
        } else {
          ppu_.pokePalette(index, bytes[i]);
        }
      }
      break;
  }
}

hw::AddressTarget Sb2000Machine::resolve(std::string_view space, std::uint32_t address) {
  const bool cpuSpace = space == "cpu";
  if (!cpuSpace && space != "ppu") throwNoSuchSpace(space);
  checkSpaceRange(space, 65536, address, 1);
  const auto a = static_cast<std::uint16_t>(address);
  return cpuSpace ? resolveCpu(a) : resolveVideo(a);
}

hw::AddressTarget Sb2000Machine::resolveCpu(std::uint16_t a) const {
  if (a < 0x2000)
    return target("ram", "board.ram", a & 0x7FF, "内部 RAM，$0000-$1FFF 每 2K 镜像一次");
  if (a < 0x2080) {
    return target("register", "chip.ppu", a - 0x2000u,
                  "图形端口（$2000-$2008）与调色板（$2040-$207F）");
  }
  if (a < 0x4000) return none(kNothing);
  if (a == 0x4014) return target("register", "chip.dma", 0, "精灵 DMA");
  if (a <= 0x4015) {
    return fcMode_ ? target("register", "chip.apu", a - 0x4000u, "APU 寄存器")
                   : target("register", "chip.psg", a - 0x4000u, "PSG 寄存器");
  }
  if (a <= 0x4017) return target("register", "chip.pad", a - 0x4016u, "手柄口");
  if (a >= 0x4020 && a <= 0x4022)
    return target("register", "chip.keyboard", a - 0x4020u, "键盘接口");
  if (a == 0x4023 || a == 0x4024) return target("register", "chip.mouse", a - 0x4023u, "鼠标接口");
  if (a == 0x4025) return target("register", "chip.printer", 0, "并口数据");
  if (a == 0x4026) return target("register", "chip.expio", 0, "扩展 I/O");
  if (a == 0x4027) return target("register", "chip.dac", 0, "DAC");
  if (a == 0x4031) return target("register", "chip.sysinit", 0, "初始设置");
  if (a == 0x4032 || a == 0x4033)
    return target("register", "chip.irq", a - 0x4032u, "中断屏蔽与状态");
  if (a >= 0x4034 && a <= 0x4036) return target("register", "chip.timer", a - 0x4034u, "定时器");
  if (a >= 0x4040 && a <= 0x4047)
    return target("register", "chip.paging", a - 0x4040u, "程序存储器分页");
  if (a >= 0x4048 && a <= 0x404F) return target("register", "chip.dma", a - 0x4047u, "通用 DMA");
  if (a == 0x4080 || a == 0x4081) return target("register", "chip.rtc", a - 0x4080u, "实时时钟");
  if (a < 0x4100) return none(kNothing);
  if (a < 0x4400) {
    return target("register", "board.superIo", a - 0x4100u,
                  "超级 I/O（显存页 $4300、语音端口 $4302）");
  }
  if (a < 0x5000) return none(fcMode_ ? kNothing : kLockedWindow);
  if (a < 0x6000) {
    if (!fcMode_) return none(kLockedWindow);
    return target("ram", "board.ram", a & 0x7FF, "FC 兼容模式的 2K 工作 RAM（与内部 RAM 同一块）");
  }
  if (a < 0x8000) return target("ram", "board.externalRam", a & 0x1FFF, "外部 RAM（8K）");
  if (fcMode_) {
    return target("ram", "board.extendedRam", fcMapping_.prgOffset(a),
                  "程序窗口（FC 兼容模式），MMC3 映射到扩展 RAM 的 128K 窗口");
  }
  const auto where = paging_.resolve(a);
  if (where.extendedRam)
    return target("ram", "board.extendedRam", where.offset, "程序窗口，当前对应扩展 RAM");
  return target("rom", "board.bios", where.offset, "程序窗口，当前对应 BIOS ROM");
}

hw::AddressTarget Sb2000Machine::resolveVideo(std::uint16_t a) const {
  if (fcMode_) {
    const auto m = static_cast<std::uint16_t>(a & 0x3FFF);
    if ((m & 0x2000) != 0) {
      return target("ram", "board.characterRam", fcMapping_.nametableOffset(m),
                    "名称表（FC 兼容模式），字符 RAM 的 $2000-$27FF，按 MMC3 的镜像连接");
    }
    return target("ram", "board.extendedVram", fcMapping_.chrOffset(m),
                  "图案区（FC 兼容模式），MMC3 映射到扩展显存的 128K 窗口，只读");
  }
  if (a >= 0x8000) {
    return target("ram", "board.extendedVram", video_.page() * 0x8000u + (a & 0x7FFFu),
                  "扩展显存的窗口，页由 $4300 选择");
  }
  return target("ram", "board.characterRam", a, "字符 RAM（32KB）");
}

std::vector<hw::StateField> Sb2000Machine::getState(std::string_view module) {
  const auto flag = [](bool on) -> std::uint64_t { return on ? 1 : 0; };
  if (module == "cpu") return kit_.cpuStateFields();
  if (module == "ppu" && fcMode_) {
    const std::uint64_t status = flag(fcPpu_.vblankFlag()) * 0x80 +
                                 flag(fcPpu_.sprite0Hit()) * 0x40 +
                                 flag(fcPpu_.spriteOverflow()) * 0x20;
    return {
        makeStateField("scanline", static_cast<std::uint64_t>(fcPpu_.scanline()),
                       "当前扫描线（0 到 311，311 是预渲染行）"),
        makeStateField("dot", static_cast<std::uint64_t>(fcPpu_.dot()), "当前点（0 到 340）"),
        makeStateField("frame", frameCount(), "上电以来已完成的帧数"),
        makeStateField("vramAddress", fcPpu_.vramAddress(), "当前的显存地址 v（15 位）"),
        makeStateField("tempAddress", fcPpu_.tempAddress(), "临时显存地址 t（15 位）"),
        makeStateField("fineX", fcPpu_.fineX(), "精细 X 滚动（0 到 7）"),
        makeStateField("writeToggle", flag(fcPpu_.writeToggle()), "写锁存 w"),
        makeStateField("vblank", flag(fcPpu_.vblankFlag()), "vblank 标志"),
        makeStateField("spriteZeroHit", flag(fcPpu_.sprite0Hit()), "精灵 0 命中标志"),
        makeStateField("spriteOverflow", flag(fcPpu_.spriteOverflow()), "精灵溢出标志"),
        makeStateField("control", fcPpu_.control(), "$2000 的值"),
        makeStateField("mask", fcPpu_.mask(), "$2001 的值"),
        makeStateField("status", status,
                       "$2002 的当前取值（位 7 垂直消隐、位 6 精灵 0 命中、位 5 精灵溢出）"),
    };
  }
  if (module == "ppu") {
    return {
        makeStateField("scanline", static_cast<std::uint64_t>(ppu_.line()),
                       "下一个要处理的扫描线（0 到 311，241 是垂直消隐的第一行）"),
        makeStateField("frame", ppu_.frameCount(), "已完成的帧数"),
        makeStateField("vramAddress", ppu_.vramAddress(), "当前的显存地址"),
        makeStateField("control", ppu_.control(), "$2000 的值"),
        makeStateField("mask", ppu_.mask(), "$2001 的值"),
        makeStateField("status", ppu_.status(),
                       "$2002 的状态位（位 7 垂直消隐、位 6 精灵 0 命中、位 5 精灵溢出）"),
        makeStateField("graphicMode", ppu_.mode(), "$2008 的值"),
    };
  }
  if (module == "paging") {
    std::vector<hw::StateField> fields;
    for (std::uint32_t i = 0; i < 8; ++i) {
      fields.push_back(makeStateField(
          "window" + std::to_string(i), paging_.page(i),
          "程序窗口的页号（$4040-$4047，小于 $80 是 BIOS ROM，不小于 $80 是扩展 RAM）"));
    }
    fields.push_back(makeStateField("videoBank", video_.page(), "扩展显存的页（$4300 的低 4 位）"));
    fields.push_back(makeStateField("fcMode", flag(fcMode_),
                                    "是否在 FC 兼容模式（$4301 写 $55 后为 1，只有硬复位回到 0）"));
    return fields;
  }
  if (module == "mmc3") {
    std::vector<hw::StateField> fields{
        makeStateField("window", fcMapping_.window(), "128K 窗口号（$5006 选择）")};
    for (hw::StateField& field : mmc3_.stateFields()) fields.push_back(std::move(field));
    return fields;
  }
  throw shared::CoreError("hardware.invalidState", "没有这个状态模块：" + std::string(module));
}

void Sb2000Machine::setState(std::string_view module, const std::vector<hw::StateField>& fields) {
  if (module == "cpu") {
    kit_.setCpuState(fields);
    return;
  }
  if (module == "ppu" || module == "paging" || module == "mmc3") {
    throw shared::CoreError("hardware.invalidState", std::string(module) + " 的状态只读");
  }
  throw shared::CoreError("hardware.invalidState", "没有这个状态模块：" + std::string(module));
}

std::vector<std::uint8_t> Sb2000Machine::palette() const {
  std::vector<std::uint8_t> out;
  out.reserve(64 * 4);
  const auto append = [&](const auto& colours) {
    for (const std::uint32_t colour : colours) {  // 0xAABBGGRR
      for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(colour >> shift));
    }
  };
  if (fcMode_) {
    append(fcPpu_.palette());
  } else {
    append(ppu_.palette());
  }
  return out;
}

}  // namespace velbra::bootstrap
