#include "fc_runner/test_cartridge.hpp"

#include <algorithm>
#include <string>

#include "shared/core_error.hpp"

namespace velbra::fctest {

namespace hw = contracts::hardware;

namespace {

constexpr std::size_t kWorkRamSize = 0x2000;
constexpr std::size_t kChrBankSize = 0x2000;
constexpr std::size_t kPrgBankSize = 0x4000;

[[noreturn]] void refuse(std::string message) {
  throw shared::CoreError("hardware.invalidArgument", std::move(message));
}

}  // namespace

TestCartridge::TestCartridge(InesImage image) : image_(std::move(image)) {
  if (image_.mapper != 0 && image_.mapper != 2 && image_.mapper != 3) {
    refuse("测试卡只支持 mapper 0、2 和 3，这个文件是 mapper " + std::to_string(image_.mapper));
  }
  if (image_.mapper == 2) {
    const std::size_t banks = image_.prg.size() / kPrgBankSize;
    if (image_.prg.size() % kPrgBankSize != 0 || banks > 16) {
      refuse("UxROM 测试卡的程序 ROM 必须是 16 KB 的整数倍，最多 256 KB");
    }
    prgBankCount_ = static_cast<std::uint8_t>(banks);
  } else if (image_.prg.size() != 0x4000 && image_.prg.size() != 0x8000) {
    refuse("测试卡的程序 ROM 必须是 16 KB 或 32 KB");
  }
  if (image_.mirroring == Mirroring::kFourScreen) refuse("测试卡不支持四屏命名表");
  const std::size_t chrBanks = image_.chr.size() / kChrBankSize;
  if (image_.chr.size() % kChrBankSize != 0 || (image_.mapper == 0 && chrBanks > 1) ||
      (chrBanks & (chrBanks - 1)) != 0 || chrBanks > 4) {
    refuse("测试卡的字符 ROM 大小不对");
  }
  chrIsRam_ = image_.chr.empty();
  chr_ = chrIsRam_ ? std::vector<std::uint8_t>(kChrBankSize, 0) : image_.chr;
  chrBankMask_ = static_cast<std::uint8_t>(chrIsRam_ ? 0 : chrBanks - 1);
  workRam_.assign(kWorkRamSize, 0);
  updateView();
}

void TestCartridge::updateView() {
  for (std::size_t page = 0x60; page < 0x80; ++page) {
    view_.cpu[page] = workRam_.data() + (page - 0x60) * 256;
  }
  for (std::size_t page = 0x80; page < 0x100; ++page) {
    view_.cpu[page] = image_.prg.data() + prgOffset(static_cast<std::uint16_t>(page << 8));
  }
  for (std::size_t page = 0; page < view_.pattern.size(); ++page) {
    view_.pattern[page] = chr_.data() + chrOffset(static_cast<std::uint16_t>(page << 8));
  }
  const int shift = image_.mirroring == Mirroring::kVertical ? 0 : 1;
  for (int quarter = 0; quarter < 4; ++quarter) {
    view_.nametable[quarter] = static_cast<std::int8_t>((quarter >> shift) & 1);
  }
  if (viewListener_ != nullptr) viewListener_->viewChanged();
}

hw::NametableMapping TestCartridge::nametableMapping(std::uint16_t ppuAddress) {
  // Vertical mirroring pairs $2000/$2800, horizontal $2000/$2400.
  const int shift = image_.mirroring == Mirroring::kVertical ? 10 : 11;
  return hw::NametableMapping{true, static_cast<std::uint8_t>((ppuAddress >> shift) & 1)};
}

void TestCartridge::reset(bool hard) {
  if (!hard) return;
  chrBank_ = 0;
  prgBank_ = 0;
  // A fresh board: no stale result from an earlier run survives a power cycle.
  std::fill(workRam_.begin(), workRam_.end(), 0);
  if (chrIsRam_) std::fill(chr_.begin(), chr_.end(), 0);
  updateView();
}

std::size_t TestCartridge::prgOffset(std::uint16_t address) const {
  if (image_.mapper != 2) return (address - 0x8000u) % image_.prg.size();
  const std::size_t bank = address < 0xC000 ? prgBank_ : prgBankCount_ - 1u;
  return bank * kPrgBankSize + (address & 0x3FFFu);
}

hw::BusValue TestCartridge::CpuSide::peek(std::uint16_t address) {
  if (address >= 0x8000) return hw::driven(cart_.image_.prg[cart_.prgOffset(address)]);
  if (address >= 0x6000) return hw::driven(cart_.workRam_[address - 0x6000u]);
  return hw::kUndriven;
}

void TestCartridge::CpuSide::write(std::uint16_t address, std::uint8_t value) {
  if (address >= 0x8000) {
    if (cart_.image_.mapper == 3) {
      // The ROM drives the bus during the write: the latch sees both values ANDed.
      const std::uint8_t rom = peek(address).value;
      cart_.chrBank_ = static_cast<std::uint8_t>(value & rom & cart_.chrBankMask_);
    } else if (cart_.image_.mapper == 2) {
      // UxROM has the same bus conflict; the bank number wraps to the ROM's size.
      const std::uint8_t rom = peek(address).value;
      cart_.prgBank_ = static_cast<std::uint8_t>((value & rom & 0x0F) % cart_.prgBankCount_);
    }
    if (cart_.image_.mapper != 0) cart_.updateView();
    return;
  }
  if (address >= 0x6000) cart_.workRam_[address - 0x6000u] = value;
}

hw::BusValue TestCartridge::PpuSide::peek(std::uint16_t address) {
  if (address >= 0x2000) return hw::kUndriven;
  return hw::driven(cart_.chr_[cart_.chrOffset(address)]);
}

void TestCartridge::PpuSide::write(std::uint16_t address, std::uint8_t value) {
  if (address < 0x2000 && cart_.chrIsRam_) cart_.chr_[cart_.chrOffset(address)] = value;
}

void TestCartridge::saveState(std::vector<std::uint8_t>& out) const {
  hw::appendTag(out, "MAPR");
  hw::appendByte(out, chrBank_);
  if (image_.mapper == 2) hw::appendByte(out, prgBank_);
  hw::appendBytes(out, workRam_);
  if (chrIsRam_) hw::appendBytes(out, chr_);
}

void TestCartridge::loadState(hw::StateReader& in) {
  // Everything is read and checked before anything changes: a refused section leaves the
  // cartridge as it was.
  in.expectTag("MAPR");
  const std::uint8_t bank = in.readU8();
  if ((bank & ~chrBankMask_) != 0) throw hw::stateCorruptError("测试卡的字符 ROM 页号超出范围");
  std::uint8_t prgBank = prgBank_;
  if (image_.mapper == 2) {
    prgBank = in.readU8();
    if (prgBank >= prgBankCount_) throw hw::stateCorruptError("测试卡的程序 ROM 页号超出范围");
  }
  std::vector<std::uint8_t> ram(workRam_.size());
  in.readBytes(ram);
  std::vector<std::uint8_t> chr;
  if (chrIsRam_) {
    chr.resize(chr_.size());
    in.readBytes(chr);
  }
  chrBank_ = bank;
  prgBank_ = prgBank;
  workRam_ = std::move(ram);
  if (chrIsRam_) chr_ = std::move(chr);
  updateView();
}

}  // namespace velbra::fctest
