#pragma once
// What a cartridge offers an FC-family machine, and the slot it sits in.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/hardware/bus.hpp"
#include "contracts/hardware/input.hpp"
#include "contracts/hardware/mapper_circuit.hpp"

namespace velbra::contracts::hardware {

class StateReader;
class StorageRegion;

// One storage block of the cartridge, in its declaration order.
struct CartridgeStorage {
  std::string id;
  std::uint8_t kind = 0;  // 0 ROM, 1 RAM
  std::uint64_t size = 0;
  bool battery = false;
};

// What answers one cartridge bus address, for the debugger.
struct CartridgeAddress {
  enum Kind : std::uint32_t { kStorage = 0, kRegister = 1, kFourScreen = 2, kNone = 3 };
  std::uint32_t kind = kNone;
  std::string storageId;  // kStorage only
  std::uint64_t offset = 0;
  bool mapped = true;  // false: a window covers the address but shows nothing
  bool operator==(const CartridgeAddress&) const = default;
};

// Where a nametable address goes: the board's 2 KB RAM (page 0 or 1) or the cartridge.
struct NametableMapping {
  bool useBoardRam = true;
  std::uint8_t page = 0;
  bool operator==(const NametableMapping&) const = default;
};

// Where a cartridge's plain memory lies now, so that the buses read it without asking the
// cartridge per access. Pages are 256 addresses; a null page is asked through the side device
// as before. A page shown must read what the side's read gives, with no side effect but the
// PPU address notification, which the reader still makes. The cartridge keeps the view current
// and tells its listener after every change.
struct CartridgeView {
  std::array<const std::uint8_t*, 256> cpu{};     // CPU $0000-$FFFF by page
  std::array<const std::uint8_t*, 32> pattern{};  // PPU $0000-$1FFF by page
  // Nametable quarters ($2000, $2400, $2800, $2C00 and their mirrors): board RAM page 0 or 1
  // as nametableMapping answers for every address of the quarter, or -1 to ask.
  std::array<std::int8_t, 4> nametable{-1, -1, -1, -1};
};

class CartridgeViewListener {
 public:
  virtual ~CartridgeViewListener() = default;
  virtual void viewChanged() = 0;
  // Before the cartridge may remap on its own, outside an access through its sides (a timer,
  // an input, tape or device event): a reader running behind the CPU catches up first.
  virtual void viewMayChange() {}
};

class Cartridge {
 public:
  virtual ~Cartridge() = default;
  virtual BusDevice& cpuSide() = 0;
  virtual BusDevice& ppuSide() = 0;
  virtual NametableMapping nametableMapping(std::uint16_t ppuAddress) = 0;
  virtual void reset(bool hard) = 0;
  virtual void input(const InputEvent* event) = 0;
  // Asked once at insertion: true makes the slot report every PPU address.
  virtual bool wantsPpuAddresses() const = 0;
  virtual void ppuAddressObserved(std::uint16_t address) = 0;
  // The circuit to which ppuAddressObserved only passes each address on, when it shows an A12
  // filter: the slot hands it to the picture unit, which then steps the filter itself. Asked
  // once at insertion; null for none.
  virtual MapperCircuit* a12Circuit() { return nullptr; }
  // For a cartridge that wants the addresses and shows no A12 circuit: the only ones it acts
  // on (MapperCircuit::watchedPpuAddresses), or null for every one. Asked once at insertion.
  virtual const PpuAddressSet* watchedPpuAddresses() const { return nullptr; }
  // What a CPU write of value at address would change, asked just before it by a picture unit
  // running behind the CPU (kCounter: only a12Circuit's counter). kPicture when unsure. A
  // cartridge that cannot tell in advance may answer less when it calls its listener's
  // viewMayChange during the write, before it changes anything the picture unit sees.
  virtual WriteReach cpuWriteReach(std::uint16_t /*address*/, std::uint8_t /*value*/) const {
    return WriteReach::kPicture;
  }
  virtual void saveState(std::vector<std::uint8_t>& out) const = 0;
  virtual void loadState(StateReader& in) = 0;

  // The debugger's view; a cartridge without declared storages or state answers with none.
  virtual std::vector<CartridgeStorage> storages() const { return {}; }
  virtual StorageRegion* storage(std::string_view /*id*/) { return nullptr; }
  // A debugger write into RAM; false for ROM, an unknown id or an offset past the end.
  virtual bool pokeStorage(std::string_view /*id*/, std::uint64_t /*offset*/,
                           std::uint8_t /*value*/) {
    return false;
  }
  virtual CartridgeAddress describeAddress(bool /*ppuSide*/, std::uint16_t /*address*/) const {
    return {};
  }
  virtual std::vector<std::string> stateItems() const { return {}; }
  virtual std::optional<std::uint32_t> stateValue(std::string_view /*name*/) const {
    return std::nullopt;
  }

  // The direct view, or null when every access goes through the sides; the listener (null for
  // none) hears of each change.
  virtual const CartridgeView* view() const { return nullptr; }
  virtual void setViewListener(CartridgeViewListener* /*listener*/) {}
};

class CartridgeSlot {
 public:
  virtual ~CartridgeSlot() = default;
  // The slot does not own the cartridge.
  virtual void insert(Cartridge* cartridge) = 0;
  virtual void remove() = 0;
  virtual bool occupied() const = 0;
  virtual BusDevice& cpuSide() = 0;
  virtual BusDevice& ppuSide() = 0;
  virtual NametableMapping nametableMapping(std::uint16_t ppuAddress) = 0;
  virtual void reset(bool hard) = 0;
  virtual void input(const InputEvent* event) = 0;
  virtual void ppuAddressObserved(std::uint16_t address) = 0;
};

}  // namespace velbra::contracts::hardware
