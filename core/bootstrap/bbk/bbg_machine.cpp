#include "bootstrap/bbk/bbg_machine.hpp"

#include "bootstrap/hardware/machine_media.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;
namespace lh = logic::hardware;
namespace ff = fc_family;

FcBoardConfig BbgMachine::boardConfig() {
  FcBoardConfig config;
  config.chip = {kCpuPeriod, kMasterClockHz / kCpuPeriod, false, lh::PortConfig{0x01, 0xFE, 0x00},
                 lh::PortConfig{0x00, 0xFF, 0xE0}};
  config.dotPeriod = kDotPeriod;
  config.dotPhase = 0;
  config.picture.linesPerFrame = 312;
  config.picture.oddFrameSkip = false;
  config.picture.vblankLine = 291;
  config.joypads = 1;
  config.mountPictureRegisters = false;
  config.mountCartridgeSlot = false;
  return config;
}

BbgMachine::BbgMachine(const BbgVariant& variant, std::vector<std::uint8_t> bios,
                       std::shared_ptr<hw::PrinterOutput> printerOutput,
                       hw::FloppyActivity* activity,
                       std::shared_ptr<lh::StandardFloppyDrive> floppyDrive,
                       std::shared_ptr<lh::TapeDeck> tapeDeck)
    : BoardMachine(boardConfig(), "步步高只有 1 个手柄口，编号为 0"),
      drive_(hardware::orOwn(std::move(floppyDrive))),
      tapeDeck_(hardware::orOwn(std::move(tapeDeck))),
      fdc_(board_.scheduler(), ignoredInterrupts_, 8, kMasterClockHz, drive_.get()),
      speech_(board_.scheduler(), kMasterClockHz, lh::SpeechLpc::Variant::bbg),
      printer_(hardware::makePrinter(board_.scheduler(), std::move(printerOutput), kMasterClockHz)),
      mmc3_(board_.irqLine(), false),
      bbg_(variant, std::move(bios), board_.scheduler(), board_.irqLine(), board_.ppu(), fdc_,
           parallelPort(), speech_.chip(), mmc3_, kLineLength, kDotPeriod) {
  board_.cpuBus().mount(0x2000, 0x3FFF, &bbg_.ppuPort());
  board_.cpuBus().mount(0x4020, 0xFFFF, &bbg_.cpuSide());
  board_.ppuBus().mount(0x0000, 0x3EFF, &bbg_.videoSide());
  spaces_.setStores(
      ff::kPpuSpaceDescription,
      {
          ff::BoardSpaces::rom("board.rom", "BIOS ROM（只读，不含 iNES 文件头）", bbg_.bios()),
          ff::BoardSpaces::ram("board.dram",
                               "DRAM（顶部 32K 的前 16K 是系统工作区，对应 $4000-$7FFF）",
                               bbg_.dram()),
          ff::BoardSpaces::ram("board.characterRam", "字符 RAM（256K，按 1K 页接到图案区）",
                               bbg_.characterRam()),
          ff::BoardSpaces::ram("board.nametable", "名称表显存（2K）", bbg_.nametable()),
      });
  lh::InputPort& port = board_.chip().inputPort();
  port.attach(&keyboardLines_);
  port.attach(&mouseLines_);
  hardware::attachDrive(*drive_, this, activity);
}

BbgMachine::~BbgMachine() {
  drive_->detach(this);
  tapeDeck_->detach(board_.scheduler());
  bbg_.stop();
}

hw::ParallelPort& BbgMachine::parallelPort() {
  if (printer_ != nullptr) return *printer_;
  return nullPort_;
}

void BbgMachine::powerOn() {
  keys_.clear();
  hardware::restartWithTape(*tapeDeck_, board_.scheduler(), kMasterClockHz, audioSampleRate());
  keyboard_.reset();
  keyboard_.releaseAll();
  mouse_.reset();
  accumulator_.reset();
  fdc_.reset(true);
  speech_.reset(true);
  parallelPort().initialize();
  // The RAM, the chips and the CPU are the FC board's; the BBK board resets just before the
  // CPU fetches its reset vector through it.
  board_.powerOn([this] {
    bbg_.reset(true);
    bbg_.start();
    powered_ = true;
  });
}

void BbgMachine::reset() {
  if (!powered_) return;
  keys_.flush();  // held keys stay held
  keyboard_.reset();
  mouse_.reset();
  fdc_.reset(false);
  speech_.reset(false);
  board_.reset([this] {
    bbg_.reset(false);
    bbg_.start();
  });
}

void BbgMachine::powerOff() {
  powered_ = false;
  bbg_.stop();
  tapeDeck_->detach(board_.scheduler());
}

void BbgMachine::collectAudio(std::vector<float>& samples) {
  takeChipSound(samples);
  speech_.mixAudio(samples);
  tapeDeck_->mixAudio(samples);
}

void BbgMachine::sendInput(const hw::InputEvent* event) {
  if (event == nullptr) return;
  if (const auto* key = std::get_if<hw::KeyInput>(event)) {
    keys_.key(key->code, key->down);
  } else if (const auto* mouse = std::get_if<hw::MouseInput>(event)) {
    if (auto counts = accumulator_.apply(*mouse)) {
      mouse_.move(counts->dx, counts->dy, mouseButtons(counts->buttons));
    }
  }
}

void BbgMachine::MouseLines::writeLines(std::uint16_t address, std::uint8_t value) {
  if (address == 0x4016) mouse_.writeLines(value);
}

hw::BusValue BbgMachine::MouseLines::readLines(std::uint16_t address) {
  if (address == 0x4016) {
    mouse_.clock();
    return hw::kUndriven;
  }
  return {static_cast<std::uint8_t>(mouse_.readBit() & 1), 0x01};
}

}  // namespace velbra::bootstrap
