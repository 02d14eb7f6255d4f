#include "bootstrap/yuxing/yuxing_machine.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <variant>

#include "bootstrap/fc_family/board_machine_support.hpp"
#include "bootstrap/machine_debug/debugger_support.hpp"
#include "shared/core_error.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;
namespace lh = logic::hardware;
namespace ff = fc_family;

namespace {

constexpr std::uint32_t kAudioRate = 48000;
constexpr std::uint64_t kPrinterIdleClocks = 79805136;  // three seconds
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
    : BoardMachine(boardConfig()),
      tapeDeck_(tapeDeck != nullptr ? std::move(tapeDeck) : std::make_shared<lh::TapeDeck>()),
      printer_(printerOutput != nullptr
                   ? std::make_unique<lh::PrinterEscp>(board_.scheduler(), std::move(printerOutput),
                                                       kPrinterIdleClocks)
                   : nullptr),
      printerPort_(printer_.get()),
      tapePort_(*tapeDeck_, false),
      drive_(drive != nullptr ? std::move(drive) : std::make_shared<lh::StandardFloppyDrive>()),
      fdc_(lh::buildFdc(board_.scheduler(), ignoredInterrupts_, 8, kMasterClockHz, drive_.get())),
      speech_(board_.scheduler(), kMasterClockHz, lh::SpeechLpc::Variant::yuxing),
      mmc3_(board_.irqLine(), false),
      yuxingBoard_(std::move(rom), *fdc_, speech_.chip(), keyboard_, mmc3_) {
  board_.cpuBus().mount(0x4020, 0xFFFF, &yuxingBoard_.cpuSide());
  board_.ppuBus().mount(0x0000, 0x3EFF, &yuxingBoard_.videoSide());
  lh::InputPort& port = board_.chip().inputPort();
  port.attach(&mouseLines_);
  port.attach(&tapePort_);
  port.attach(&printerPort_);
  if (activity != nullptr) {
    drive_->attach(this, [activity](bool active) { activity->onFloppyActivity(0, active); });
  } else {
    drive_->attach(this, {});
  }
}

YuxingMachine::~YuxingMachine() {
  drive_->detach(this);
  tapeDeck_->detach(board_.scheduler());
}

void YuxingMachine::setPad(std::uint32_t port, std::uint8_t buttons) {
  if (port > 1) throw shared::CoreError("hardware.portNotFound", "手柄口只有 2 个，编号为 0 与 1");
  board_.joypad(port).setButtons(buttons);
}

void YuxingMachine::powerOn() {
  tapeDeck_->detach(board_.scheduler());
  board_.scheduler().reset();
  tapeDeck_->attach(board_.scheduler(), kMasterClockHz);
  tapeDeck_->setSampleRate(kAudioRate);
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
  board_.runFrame();
}

void YuxingMachine::collectAudio(std::vector<float>& samples) {
  if (powered_) board_.catchUpSound();
  board_.chip().apu().takeSamples(samples);
  tapeDeck_->mixAudio(samples);
  speech_.mixAudio(samples);
}

void YuxingMachine::sendInput(const hw::InputEvent* event) {
  if (event == nullptr) return;
  if (const auto* key = std::get_if<hw::KeyInput>(event)) {
    keyboard_.setKey(key->code, key->down);
  } else if (const auto* mouse = std::get_if<hw::MouseInput>(event)) {
    if (const auto counts = mouseAccumulator_.apply(*mouse)) {
      mouse_.move(counts->dx, counts->dy, static_cast<std::uint8_t>(counts->buttons & 3));
    }
  }
}

std::vector<std::uint8_t> YuxingMachine::saveState() {
  throw shared::CoreError("hardware.stateUnsupported", "这个主机型号不支持存档");
}

void YuxingMachine::loadState(std::span<const std::uint8_t>) {
  throw shared::CoreError("hardware.stateUnsupported", "这个主机型号不支持读档");
}

// ---- debugger face ----

namespace {

enum class Space {
  cpu,
  ppu,
  ram,
  rom,
  programRam,
  mmc3WorkRam,
  staticRam,
  characterRam,
  nametable,
  oam,
  palette
};

struct SpaceInfo {
  Space space;
  const char* id;
  const char* description;
  std::uint64_t size;
  bool writable;
};

constexpr std::array<SpaceInfo, 11> kSpaces{{
    {Space::cpu, "cpu", ff::kCpuSpaceDescription, 65536, true},
    {Space::ppu, "ppu",
     "PPU 总线 $0000-$3FFF：图案区是字符 RAM，$2000 起是名称表显存，$3F00 "
     "起是调色板；读不产生副作用",
     16384, true},
    {Space::ram, "board.ram", ff::kRamSpaceDescription, 2048, true},
    {Space::rom, "board.rom", "ROM（1024K，只读，不含 iNES 文件头）", 1048576, false},
    {Space::programRam, "board.programRam",
     "程序 RAM（1024K，$6000 起与 $8000 起的窗口按页接到这里）", 1048576, true},
    {Space::mmc3WorkRam, "board.mmc3WorkRam",
     "MMC3 工作 RAM（8K，MMC3 模式且 reg5500 位 2 为 1 时接到 $6000 窗口）", 8192, true},
    {Space::staticRam, "board.staticRam",
     "静态 RAM（32K，小容量型号的 reg5500 位 0-1 为 1-3 时接到 $6000 窗口）", 32768, true},
    {Space::characterRam, "board.characterRam", "字符 RAM（128K，按页接到图案区）", 131072, true},
    {Space::nametable, "board.nametable", "名称表显存（2K）", 2048, true},
    {Space::oam, "chip.oam", ff::kOamSpaceDescription, 256, true},
    {Space::palette, "chip.palette", ff::kPaletteSpaceDescription, 32, true},
}};

const SpaceInfo& spaceOf(std::string_view id) {
  for (const SpaceInfo& info : kSpaces) {
    if (info.id == id) return info;
  }
  throwNoSuchSpace(id);
}

hw::AddressTarget target(const char* kind, std::string region, std::uint64_t offset,
                         const char* description) {
  return hw::AddressTarget{kind, std::move(region), offset, description};
}

}  // namespace

std::vector<hw::MemorySpace> YuxingMachine::listSpaces() const {
  std::vector<hw::MemorySpace> out;
  for (const SpaceInfo& info : kSpaces)
    out.push_back({info.id, info.description, info.size, info.writable});
  return out;
}

void YuxingMachine::readMemory(std::string_view space, std::uint32_t address,
                               std::span<std::uint8_t> out) {
  const SpaceInfo& info = spaceOf(space);
  const auto copyOut = [&](const std::vector<std::uint8_t>& from) {
    checkSpaceRange(space, from.size(), address, out.size());
    std::copy_n(from.begin() + address, out.size(), out.begin());
  };
  switch (info.space) {
    case Space::rom:
      copyOut(yuxingBoard_.rom());
      break;
    case Space::programRam:
      copyOut(yuxingBoard_.programRam());
      break;
    case Space::mmc3WorkRam:
      copyOut(yuxingBoard_.mmc3WorkRam());
      break;
    case Space::staticRam:
      copyOut(yuxingBoard_.staticRam());
      break;
    case Space::characterRam:
      copyOut(yuxingBoard_.characterRam());
      break;
    case Space::nametable:
      copyOut(yuxingBoard_.nametableRam());
      break;
    default:
      board_.readMemory(space, address, out);
      break;  // the FC board's own spaces
  }
}

void YuxingMachine::writeMemory(std::string_view space, std::uint32_t address,
                                std::span<const std::uint8_t> bytes) {
  const SpaceInfo& info = spaceOf(space);
  const auto copyIn = [&](std::vector<std::uint8_t>& to) {
    checkSpaceRange(space, to.size(), address, bytes.size());
    std::copy(bytes.begin(), bytes.end(), to.begin() + address);
  };
  switch (info.space) {
    case Space::rom:
      checkSpaceRange(space, YuxingBoard::kRomSize, address, bytes.size());
      throw shared::CoreError("hardware.spaceReadOnly", "空间 board.rom 是只读的");
    case Space::programRam:
      copyIn(yuxingBoard_.programRam());
      break;
    case Space::mmc3WorkRam:
      copyIn(yuxingBoard_.mmc3WorkRam());
      break;
    case Space::staticRam:
      copyIn(yuxingBoard_.staticRam());
      break;
    case Space::characterRam:
      copyIn(yuxingBoard_.characterRam());
      break;
    case Space::nametable:
      copyIn(yuxingBoard_.nametableRam());
      break;
    default:
      board_.writeMemory(space, address, bytes);
      break;
  }
}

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
        return target("register", "board.registers", d.offset,
                      "整机寄存器（软驱、键盘、语音、页寄存器）");
      case YuxingBoard::Kind::rom:
        return target("rom", "board.rom", d.offset, "ROM");
      case YuxingBoard::Kind::programRam:
        return target("ram", "board.programRam", d.offset, "程序 RAM");
      case YuxingBoard::Kind::mmc3WorkRam:
        return target("ram", "board.mmc3WorkRam", d.offset, "MMC3 工作 RAM");
      case YuxingBoard::Kind::staticRam:
        return target("ram", "board.staticRam", d.offset, "静态 RAM");
      case YuxingBoard::Kind::nothing:
        break;
    }
    return ff::noDevice();
  }
  if (space == "ppu") {
    checkSpaceRange(space, 16384, address, 1);
    if (address >= 0x3F00) return ff::paletteTarget(address);
    const auto v = yuxingBoard_.decodePpu(static_cast<std::uint16_t>(address));
    if (v.characterRam) return target("ram", "board.characterRam", v.offset, "图案区，字符 RAM");
    return target("ram", "board.nametable", v.offset, "名称表，主板的显存");
  }
  throwNoSuchSpace(space);
}

std::vector<hw::StateField> YuxingMachine::getState(std::string_view module) {
  if (module == "cpu") return board_.debugKit().cpuStateFields();
  if (module == "ppu") {
    return ff::pictureState(board_.ppu(), ff::kPalScanlineDescription);
  }
  if (module == "board") {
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
  ff::throwNoSuchModule(module);
}

void YuxingMachine::setState(std::string_view module, const std::vector<hw::StateField>& fields) {
  ff::setState(board_, module, fields, {"ppu", "board"});
}

}  // namespace velbra::bootstrap
