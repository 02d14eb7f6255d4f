#include "bootstrap/bbk/bbg_board.hpp"

#include <algorithm>
#include <string>

#include "bootstrap/hardware/machine_media.hpp"
#include "shared/core_error.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;

namespace {

constexpr std::uint64_t kBank = 8192;

bool powerOfTwoBanks(std::uint64_t size) {
  if (size % kBank != 0 || size < 32768) return false;
  const std::uint64_t banks = size / kBank;
  return (banks & (banks - 1)) == 0;
}

void checkSizes(const BbgVariant& v, std::size_t imageSize) {
  const char* rule = " 的容量必须是 8K 的 2 的幂倍";
  if (!powerOfTwoBanks(v.biosSize)) {
    throw shared::CoreError("hardware.invalidArgument", std::string("BIOS ROM") + rule);
  }
  if (!powerOfTwoBanks(v.dramSize)) {
    throw shared::CoreError("hardware.invalidArgument", std::string("DRAM") + rule);
  }
  hardware::checkImageSize(imageSize, v.biosSize, std::string(v.id) + " 的 BIOS");
  if (v.dramSize < 65536 || v.characterPageMask >= 256) {
    throw shared::CoreError("hardware.invalidArgument", "步步高机型的 DRAM 或字符页容量不合格");
  }
}

}  // namespace

BbgBoard::BbgBoard(const BbgVariant& variant, std::vector<std::uint8_t> bios,
                   hw::Scheduler& scheduler, logic::hardware::IrqWire& irq,
                   logic::hardware::Ppu2c02& ppu, logic::hardware::FdcUpd765& fdc,
                   hw::ParallelPort& printer, logic::hardware::SpeechLpc& speech,
                   logic::hardware::mapper_chips::Mmc3& mmc3, std::int64_t lineLength,
                   std::int64_t dotLength)
    : variant_(variant),
      bios_(std::move(bios)),
      workBase_(0),
      biosLastBank_(0),
      dramLastBank_(0),
      scheduler_(scheduler),
      irq_(irq),
      irqSource_(irq.addSource()),
      ppu_(ppu),
      fdc_(fdc),
      printer_(printer),
      speech_(speech),
      mmc3_(mmc3),
      lineLength_(lineLength),
      dotLength_(dotLength) {
  checkSizes(variant_, bios_.size());
  dram_.assign(variant_.dramSize, 0);
  chr_.assign(kCharacterRamSize, 0);
  workBase_ = variant_.dramSize - 32768;
  biosLastBank_ = static_cast<std::uint32_t>(variant_.biosSize / kBank - 1);
  dramLastBank_ = static_cast<std::uint32_t>(variant_.dramSize / kBank - 1);
  reset(true);
}

BbgBoard::~BbgBoard() {
  stop();
}

// ---- decoding ---------------------------------------------------------------------------------

std::uint64_t BbgBoard::mmc3DramOffset(std::uint16_t address) const {
  const std::uint32_t b = mmc3_.bankFor(hw::BankBus::kProgram, address) & programMask_;
  std::uint32_t m;
  if (b == programMask_ - 3) {
    m = 0;
  } else if (b == programMask_ - 2) {
    m = 1;
  } else {
    m = dramLastBank_ - programMask_ + b;
  }
  m &= dramLastBank_;
  return m * kBank + (address & 0x1FFFu);
}

BbgBoard::Decoded BbgBoard::decodeWindow(std::uint16_t address) const {
  const std::uint64_t low = address & 0x1FFFu;
  if (address < 0xC000) {
    const std::uint8_t page = address < 0xA000 ? prgBank0_ : prgBank1_;
    if (ramEnable_) return {Target::dram, (page & dramLastBank_) * kBank + low};
    return {Target::bios, (page & biosLastBank_) * kBank + low};
  }
  if (address < 0xE000) {
    if (dramHigh()) return {Target::dram, (cdBank_ & dramLastBank_) * kBank + low};
    return {Target::bios, (biosLastBank_ - 1) * kBank + low};
  }
  if (dramHigh()) return {Target::dram, (efBank_ & dramLastBank_) * kBank + low};
  if (address >= 0xFF00 && (address & 7) == 0) return {Target::reg, address & 0xFFu};
  return {Target::bios, biosLastBank_ * kBank + low};
}

BbgBoard::Decoded BbgBoard::decodeCpu(std::uint16_t address) const {
  if (address < 0x4020) return {};
  if (address < 0x4400) return mmc3Mode_ ? Decoded{Target::dram, workOffset(address)} : Decoded{};
  if (address < 0x8000) return {Target::dram, workOffset(address)};
  if (mmc3Mode_) return {Target::dram, mmc3DramOffset(address)};
  return decodeWindow(address);
}

std::uint32_t BbgBoard::patternOffset(std::uint16_t a) const {
  const std::uint32_t page = mmc3Mode_ ? mmc3_.bankFor(hw::BankBus::kCharacter, a) & characterMask_
                                       : resolved_[(a >> 10) & 7];
  return ((page & 0xFFu) << 10) | (a & 0x3FFu);
}

std::uint32_t BbgBoard::nametableOffset(std::uint16_t a) const {
  const std::uint32_t q = (a >> 10) & 3;
  std::uint32_t page;
  if (mmc3Mode_) {
    const auto m = mmc3_.mirroring();
    page = m && *m == hw::Mirroring::kHorizontal ? q >> 1 : q & 1;
  } else {
    switch (mirroring_) {
      case 0:
        page = q & 1;
        break;
      case 1:
        page = q >> 1;
        break;
      case 2:
        page = 0;
        break;
      default:
        page = 1;
        break;
    }
  }
  return (page << 10) | (a & 0x3FFu);
}

BbgBoard::PpuDecoded BbgBoard::decodePpu(std::uint16_t address) const {
  const auto a = static_cast<std::uint16_t>(address & 0x3FFF);
  if (a < 0x2000) return {patternOffset(a), true};
  return {nametableOffset(a), false};
}

BbgBoard::State BbgBoard::state() const {
  return {videoControl_, prgBank0_, prgBank1_,        ramEnable_, cdBank_,
          efBank_,       forceRam_, scanlineCounter_, mmc3Mode_,  splitMode_};
}

// ---- CPU side ---------------------------------------------------------------------------------

hw::BusValue BbgBoard::CpuSide::read(std::uint16_t address) {
  const Decoded d = board_.decodeCpu(address);
  if (d.kind == Target::none) return hw::kUndriven;
  if (d.kind != Target::reg) return hw::driven(board_.byteAt(d));
  if (auto value = board_.readRegister(address, true)) return hw::driven(*value);
  return hw::driven(board_.bios_[board_.biosLastBank_ * kBank + (address & 0x1FFFu)]);
}

hw::BusValue BbgBoard::CpuSide::peek(std::uint16_t address) {
  const Decoded d = board_.decodeCpu(address);
  if (d.kind == Target::none) return hw::kUndriven;
  if (d.kind != Target::reg) return hw::driven(board_.byteAt(d));
  if (auto value = board_.readRegister(address, false)) return hw::driven(*value);
  return hw::kUndriven;
}

void BbgBoard::CpuSide::write(std::uint16_t address, std::uint8_t value) {
  BbgBoard& b = board_;
  if (address < 0x8000) {
    const Decoded d = b.decodeCpu(address);
    if (d.kind == Target::dram) b.dram_[d.offset] = value;
    return;
  }
  if (b.mmc3Mode_) {
    b.mmc3_.writeRegister(address, value);
    if (!b.forceRam_ && address >= 0xFF00) b.writeRegister(address, value);
    return;
  }
  if (address >= 0xFF00) {
    b.writeRegister(address, value);
    return;
  }
  const Decoded d = b.decodeWindow(address);
  if (d.kind == Target::dram) b.dram_[d.offset] = value;
}

// ---- registers --------------------------------------------------------------------------------

std::uint8_t BbgBoard::printerStatus() const {
  // Queried in the order error, select, paperOut, ack, busyN.
  const bool error = printer_.error();
  const bool select = printer_.select();
  const bool paperOut = printer_.paperOut();
  const bool ack = printer_.ack();
  const bool busyN = printer_.busyN();
  return static_cast<std::uint8_t>((error ? 0 : 0x08) | (select ? 0x10 : 0) |
                                   (paperOut ? 0x20 : 0) | (ack ? 0 : 0x40) | (busyN ? 0x80 : 0));
}

std::optional<std::uint8_t> BbgBoard::readRegister(std::uint16_t address, bool sideEffects) {
  switch (address) {
    case 0xFF18:
      return speech_.read(address).value;
    case 0xFF40:
    case 0xFF50:
      return 0;
    case 0xFF48:
      return printerStatus();
    case 0xFF80:
      if (!sideEffects) return std::nullopt;
      return fdc_.readData();
    case 0xFF88:
      if (!sideEffects) return std::nullopt;
      fdc_.setTerminalCount();
      return fdc_.readData();
    case 0xFF90:
      return fdc_.dmaRequest() ? 0x40 : 0;
    case 0xFF98:
      return sideEffects ? fdc_.read(3) : static_cast<std::uint8_t>(fdc_.peek(3) & 0x40);
    case 0xFFA0:
      return sideEffects ? fdc_.read(4) : fdc_.peek(4);
    case 0xFFA8:
      return sideEffects ? fdc_.read(5) : fdc_.peek(5);
    case 0xFFB0:
      if (sideEffects) setIrq(false);
      return 6;
    case 0xFFB8:
      if (!sideEffects) return std::nullopt;
      return fdc_.read(7);
    default:
      return std::nullopt;
  }
}

void BbgBoard::setVideoControl(std::uint8_t v) {
  videoControl_ = v;
  mirroring_ = v & 3;
  lineIrqEnable_ = (v & 0x04) != 0;
  highDram_ = (v & 0x08) != 0;
  mmc3Mode_ = (v & 0x20) != 0;
  splitMode_ = (v & 0x40) != 0;
  setIrq(false);
  if (mmc3Mode_) {
    characterMask_ = (mmc3Config_ & 0x04) != 0 ? 255 : 127;
    programMask_ = 63u & ~static_cast<std::uint32_t>(mmc3Config_ & 0x30);
    mmc3_.powerOn();
  }
}

void BbgBoard::writeRegister(std::uint16_t address, std::uint8_t v) {
  if (address >= 0xFF90) {
    if (address <= 0xFF97) {
      fdc_.write(2, v);
    } else if (address == 0xFF98) {
      setIrq(false);
      refreshPages();
    } else if (address >= 0xFFA0 && address <= 0xFFA7) {
      fdc_.setResetLine((v & 0x40) != 0);
    } else if (address >= 0xFFA8 && address <= 0xFFAF) {
      fdc_.write(5, v);
    } else if (address == 0xFFB0) {
      setIrq(false);
    } else if (address == 0xFFB8) {
      fdc_.write(7, v);
    }
    return;
  }
  const std::uint8_t low = address & 0xFF;
  switch (low) {
    case 0x01:
      setVideoControl(v);
      break;
    case 0x02:
      scanlineCounter_ = static_cast<std::uint8_t>((scanlineCounter_ & 0xF0) | (v & 0x0F));
      break;
    case 0x06:
      scanlineCounter_ = static_cast<std::uint8_t>((scanlineCounter_ & 0x0F) | (v & 0x0F) << 4);
      break;
    case 0x03:
    case 0x0B:
    case 0x13:
    case 0x1B: {
      const unsigned k = low >> 3;
      pages_[2 * k] = static_cast<std::uint8_t>(v * 2);
      pages_[2 * k + 1] = static_cast<std::uint8_t>(v * 2 + 1);
      break;
    }
    case 0x04:
      prgBank0_ = static_cast<std::uint8_t>(v * 2);
      prgBank1_ = static_cast<std::uint8_t>(v * 2 + 1);
      ramEnable_ = (v & 0x80) != 0;
      break;
    case 0x14:
      prgBank0_ = v;
      ramEnable_ = true;
      break;
    case 0x1C:
      prgBank1_ = v;
      ramEnable_ = true;
      break;
    case 0x0A:
      stagedCounts_.push_back(v);
      break;
    case 0x1A:
      stagedPages_.push_back(v);
      break;
    case 0x12:
      activeCounts_.clear();
      activePages_.clear();
      splitIndex_ = 0;
      break;
    case 0x22:
      activeCounts_ = stagedCounts_;
      activePages_ = stagedPages_;
      stagedCounts_.clear();
      stagedPages_.clear();
      break;
    case 0x2A:
      splitIndex_ = 0;
      break;
    case 0x10: {
      const bool latch = (v & 1) != 0;
      if (latch && !speechLatch_) speech_.reset(false);
      speechLatch_ = latch;
      break;
    }
    case 0x18:
      speech_.write(address, v);
      break;
    case 0x11:
      forceRam_ = (v & 0x80) != 0;
      break;
    case 0x19:
      forceRam_ = false;
      break;
    case 0x23:
    case 0x2B:
    case 0x33:
    case 0x3B:
    case 0x43:
    case 0x4B:
    case 0x53:
    case 0x5B:
      pages_[(low - 0x23) >> 3] = v;
      break;
    case 0x24:
      cdBank_ = v;
      break;
    case 0x2C:
      efBank_ = v;
      break;
    case 0x3C:
      mmc3Config_ = v;
      break;
    case 0x40:
      printer_.data(v);
      break;
    case 0x50:
      printer_.strobeN((v & 1) == 0);
      printer_.lineFeedN((v & 2) == 0);
      printer_.reset((v & 4) == 0);
      printer_.selectN((v & 8) == 0);
      break;
    case 0x80:
      fdc_.writeData(v);
      break;
    case 0x88:
      fdc_.setTerminalCount();
      fdc_.writeData(v);
      break;
    default:
      break;
  }
  refreshPages();
}

void BbgBoard::refreshPages() {
  if (splitMode_) return;
  for (std::size_t i = 0; i < 8; ++i) {
    resolved_[i] = static_cast<std::uint32_t>(pages_[i] & variant_.characterPageMask);
  }
}

void BbgBoard::setIrq(bool asserted) {
  irqAsserted_ = asserted;
  irq_.set(irqSource_, asserted);
}

// ---- PPU port and video side ------------------------------------------------------------------

hw::BusValue BbgBoard::PpuPort::read(std::uint16_t address) {
  return board_.ppu_.read(address);
}

hw::BusValue BbgBoard::PpuPort::peek(std::uint16_t address) {
  return board_.ppu_.peek(address);
}

void BbgBoard::PpuPort::write(std::uint16_t address, std::uint8_t value) {
  board_.ppu_.write(address, value);
  const unsigned reg = address & 7;
  // Programs running from DRAM read these write-only registers back from the shadow at $6000.
  if ((reg == 0 || reg == 1 || reg == 5) && board_.dramHigh()) {
    board_.dram_[board_.workBase_ + 0x2000 + (address & 0x1FFFu)] = value;
  }
}

hw::BusValue BbgBoard::VideoSide::read(std::uint16_t address) {
  const auto a = static_cast<std::uint16_t>(address & 0x3FFF);
  if (board_.mmc3Mode_) board_.mmc3_.ppuAddressObserved(a);
  if (a < 0x2000) return hw::driven(board_.chr_[board_.patternOffset(a)]);
  return hw::driven(board_.nametable_[board_.nametableOffset(a)]);
}

hw::BusValue BbgBoard::VideoSide::peek(std::uint16_t address) {
  const auto a = static_cast<std::uint16_t>(address & 0x3FFF);
  if (a < 0x2000) return hw::driven(board_.chr_[board_.patternOffset(a)]);
  return hw::driven(board_.nametable_[board_.nametableOffset(a)]);
}

void BbgBoard::VideoSide::write(std::uint16_t address, std::uint8_t value) {
  const auto a = static_cast<std::uint16_t>(address & 0x3FFF);
  if (board_.mmc3Mode_) board_.mmc3_.ppuAddressObserved(a);
  if (a < 0x2000) {
    board_.chr_[board_.patternOffset(a)] = value;
  } else {
    board_.nametable_[board_.nametableOffset(a)] = value;
  }
}

// ---- line clock and lifecycle -----------------------------------------------------------------

void BbgBoard::loadSplitEntry() {
  if (splitIndex_ >= activeCounts_.size() || splitIndex_ >= activePages_.size()) return;
  const std::uint8_t p = activePages_[splitIndex_];
  const std::uint32_t lowPair = (p & 0x0Fu) * 2;
  const std::uint32_t highPair = (p >> 4) * 2u;
  resolved_[0] = lowPair;
  resolved_[1] = lowPair + 1;
  resolved_[2] = highPair;
  resolved_[3] = highPair + 1;
  scanlineCounter_ = activeCounts_[splitIndex_];
  ++splitIndex_;
}

void BbgBoard::onEvent(hw::MasterTime /*time*/, std::int32_t /*tag*/) {
  const std::uint32_t l = line_;
  line_ = (l + 1) % 312;
  nextLineTime_ += lineLength_;
  lineEvent_ = scheduler_.schedule(nextLineTime_, *this, 0);
  if (mmc3Mode_) return;
  if (splitMode_) {
    if (l >= 240) {
      splitIndex_ = 0;
      scanlineCounter_ = 0;
      loadSplitEntry();
    } else if (++scanlineCounter_ == 0) {
      loadSplitEntry();
    }
    if (l == 239 && lineIrqEnable_) setIrq(true);
    return;
  }
  if (++scanlineCounter_ == 0 && lineIrqEnable_ && l < 240 && (ppu_.mask() & 0x18) != 0) {
    setIrq(true);
  }
}

void BbgBoard::reset(bool hard) {
  if (hard) {
    std::fill(dram_.begin(), dram_.end(), 0);
    std::fill(chr_.begin(), chr_.end(), 0);
    nametable_.fill(0);
  }
  videoControl_ = 0;
  mirroring_ = 0;
  lineIrqEnable_ = highDram_ = mmc3Mode_ = splitMode_ = false;
  prgBank0_ = prgBank1_ = 0;
  ramEnable_ = false;
  cdBank_ = efBank_ = 0;
  forceRam_ = false;
  pages_.fill(0);
  resolved_.fill(0);
  scanlineCounter_ = 0;
  mmc3Config_ = 0;
  speechLatch_ = false;
  activeCounts_.clear();
  activePages_.clear();
  stagedCounts_.clear();
  stagedPages_.clear();
  splitIndex_ = 0;
  programMask_ = 63;
  characterMask_ = 127;
  setIrq(false);
  mmc3_.powerOn();
}

void BbgBoard::start() {
  stop();
  line_ = 0;
  nextLineTime_ = scheduler_.now() + 260 * dotLength_;
  lineEvent_ = scheduler_.schedule(nextLineTime_, *this, 0);
}

void BbgBoard::stop() {
  if (lineEvent_ != 0) scheduler_.cancel(lineEvent_);
  lineEvent_ = 0;
}

}  // namespace velbra::bootstrap
