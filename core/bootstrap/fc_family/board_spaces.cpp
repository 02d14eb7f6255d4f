#include "bootstrap/fc_family/board_spaces.hpp"

#include <algorithm>
#include <string>

#include "bootstrap/fc_family/board_machine_support.hpp"
#include "bootstrap/machine_debug/debugger_support.hpp"
#include "shared/core_error.hpp"

namespace velbra::bootstrap::fc_family {

namespace hw = contracts::hardware;

namespace {

constexpr const char* kCpuSpaceDescription =
    "CPU 总线 $0000-$FFFF：读不产生副作用，寄存器类地址读出 0；写经真实的总线，与 CPU "
    "写一样有副作用";
constexpr const char* kRamSpaceDescription = "内部 RAM（2K，$0000-$1FFF 每 2K 镜像一次）";
constexpr const char* kOamSpaceDescription = "PPU 的精灵属性存储（OAM）";
constexpr const char* kPaletteSpaceDescription =
    "PPU 的调色板（32 字节，$3F10、$3F14、$3F18、$3F1C 是 $3F00、$3F04、$3F08、$3F0C "
    "的镜像，这里是未镜像的存储）";

}  // namespace

void BoardSpaces::setStores(const char* ppuDescription, std::vector<Space> stores) {
  spaces_ = {
      {"cpu", kCpuSpaceDescription, View::cpu, 65536, {}, nullptr},
      {"ppu", ppuDescription, View::ppu, 16384, {}, nullptr},
      {"board.ram", kRamSpaceDescription, View::ram, 2048, {}, nullptr},
  };
  spaces_.insert(spaces_.end(), stores.begin(), stores.end());
  spaces_.push_back({"chip.oam", kOamSpaceDescription, View::oam, 256, {}, nullptr});
  spaces_.push_back({"chip.palette", kPaletteSpaceDescription, View::palette, 32, {}, nullptr});
}

std::vector<hw::MemorySpace> BoardSpaces::list() const {
  std::vector<hw::MemorySpace> out;
  out.reserve(spaces_.size());
  for (const Space& s : spaces_) {
    out.push_back({s.id, s.description, s.size, s.view != View::store || s.writable != nullptr});
  }
  return out;
}

const BoardSpaces::Space& BoardSpaces::checked(std::string_view id, std::uint64_t address,
                                               std::uint64_t length) const {
  for (const Space& s : spaces_) {
    if (s.id == id) {
      checkSpaceRange(id, s.size, address, length);
      return s;
    }
  }
  throwNoSuchSpace(id);
}

void BoardSpaces::read(std::string_view id, std::uint32_t address, std::span<std::uint8_t> out) {
  const Space& s = checked(id, address, out.size());
  switch (s.view) {
    case View::cpu:
      for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = board_.cpuBus().peek(static_cast<std::uint16_t>(address + i));
      }
      break;
    case View::ppu:
      for (std::size_t i = 0; i < out.size(); ++i) {
        const auto a = static_cast<std::uint32_t>(address + i);
        out[i] = a >= 0x3F00 ? board_.ppu().paletteRam()[paletteIndex(a)]
                             : board_.ppuBus().peek(static_cast<std::uint16_t>(a));
      }
      break;
    case View::ram:
      board_.workRam().readRange(address, out);
      break;
    case View::store:
      std::copy_n(s.bytes.begin() + address, out.size(), out.begin());
      break;
    case View::oam:
      std::copy_n(board_.ppu().oam().begin() + address, out.size(), out.begin());
      break;
    case View::palette:
      std::copy_n(board_.ppu().paletteRam().begin() + address, out.size(), out.begin());
      break;
  }
}

void BoardSpaces::write(std::string_view id, std::uint32_t address,
                        std::span<const std::uint8_t> bytes) {
  const Space& s = checked(id, address, bytes.size());
  BusProbeGuard guard(board_.debugKit(), true);
  switch (s.view) {
    case View::cpu:
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        board_.cpuBus().write(static_cast<std::uint16_t>(address + i), bytes[i]);
      }
      break;
    case View::ppu:
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto a = static_cast<std::uint32_t>(address + i);
        if (a >= 0x3F00) {
          board_.ppu().pokePalette(paletteIndex(a), bytes[i]);
        } else {
          board_.ppuBus().write(static_cast<std::uint16_t>(a), bytes[i]);
        }
      }
      break;
    case View::ram:
      for (std::size_t i = 0; i < bytes.size(); ++i) board_.workRam().write(address + i, bytes[i]);
      break;
    case View::store:
      if (s.writable == nullptr) {
        throw shared::CoreError("hardware.spaceReadOnly",
                                "空间 " + std::string(s.id) + " 是只读的");
      }
      std::copy(bytes.begin(), bytes.end(), s.writable + address);
      break;
    case View::oam:
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        board_.ppu().pokeOam(static_cast<std::uint8_t>(address + i), bytes[i]);
      }
      break;
    case View::palette:
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        board_.ppu().pokePalette(static_cast<std::uint8_t>(address + i), bytes[i]);
      }
      break;
  }
}

}  // namespace velbra::bootstrap::fc_family
