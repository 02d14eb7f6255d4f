#include "bootstrap/pyramid/pyramid_machine.hpp"

#include "bootstrap/hardware/machine_media.hpp"
#include "logic/diskimage/floppy_codec.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;
namespace lh = logic::hardware;
namespace ff = fc_family;

namespace {

// Master clocks per 4-microsecond bit cell, and the motor's run-on of about a second.
constexpr double kClocksPerBitCell = 85.909088;
constexpr std::uint64_t kMotorOffDelay = 21'477'272;
const lh::PortConfig kFcPort{0x1F, 0x00, 0x00};

}  // namespace

FcBoardConfig PyramidMachine::boardConfig() {
  FcBoardConfig config;
  config.chip = {kCpuPeriod, kMasterClockHz / kCpuPeriod, false, kFcPort, kFcPort};
  config.dotPeriod = 4;
  config.dotPhase = 1;
  config.joypads = 2;
  config.mountCartridgeSlot = false;
  return config;
}

PyramidMachine::PyramidMachine(PyramidBoard::Model model, std::vector<std::uint8_t> rom,
                               std::shared_ptr<lh::TapeDeck> tapeDeck,
                               std::shared_ptr<hw::PrinterOutput> printerOutput,
                               hw::FloppyActivity* activity,
                               std::shared_ptr<lh::StandardFloppyDrive> floppyDrive)
    : BoardMachine(boardConfig(), "手柄口只有 2 个，编号为 0 与 1"),
      hasDiskController_(model == PyramidBoard::Model::Pec9588),
      tapeDeck_(hardware::orOwn(std::move(tapeDeck))),
      drive_(hardware::orOwn(std::move(floppyDrive))),
      disk_(board_.scheduler(), kClocksPerBitCell, kMotorOffDelay,
            &logic::diskimage::pyramidLayout),
      printer_(hardware::makePrinter(board_.scheduler(), std::move(printerOutput), kMasterClockHz)),
      pyramid_(model, std::move(rom), *tapeDeck_, printer_.get(),
               hasDiskController_ ? &disk_ : nullptr) {
  board_.cpuBus().mount(0x4020, 0xFFFF, &pyramid_.cpuSide());
  board_.ppuBus().mount(0x0000, 0x3EFF, &pyramid_.videoSide());
  std::vector<ff::BoardSpaces::Space> stores{
      ff::BoardSpaces::rom("board.rom", "程序 ROM（512K，只读，不含 iNES 文件头）", pyramid_.rom()),
      ff::BoardSpaces::rom(
          "board.bootImage",
          "启动映像（32K，只读，上电后 $8000-$FFFF 的内容，由 ROM 每 16K 块末尾的两段 1K 拼成）",
          pyramid_.bootImage()),
      ff::BoardSpaces::ram("board.workRam", "工作 RAM（8K，$6000-$7FFF）", pyramid_.workRam()),
      ff::BoardSpaces::ram("board.characterRam", "字符 RAM（8K，图案区）", pyramid_.characterRam()),
      ff::BoardSpaces::ram("board.nametable", "名称表显存（2K，按 reg0 镜像）",
                           pyramid_.nametable()),
  };
  // Only the PEC-586 starts from the boot image.
  if (hasDiskController_) stores.erase(stores.begin() + 1);
  spaces_.setStores(ff::kPpuSpaceDescription, std::move(stores));
  lh::InputPort& port = board_.chip().inputPort();
  port.attach(&keyboardLines_);
  port.attach(&printerReady_);
  if (hasDiskController_) {
    disk_.attachDrive(drive_.get(), 0);
    hardware::attachDrive(*drive_, this, activity);
  }
}

PyramidMachine::~PyramidMachine() {
  if (hasDiskController_) drive_->detach(this);
  tapeDeck_->detach(board_.scheduler());
}

void PyramidMachine::powerOn() {
  keys_.clear();
  keyboard_.reset();
  hardware::restartWithTape(*tapeDeck_, board_.scheduler(), kMasterClockHz, audioSampleRate());
  board_.powerOn([this] {
    pyramid_.reset(true);
    disk_.reset(true);
    if (printer_ != nullptr) printer_->initialize();
    powered_ = true;
  });
}

void PyramidMachine::reset() {
  if (!powered_) return;
  keys_.flush();  // held keys stay held
  keyboard_.reset();
  board_.reset([this] {
    pyramid_.reset(false);
    disk_.reset(false);
    if (printer_ != nullptr) printer_->initialize();
  });
}

void PyramidMachine::powerOff() {
  powered_ = false;
  tapeDeck_->detach(board_.scheduler());
  disk_.reset(true);
}

void PyramidMachine::collectAudio(std::vector<float>& samples) {
  takeChipSound(samples);
  tapeDeck_->mixAudio(samples);
}

void PyramidMachine::sendInput(const hw::InputEvent* event) {
  if (event == nullptr) return;
  if (const auto* key = std::get_if<hw::KeyInput>(event)) keys_.key(key->code, key->down);
}

hw::BusValue PyramidMachine::PrinterReadyLine::readLines(std::uint16_t address) {
  const hw::ParallelPort* printer = board_.printer();
  if (address == 0x4017 && board_.model() == PyramidBoard::Model::Pec9588 && printer != nullptr &&
      printer->isAttached()) {
    return {0x04, 0x04};
  }
  return hw::kUndriven;
}

}  // namespace velbra::bootstrap
