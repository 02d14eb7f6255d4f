#pragma once
// The cartridge connector of the FC-family machines. Empty, both sides drive nothing.

#include <array>
#include <cstdint>

#include "contracts/hardware/cartridge.hpp"

namespace velbra::logic::hardware {

using contracts::hardware::BusValue;

class StandardCartridgeSlot final : public contracts::hardware::CartridgeSlot,
                                    public contracts::hardware::CartridgeViewListener {
 public:
  // What the buses may read straight from memory, by 256-address page: the CPU side's pages,
  // and the PPU's $0000-$3FFF with the nametables in the board RAM the cartridge wires. Null
  // where the sides must be asked. The arrays stay where they are; their contents follow the
  // cartridge.
  using CpuPages = std::array<const std::uint8_t*, 256>;
  using PpuPages = std::array<const std::uint8_t*, 64>;

  class Side final : public contracts::hardware::BusDevice {
   public:
    Side(StandardCartridgeSlot& slot, bool isPpuSide) : slot_(&slot), isPpuSide_(isPpuSide) {}
    BusValue read(std::uint16_t address) override;
    void write(std::uint16_t address, std::uint8_t value) override;
    BusValue peek(std::uint16_t address) override;

   private:
    friend class StandardCartridgeSlot;
    void notify(std::uint16_t address) const;

    StandardCartridgeSlot* slot_;
    bool isPpuSide_;
    // The inserted cartridge's facet, looked up once at insertion: every instruction fetch
    // and pattern fetch comes through here.
    contracts::hardware::BusDevice* target_ = nullptr;
  };

  StandardCartridgeSlot() = default;
  StandardCartridgeSlot(const StandardCartridgeSlot&) = delete;
  StandardCartridgeSlot& operator=(const StandardCartridgeSlot&) = delete;

  void insert(contracts::hardware::Cartridge* cartridge) override;
  void remove() override;
  bool occupied() const override { return cartridge_ != nullptr; }
  contracts::hardware::BusDevice& cpuSide() override { return cpuSide_; }
  contracts::hardware::BusDevice& ppuSide() override { return ppuSide_; }
  contracts::hardware::NametableMapping nametableMapping(std::uint16_t ppuAddress) override;
  void reset(bool hard) override;
  void input(const contracts::hardware::InputEvent* event) override;
  void ppuAddressObserved(std::uint16_t address) override;

  contracts::hardware::Cartridge* cartridge() const { return cartridge_; }

  // The board's 2 KB nametable RAM, for the nametable pages (null: none shown).
  void setBoardNametables(const std::uint8_t* bytes);
  const CpuPages& cpuPages() const { return cpuPages_; }
  const PpuPages& ppuPages() const { return ppuPages_; }
  // The pattern table at patternBase ($0000 or $1000) as ppuPages shows it: its 16 pages as
  // one run of memory (a bank of 4 KB or more), null when they are not; and whether every one
  // of them is shown. Kept with the pages, so that a reader of a line's tiles need not look.
  const std::uint8_t* patternRun(std::uint16_t patternBase) const {
    return patternRuns_[(patternBase >> 12) & 1];
  }
  bool patternTableShown(std::uint16_t patternBase) const {
    return patternTablesShown_[(patternBase >> 12) & 1];
  }
  // True when a reader of ppuPages must still report each address (ppuAddressObserved).
  bool watchesPpuAddresses() const { return cartridge_ != nullptr && wantsPpuAddresses_; }
  // The cartridge's A12 circuit and its filter (Cartridge::a12Circuit), both null for none: a
  // reader of ppuPages may step the filter instead of reporting each address.
  contracts::hardware::MapperCircuit* a12Circuit() const { return a12Circuit_; }
  contracts::hardware::A12Filter* a12Filter() const { return a12Filter_; }
  // The only addresses the cartridge acts on (Cartridge::watchedPpuAddresses), null for all
  // (or none wanted, or an A12 filter): a reader of ppuPages reports an address only when
  // mustReport says so.
  const contracts::hardware::PpuAddressSet* watchedPpuAddresses() const { return watched_; }
  // A watched address, or the one after the last address reported when that was watched.
  bool mustReport(std::uint16_t address) const {
    return watched_ == nullptr || reportNext_ || watched_->contains(address);
  }
  // For a watched set, per tile number: 1 when the set holds one of the tile's two pattern
  // fetches from the pattern table at patternBase ($0000 or $1000) with fine Y `fineY`, else 0.
  // A line's tiles are looked up here rather than each of their fetches.
  const std::uint8_t* watchedTiles(std::uint16_t patternBase, std::uint32_t fineY) const {
    return watchedTiles_[((patternBase >> 12) & 1) * 8 + (fineY & 7)].data();
  }
  // The same for any fine Y: whether a fetch of either plane of the tile from patternBase may
  // be one the set holds.
  const std::uint8_t* watchedTilesAnyRow(std::uint16_t patternBase) const {
    return watchedTilesAnyRow_[(patternBase >> 12) & 1].data();
  }
  // The set holds nametable or attribute addresses ($2000 up).
  bool watchesNametables() const { return watchesNametables_; }
  // The last address reported was a watched one: the next must be reported too.
  bool reportPending() const { return reportNext_; }
  // The cartridge's Cartridge::cpuWriteReach; nothing for an empty slot.
  contracts::hardware::WriteReach cpuWriteReach(std::uint16_t address, std::uint8_t value) const {
    return cartridge_ != nullptr ? cartridge_->cpuWriteReach(address, value)
                                 : contracts::hardware::WriteReach::kNothing;
  }

  void viewChanged() override;
  void viewMayChange() override {
    if (beforeOwnChange_ != nullptr) beforeOwnChange_(beforeOwnChangeContext_);
  }
  // Who hears viewMayChange: the board, whose picture unit may lag the CPU.
  using ChangeHook = void (*)(void* context);
  void setBeforeOwnChange(ChangeHook hook, void* context) {
    beforeOwnChange_ = hook;
    beforeOwnChangeContext_ = context;
  }

 private:
  contracts::hardware::Cartridge* cartridge_ = nullptr;
  bool wantsPpuAddresses_ = false;
  contracts::hardware::MapperCircuit* a12Circuit_ = nullptr;
  contracts::hardware::A12Filter* a12Filter_ = nullptr;
  const contracts::hardware::PpuAddressSet* watched_ = nullptr;
  // The last address reported was a watched one.
  bool reportNext_ = false;
  // watchedTiles' tables, made at insertion.
  std::array<std::array<std::uint8_t, 256>, 16> watchedTiles_{};
  std::array<std::array<std::uint8_t, 256>, 2> watchedTilesAnyRow_{};
  bool watchesNametables_ = false;
  const std::uint8_t* boardNametables_ = nullptr;
  CpuPages cpuPages_{};
  PpuPages ppuPages_{};
  std::array<const std::uint8_t*, 2> patternRuns_{};
  std::array<bool, 2> patternTablesShown_{};
  Side cpuSide_{*this, false};
  Side ppuSide_{*this, true};
  ChangeHook beforeOwnChange_ = nullptr;
  void* beforeOwnChangeContext_ = nullptr;
};

}  // namespace velbra::logic::hardware
