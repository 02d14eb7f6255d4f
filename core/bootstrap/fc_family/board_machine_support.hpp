#pragma once
// What the learning machines built on the FC board (SB97, Yuxing, BBK, Bung, Pyramid) share in their
// debugger faces: the bus views, the picture unit's spaces and state, and the CPU's fixed
// low range.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "bootstrap/fc_board/fc_board.hpp"
#include "contracts/hardware/interrupt_sink.hpp"
#include "contracts/hardware/machine.hpp"
#include "contracts/hardware/state_field.hpp"

namespace velbra::bootstrap::fc_family {

// Holds the board ahead of the debugger face, which keeps a reference to the board's kit.
struct BoardOwner {
  explicit BoardOwner(FcBoardConfig config) : board_(std::move(config)) {}
  FcBoard board_;
};

// Drops every interrupt: these boards poll their floppy controllers.
class IgnoredInterrupts final : public contracts::hardware::InterruptSink {
 public:
  void raise(std::uint8_t) override {}
};

inline constexpr const char* kCpuSpaceDescription =
    "CPU 总线 $0000-$FFFF：读不产生副作用，寄存器类地址读出 0；写经真实的总线，与 CPU "
    "写一样有副作用";
inline constexpr const char* kRamSpaceDescription = "内部 RAM（2K，$0000-$1FFF 每 2K 镜像一次）";
inline constexpr const char* kOamSpaceDescription = "PPU 的精灵属性存储（OAM）";
inline constexpr const char* kPaletteSpaceDescription =
    "PPU 的调色板（32 字节，$3F10、$3F14、$3F18、$3F1C 是 $3F00、$3F04、$3F08、$3F0C "
    "的镜像，这里是未镜像的存储）";

// $3F00 and up: the palette entry, $3F10/$14/$18/$1C reading $3F00/$04/$08/$0C.
constexpr std::uint8_t paletteIndex(std::uint32_t address) {
  return static_cast<std::uint8_t>((address & 0x13) == 0x10 ? address & 0x0F : address & 0x1F);
}

// The bus views and the picture unit's stores. Ranges are checked by the caller.
void readCpu(FcBoard& board, std::uint32_t address, std::span<std::uint8_t> out);
void writeCpu(FcBoard& board, std::uint32_t address, std::span<const std::uint8_t> bytes);
void readPpu(FcBoard& board, std::uint32_t address, std::span<std::uint8_t> out);
void writePpu(FcBoard& board, std::uint32_t address, std::span<const std::uint8_t> bytes);
void readOam(FcBoard& board, std::uint32_t address, std::span<std::uint8_t> out);
void writeOam(FcBoard& board, std::uint32_t address, std::span<const std::uint8_t> bytes);
void readPalette(FcBoard& board, std::uint32_t address, std::span<std::uint8_t> out);
void writePalette(FcBoard& board, std::uint32_t address, std::span<const std::uint8_t> bytes);
// The 2 KB RAM block, with its own bound check ("hardware.storageOutOfRange").
void readRam(FcBoard& board, std::uint32_t address, std::span<std::uint8_t> out);
void writeRam(FcBoard& board, std::uint32_t address, std::span<const std::uint8_t> bytes);

// CPU $0000-$4017 (the RAM, the picture and sound registers, the DMA and the input port);
// none above.
std::optional<contracts::hardware::AddressTarget> resolveLowCpu(std::uint32_t address,
                                                                const char* inputDescription);
contracts::hardware::AddressTarget paletteTarget(std::uint32_t address);
contracts::hardware::AddressTarget noDevice();

// The "ppu" state module, 13 fields; the scanline's description names the frame's lines.
inline constexpr const char* kPalScanlineDescription = "当前扫描线（0 到 311，311 是预渲染行）";
std::vector<contracts::hardware::StateField> pictureState(const logic::hardware::Ppu2c02& ppu,
                                                          const char* scanlineDescription);

// "cpu" goes to the kit; the named read-only modules and unknown ones fail.
void setState(FcBoard& board, std::string_view module,
              const std::vector<contracts::hardware::StateField>& fields,
              std::initializer_list<std::string_view> readOnly);
[[noreturn]] void throwNoSuchModule(std::string_view module);

}  // namespace velbra::bootstrap::fc_family
