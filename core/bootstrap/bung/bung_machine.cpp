#include "bootstrap/bung/bung_machine.hpp"

#include "bootstrap/hardware/machine_media.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;
namespace lh = logic::hardware;
namespace ff = fc_family;

FcBoardConfig BungMachine::boardConfig(std::uint8_t biosKind, BungMachine* self) {
  FcBoardConfig config;
  // No input port devices: the keyboard and mouse sit behind the board's registers.
  config.chip = {kCpuPeriod, kMasterClockHz / kCpuPeriod, false, lh::PortConfig{0xFF, 0, 0},
                 lh::PortConfig{0xFF, 0, 0}};
  config.dotPeriod = kDotPeriod;
  config.dotPhase = 0;
  config.picture.linesPerFrame = biosKind != 0 ? 310 : 312;
  config.picture.oddFrameSkip = false;
  config.picture.vblankLine = biosKind != 0 ? 289 : 291;
  config.picture.onAddressWrite = [self](std::uint16_t address) { self->quarterBank(address); };
  config.joypads = 1;
  config.mountPictureRegisters = false;
  config.mountCartridgeSlot = false;
  return config;
}

BungMachine::BungMachine(std::vector<std::uint8_t> bios, hw::FloppyActivity* activity,
                         std::shared_ptr<lh::StandardFloppyDrive> floppyDrive,
                         std::shared_ptr<hw::PrinterOutput> printerOutput)
    : BoardMachine(boardConfig(BungBoard::biosVariant(bios), this),
                   "邦谷只有 1 个手柄口，编号为 0"),
      biosKind_(BungBoard::biosVariant(bios)),
      keyboard_(board_.scheduler(), kCpuPeriod, biosKind_ == 2 ? 128 : 64),
      drive_(hardware::orOwn(std::move(floppyDrive))),
      fdc_(board_.scheduler(), ignoredInterrupts_, 8, kMasterClockHz, drive_.get()),
      speech_(board_.scheduler(), kMasterClockHz, lh::SpeechLpc::Variant::bung),
      mmc1_(board_.scheduler(), kCpuPeriod),
      mmc3_(board_.irqLine(), false),
      printer_(hardware::makePrinter(board_.scheduler(), std::move(printerOutput), kMasterClockHz)),
      bung_(
          std::move(bios), board_.scheduler(), board_.irqLine(), board_.ppu(), fdc_, *drive_,
          speech_.chip(), keyboard_, mouse_, BungBoard::GameChips{mmc1_, mmc2_, mmc3_},
          printer_.get(), [this](std::uint16_t address) { return board_.workRam().read(address); },
          kLineLength, kCpuPeriod) {
  board_.cpuBus().mount(0x2000, 0x3FFF, &bung_.ppuPort());
  board_.cpuBus().mount(0x4100, 0xFFFF, &bung_.cpuSide());
  board_.ppuBus().mount(0x0000, 0x3EFF, &bung_.videoSide());
  spaces_.setStores(
      "PPU 总线 $0000-$3FFF：图案区是字符 RAM，$2000 起是名称表，$3F00 起是调色板；读不产生副作用",
      {
          ff::BoardSpaces::rom("board.rom",
                               "BIOS ROM（只读，不含 iNES 文件头；邦谷博士 PC Jr. 是 32K，KW2000、"
                               "KW3000 是 128K）",
                               bung_.bios()),
          ff::BoardSpaces::ram("board.programRam", "程序 RAM（512K，装载模式与系统模式用）",
                               bung_.programRam()),
          ff::BoardSpaces::ram("board.gameRam",
                               "游戏程序 RAM（1MB，软盘游戏开始运行时由程序 RAM 复制而来）",
                               bung_.gameRam()),
          ff::BoardSpaces::ram("board.saveRam", "存档 RAM（32K，8K 一页接到 $6000）",
                               bung_.saveRam()),
          ff::BoardSpaces::ram("board.boardRam",
                               "主板 RAM（8K，$4000-$5FFF 里没有别的用途的地址读写这里）",
                               bung_.boardRam()),
          ff::BoardSpaces::ram("board.characterRam",
                               "字符 RAM（512K，按 1K 页接到图案区，也可以接到名称表）",
                               bung_.characterRam()),
          ff::BoardSpaces::ram("board.smallCharacterRam",
                               "小字符 RAM（32K，只给没有字符数据的 mapper 游戏）",
                               bung_.smallCharacterRam()),
          ff::BoardSpaces::ram("board.nametable", "名称表显存（4K，四个 1K 页）",
                               bung_.nametable()),
          ff::BoardSpaces::ram("board.tileBanks",
                               "每个名称表字节所属的字符页（外部锁存的记录，4K，只用前 2K）",
                               bung_.tileBanks()),
      });
  bung_.videoStandard = [this](bool ntsc) { setVideoStandard(ntsc); };
  if (printer_ != nullptr) printer_->setLineFeedOnCarriageReturn(true);
  hardware::attachDrive(*drive_, this, activity);
}

BungMachine::~BungMachine() {
  drive_->detach(this);
  bung_.stopEvents();
}

double BungMachine::framesPerSecond() const {
  if (ntsc_) return kNtscMasterClockHz / (262.0 * kLineLength);
  return kMasterClockHz / (palLines() * static_cast<double>(kLineLength));
}

void BungMachine::quarterBank(std::uint16_t address) {
  // The BIOS's text screens pick a 4 KB character bank per nametable quarter.
  const std::uint8_t m = bung_.characterMode();
  if (address < 0x2000 || address >= 0x3000 || m < 64 || m > 67 || bung_.gameDetected()) return;
  bung_.setChr4K(4, m + ((address >> 8) & 3u) - 2);
}

void BungMachine::setVideoStandard(bool ntsc) {
  if (ntsc == ntsc_) return;
  ntsc_ = ntsc;
  if (ntsc) {
    board_.ppu().setTiming(262, 241, true);
    board_.chip().apu().setClockRate(kNtscMasterClockHz / kCpuPeriod);
  } else {
    board_.ppu().setTiming(palLines(), palLines() - 21, false);
    board_.chip().apu().setClockRate(kMasterClockHz / kCpuPeriod);
  }
}

void BungMachine::powerOn() {
  board_.scheduler().reset();
  setVideoStandard(false);
  keyboard_.reset(true);
  mouse_.reset();
  accumulator_.reset();
  fdc_.reset(true);
  speech_.reset(true);
  if (printer_ != nullptr) printer_->initialize();
  board_.powerOn([this] {
    bung_.reset(true);
    bung_.startEvents();
    powered_ = true;
  });
}

void BungMachine::reset() {
  if (!powered_) return;
  board_.reset([this] {
    bung_.reset(false);
    if (printer_ != nullptr) printer_->initialize();
    bung_.startEvents();
  });
}

void BungMachine::powerOff() {
  powered_ = false;
  bung_.stopEvents();
}

void BungMachine::collectAudio(std::vector<float>& samples) {
  takeChipSound(samples);
  speech_.mixAudio(samples);
  bung_.collectAudio(samples);
}

void BungMachine::sendInput(const hw::InputEvent* event) {
  if (event == nullptr) return;
  if (const auto* key = std::get_if<hw::KeyInput>(event)) {
    if (const auto code = lh::KeyboardBung::scanCodeFor(key->code)) {
      keyboard_.setKeyDown(*code, key->down);
    }
  } else if (const auto* mouse = std::get_if<hw::MouseInput>(event)) {
    if (auto counts = accumulator_.apply(*mouse))
      mouse_.move(counts->dx, counts->dy, counts->buttons);
  }
}

}  // namespace velbra::bootstrap
