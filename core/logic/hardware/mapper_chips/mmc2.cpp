#include "logic/hardware/mapper_chips/mmc2.hpp"

namespace velbra::logic::hardware::mapper_chips {

void Mmc2::powerOn() {
  prg_ = left0_ = left1_ = right0_ = right1_ = 0;
  leftLatch_ = rightLatch_ = leftActive_ = rightActive_ = 1;
  latchPending_ = mappingChanged_ = mirroringWritten_ = false;
  horizontalMirroring_ = 0;
}

void Mmc2::writeRegister(std::uint16_t address, std::uint8_t value) {
  switch (address & 0xF000) {
    case 0xA000:
      prg_ = value & 0x0F;
      break;
    case 0xB000:
      left0_ = value & 0x1F;
      leftActive_ = leftLatch_;
      break;
    case 0xC000:
      left1_ = value & 0x1F;
      leftActive_ = leftLatch_;
      break;
    case 0xD000:
      right0_ = value & 0x1F;
      rightActive_ = rightLatch_;
      break;
    case 0xE000:
      right1_ = value & 0x1F;
      rightActive_ = rightLatch_;
      break;
    case 0xF000:
      mirroringWritten_ = true;
      horizontalMirroring_ = value & 1;
      break;
    default:
      break;  // below $A000: ignored
  }
}

void Mmc2::ppuAddressObserved(std::uint16_t a) {
  if (latchPending_) {
    leftActive_ = leftLatch_;
    rightActive_ = rightLatch_;
    latchPending_ = false;
    mappingChanged_ = true;
  }
  // The MMC2 decodes the left triggers exactly; the MMC4 ignores the low three bits.
  const bool exactLeft = kind_ == Kind::kMmc2;
  auto trigger = [&](std::uint8_t& latch, std::uint8_t value) {
    latch = value;
    latchPending_ = true;
  };
  if (exactLeft ? a == 0x0FD8 : (a & 0xFFF8) == 0x0FD8) {
    trigger(leftLatch_, 0);
  } else if (exactLeft ? a == 0x0FE8 : (a & 0xFFF8) == 0x0FE8) {
    trigger(leftLatch_, 1);
  } else if ((a & 0xFFF8) == 0x1FD8) {
    trigger(rightLatch_, 0);
  } else if ((a & 0xFFF8) == 0x1FE8) {
    trigger(rightLatch_, 1);
  }
}

const hw::PpuAddressSet* Mmc2::watchedPpuAddresses() const {
  // The MMC4's triggers; the MMC2's left ones are single addresses among them, and hearing
  // more addresses than it acts on changes nothing.
  static const hw::PpuAddressSet kTriggers = [] {
    hw::PpuAddressSet set;
    for (const std::uint16_t row : {0x0FD8, 0x0FE8, 0x1FD8, 0x1FE8}) {
      set.add(row, static_cast<std::uint16_t>(row + 7));
    }
    return set;
  }();
  return &kTriggers;
}

bool Mmc2::takeMappingChanged() {
  const bool changed = mappingChanged_;
  mappingChanged_ = false;
  return changed;
}

std::uint32_t Mmc2::bankSize(hw::BankBus bus, std::uint16_t) const {
  if (bus == hw::BankBus::kCharacter) return 4096;
  return kind_ == Kind::kMmc2 ? 8192 : 0x4000;
}

std::uint32_t Mmc2::bankFor(hw::BankBus bus, std::uint16_t address) const {
  if (bus == hw::BankBus::kCharacter) {
    if (address >= 0x1000) return rightActive_ != 0 ? right1_ : right0_;
    return leftActive_ != 0 ? left1_ : left0_;
  }
  if (kind_ == Kind::kMmc4) return address < 0xC000 ? prg_ : 63;
  switch (address & 0xE000) {
    case 0x8000:
      return prg_;
    case 0xA000:
      return 61;
    case 0xC000:
      return 62;
    default:
      return 63;
  }
}

std::optional<hw::Mirroring> Mmc2::mirroring() const {
  if (!mirroringWritten_) return std::nullopt;
  return horizontalMirroring_ == 1 ? hw::Mirroring::kHorizontal : hw::Mirroring::kVertical;
}

std::vector<hw::StateField> Mmc2::stateFields() const {
  return {
      {"prg", prg_, "$A000 的程序页"},
      {"left0", left0_, "$B000 的左半区图案页（锁存器为 0 时用）"},
      {"left1", left1_, "$C000 的左半区图案页（锁存器为 1 时用）"},
      {"right0", right0_, "$D000 的右半区图案页（锁存器为 0 时用）"},
      {"right1", right1_, "$E000 的右半区图案页（锁存器为 1 时用）"},
      {"leftLatch", leftLatch_, "左半区的锁存器"},
      {"rightLatch", rightLatch_, "右半区的锁存器"},
      {"horizontalMirroring", horizontalMirroring_, "$F000 的镜像位（1 水平，0 垂直）"},
  };
}

}  // namespace velbra::logic::hardware::mapper_chips
