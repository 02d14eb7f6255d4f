/*
 * Passes bus accesses on to the inserted cartridge, with one Side each for the CPU and PPU buses.
 * An empty slot reads as undriven and ignores writes. A cartridge that asks for PPU addresses is
 * told each one before the access itself.
 */
#include "logic/hardware/standard_cartridge_slot.hpp"

namespace velbra::logic::hardware {

namespace hw = contracts::hardware;

// The callers check for a cartridge first; here the pointer is used unchecked.
hw::BusDevice& StandardCartridgeSlot::Side::target() const {
  return isPpuSide_ ? slot_->cartridge_->ppuSide() : slot_->cartridge_->cpuSide();
}

void StandardCartridgeSlot::Side::notify(std::uint16_t address) const {
  if (isPpuSide_ && slot_->wantsPpuAddresses_) slot_->cartridge_->ppuAddressObserved(address);
}

BusValue StandardCartridgeSlot::Side::read(std::uint16_t address) {
  if (slot_->cartridge_ == nullptr) return hw::kUndriven;
  notify(address);
  return target().read(address);
}

void StandardCartridgeSlot::Side::write(std::uint16_t address, std::uint8_t value) {
  if (slot_->cartridge_ == nullptr) return;
  notify(address);
  target().write(address, value);
}

// Does not notify, so peeking cannot disturb a cartridge that watches addresses.
BusValue StandardCartridgeSlot::Side::peek(std::uint16_t address) {
  if (slot_->cartridge_ == nullptr) return hw::kUndriven;
  return target().peek(address);
}

void StandardCartridgeSlot::insert(hw::Cartridge* cartridge) {
  cartridge_ = cartridge;
  // Asked once per insertion; a cartridge that changes its answer later is not noticed. Inserting
  // null equals remove().
  wantsPpuAddresses_ = cartridge != nullptr && cartridge->wantsPpuAddresses();
}

void StandardCartridgeSlot::remove() {
  cartridge_ = nullptr;
  wantsPpuAddresses_ = false;
}

hw::NametableMapping StandardCartridgeSlot::nametableMapping(std::uint16_t ppuAddress) {
  if (cartridge_ == nullptr) return hw::NametableMapping{true, 0};
  return cartridge_->nametableMapping(ppuAddress);
}

void StandardCartridgeSlot::reset(bool hard) {
  if (cartridge_ != nullptr) cartridge_->reset(hard);
}

void StandardCartridgeSlot::input(const hw::InputEvent* event) {
  if (cartridge_ != nullptr) cartridge_->input(event);
}

void StandardCartridgeSlot::ppuAddressObserved(std::uint16_t address) {
  if (cartridge_ != nullptr && wantsPpuAddresses_) cartridge_->ppuAddressObserved(address);
}

}  // namespace velbra::logic::hardware
