#pragma once
// The debugger's memory spaces of a learning machine on the FC board: the board's own views
// (the CPU and picture buses, the 2K RAM, OAM, the palette) around the byte stores of the
// machine's own board. Every access is checked against its space's size before anything is
// touched.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "bootstrap/fc_board/fc_board.hpp"
#include "contracts/hardware/machine.hpp"

namespace velbra::bootstrap::fc_family {

inline constexpr const char* kPpuSpaceDescription =
    "PPU 总线 $0000-$3FFF：图案区是字符 RAM，$2000 起是名称表显存，$3F00 "
    "起是调色板；读不产生副作用";

class BoardSpaces {
 public:
  enum class View { cpu, ppu, ram, store, oam, palette };

  struct Space {
    const char* id;
    const char* description;
    View view;
    std::uint64_t size;
    std::span<const std::uint8_t> bytes;  // a store's
    std::uint8_t* writable;               // a RAM store's bytes; null for a ROM
  };

  // A store of the machine's board; its size is the space's.
  static Space ram(const char* id, const char* description, std::span<std::uint8_t> bytes) {
    return {id, description, View::store, bytes.size(), bytes, bytes.data()};
  }
  static Space rom(const char* id, const char* description, std::span<const std::uint8_t> bytes) {
    return {id, description, View::store, bytes.size(), bytes, nullptr};
  }

  explicit BoardSpaces(FcBoard& board) : board_(board) {}

  // Once the machine's board is built: listed as "cpu", "ppu", "board.ram", the stores,
  // "chip.oam", "chip.palette". No space is known before.
  void setStores(const char* ppuDescription, std::vector<Space> stores);

  std::vector<contracts::hardware::MemorySpace> list() const;
  // "hardware.unknownSpace", and "hardware.spaceOutOfRange" when address..address + length - 1
  // leaves the space.
  const Space& checked(std::string_view id, std::uint64_t address, std::uint64_t length) const;
  void read(std::string_view id, std::uint32_t address, std::span<std::uint8_t> out);
  // A ROM answers "hardware.spaceReadOnly" once the range is checked.
  void write(std::string_view id, std::uint32_t address, std::span<const std::uint8_t> bytes);

 private:
  FcBoard& board_;
  std::vector<Space> spaces_;
};

}  // namespace velbra::bootstrap::fc_family
