#include "bootstrap/yuxing/yuxing_machine.hpp"

#include <string>
#include <variant>

#include "bootstrap/fc_family/board_machine_support.hpp"
#include "bootstrap/hardware/machine_media.hpp"
#include "bootstrap/machine_debug/debugger_support.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;
namespace lh = logic::hardware;
namespace ff = fc_family;

namespace {

const lh::PortConfig kPort{0x1F, 0x00, 0x00};

}  // namespace

void YuxingPrinterPort::writeLines(std::uint16_t address, std::uint8_t value) {
  if (address != 0x4016) return;
  const bool clockRises = (last_ & 0x02) == 0 && (value & 0x02) != 0;
  const bool sendFalls = (last_ & 0x04) != 0 && (value & 0x04) == 0;
  if (clockRises) shift_ = static_cast<std::uint8_t>(shift_ << 1 | (value & 1));
  if (sendFalls && port_ != nullptr) port_->data(shift_);
  last_ = value;
}

hw::BusValue YuxingPrinterPort::readLines(std::uint16_t address) {
  if (address == 0x4016 && last_ == 6 && port_ != nullptr && port_->isAttached())
    return {0x02, 0x02};
  return hw::kUndriven;
}

FcBoardConfig YuxingMachine::boardConfig() {
  FcBoardConfig config;
  config.chip = {kCpuPeriod, kMasterClockHz / kCpuPeriod, false, kPort, kPort};
  config.dotPeriod = 5;
  config.dotPhase = 0;
  config.picture.linesPerFrame = 312;
  config.picture.vblankLine = 291;
  config.picture.oddFrameSkip = false;
  // Sprites take the remapped colours while the text mode is on.
  config.picture.spriteColourRemap = [this] { return yuxingBoard_.textMode(); };
  config.picture.ignoreDataWritesWhileRendering = true;
  config.joypads = 2;
  config.mountCartridgeSlot = false;
  return config;
}

YuxingMachine::YuxingMachine(std::vector<std::uint8_t> rom, std::shared_ptr<lh::TapeDeck> tapeDeck,
                             hw::FloppyActivity* activity,
                             std::shared_ptr<lh::StandardFloppyDrive> drive,
                             std::shared_ptr<hw::PrinterOutput> printerOutput)
    : BoardMachine(boardConfig(), "手柄口只有 2 个，编号为 0 与 1"),
      tapeDeck_(hardware::orOwn(std::move(tapeDeck))),
      printer_(hardware::makePrinter(board_.scheduler(), std::move(printerOutput), kMasterClockHz)),
      printerPort_(printer_.get()),
      tapePort_(*tapeDeck_, false),
      drive_(hardware::orOwn(std::move(drive))),
      fdc_(lh::buildFdc(board_.scheduler(), ignoredInterrupts_, 8, kMasterClockHz, drive_.get())),
      speech_(board_.scheduler(), kMasterClockHz, lh::SpeechLpc::Variant::yuxing),
      mmc3_(board_.irqLine(), false),
      yuxingBoard_(std::move(rom), *fdc_, speech_.chip(), keyboard_, mmc3_) {
  board_.cpuBus().mount(0x4020, 0xFFFF, &yuxingBoard_.cpuSide());
  board_.ppuBus().mount(0x0000, 0x3EFF, &yuxingBoard_.videoSide());
  spaces_.setStores(
      ff::kPpuSpaceDescription,
      {
          ff::BoardSpaces::rom("board.rom", "ROM（1024K，只读，不含 iNES 文件头）",
                               yuxingBoard_.rom()),
          ff::BoardSpaces::ram("board.programRam",
                               "程序 RAM（1024K，$6000 起与 $8000 起的窗口按页接到这里）",
                               yuxingBoard_.programRam()),
          ff::BoardSpaces::ram(
              "board.mmc3WorkRam",
              "MMC3 工作 RAM（8K，MMC3 模式且 reg5500 位 2 为 1 时接到 $6000 窗口）",
              yuxingBoard_.mmc3WorkRam()),
          ff::BoardSpaces::ram(
              "board.staticRam",
              "静态 RAM（32K，小容量型号的 reg5500 位 0-1 为 1-3 时接到 $6000 窗口）",
              yuxingBoard_.staticRam()),
          ff::BoardSpaces::ram("board.characterRam", "字符 RAM（128K，按页接到图案区）",
                               yuxingBoard_.characterRam()),
          ff::BoardSpaces::ram("board.nametable", "名称表显存（2K）", yuxingBoard_.nametableRam()),
      });
  lh::InputPort& port = board_.chip().inputPort();
  port.attach(&mouseLines_);
  port.attach(&tapePort_);
  port.attach(&printerPort_);
  hardware::attachDrive(*drive_, this, activity);
}

YuxingMachine::~YuxingMachine() {
  drive_->detach(this);
  tapeDeck_->detach(board_.scheduler());
}

void YuxingMachine::powerOn() {
  hardware::restartWithTape(*tapeDeck_, board_.scheduler(), kMasterClockHz, audioSampleRate());
  keys_.clear();
  keyboard_.setRowSelect(0);
  keyboard_.clear();
  mouse_.reset();
  mouseAccumulator_.reset();
  fdc_->reset(true);
  speech_.reset(true);
  // The board first: the CPU fetches its reset vector at the end of the FC board's power-on.
  yuxingBoard_.reset(true);
  printerPort_.reset();
  if (printer_ != nullptr) printer_->initialize();
  board_.powerOn();
  powered_ = true;
}

void YuxingMachine::reset() {
  if (!powered_) return;
  keys_.flush();
  keyboard_.setRowSelect(0);  // held keys stay held
  mouse_.reset();
  fdc_->reset(false);
  speech_.reset(false);
  yuxingBoard_.reset(false);
  printerPort_.reset();
  if (printer_ != nullptr) printer_->initialize();
  board_.reset();
}

void YuxingMachine::powerOff() {
  powered_ = false;
  tapeDeck_->detach(board_.scheduler());
}

void YuxingMachine::runFrame() {
  if (!powered_) return;
  mouse_.latchReport();  // one report per frame, even when the frame is cut short
  keys_.atFrame();
  board_.runFrame();
}

void YuxingMachine::collectAudio(std::vector<float>& samples) {
  takeChipSound(samples);
  tapeDeck_->mixAudio(samples);
  speech_.mixAudio(samples);
}

void YuxingMachine::sendInput(const hw::InputEvent* event) {
  if (event == nullptr) return;
  if (const auto* key = std::get_if<hw::KeyInput>(event)) {
    keys_.key(key->code, key->down);
  } else if (const auto* mouse = std::get_if<hw::MouseInput>(event)) {
    if (const auto counts = mouseAccumulator_.apply(*mouse)) {
      mouse_.move(counts->dx, counts->dy, static_cast<std::uint8_t>(counts->buttons & 3));
    }
  }
}

// ---- debugger face ----

hw::AddressTarget YuxingMachine::resolve(std::string_view space, std::uint32_t address) {
  if (space == "cpu") {
    checkSpaceRange(space, 65536, address, 1);
    const auto a = static_cast<std::uint16_t>(address);
    if (auto low = ff::resolveLowCpu(
            a, "手柄 1 与 2、鼠标、磁带与打印机（写 $4017 同时属于 APU 的帧计数器）")) {
      return *low;
    }
    if (a < 0x4020) return ff::noDevice();
    const YuxingBoard::Decoded d = yuxingBoard_.decodeCpu(a);
    switch (d.kind) {
      case YuxingBoard::Kind::registers:
        return {"register", "board.registers", d.offset,
                "整机寄存器（软驱、键盘、语音、页寄存器）"};
      case YuxingBoard::Kind::rom:
        return {"rom", "board.rom", d.offset, "ROM"};
      case YuxingBoard::Kind::programRam:
        return {"ram", "board.programRam", d.offset, "程序 RAM"};
      case YuxingBoard::Kind::mmc3WorkRam:
        return {"ram", "board.mmc3WorkRam", d.offset, "MMC3 工作 RAM"};
      case YuxingBoard::Kind::staticRam:
        return {"ram", "board.staticRam", d.offset, "静态 RAM"};
      case YuxingBoard::Kind::nothing:
        break;
    }
    return ff::noDevice();
  }
  if (space == "ppu") {
    checkSpaceRange(space, 16384, address, 1);
    if (address >= 0x3F00) return ff::paletteTarget(address);
    const auto v = yuxingBoard_.decodePpu(static_cast<std::uint16_t>(address));
    return ff::videoRamTarget(v.characterRam, v.offset);
  }
  throwNoSuchSpace(space);
}

std::vector<hw::StateField> YuxingMachine::boardState() {
  const auto r = yuxingBoard_.registers();
  const auto flag = [](bool on) -> std::uint64_t { return on ? 1 : 0; };
  return {
      makeStateField("reg4800", r.reg4800, "$4800：位 0-4 ROM 页，位 5 页寄存器模式，位 7 分屏"),
      makeStateField("reg5500", r.reg5500,
                     "$5500：位 0-1 $6000 窗口，位 2 程序 RAM 模式，位 3 水平镜像，位 6 32K "
                     "页，位 7 4 分屏"),
      makeStateField("reg5501", r.reg5501, "$5501：位 0-3 字符页，位 7 MMC3 模式"),
      makeStateField("pageRegister", r.pageRegister, "程序 RAM 的页寄存器（$8000 起写入）"),
      makeStateField("keyboardRows", r.keyboardRows, "键盘的行选择（$4202、$4203）"),
      makeStateField("mmc3Mode", flag(r.mmc3Mode), "是否在 MMC3 模式"),
      makeStateField("horizontalMirroring", flag(r.horizontalMirroring), "名称表水平镜像"),
      makeStateField("textMode", flag(r.textMode), "汉字单色模式"),
      makeStateField("fourWaySplit", flag(r.fourWaySplit), "4 分屏"),
  };
}

}  // namespace velbra::bootstrap
