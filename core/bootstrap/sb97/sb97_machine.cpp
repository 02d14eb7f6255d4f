#include "bootstrap/sb97/sb97_machine.hpp"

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

std::shared_ptr<lh::StandardFloppyDrive> driveOrOwn(std::shared_ptr<lh::StandardFloppyDrive> d) {
  return d != nullptr ? std::move(d) : std::make_shared<lh::StandardFloppyDrive>();
}

std::shared_ptr<lh::TapeDeck> deckOrOwn(std::shared_ptr<lh::TapeDeck> deck) {
  return deck != nullptr ? std::move(deck) : std::make_shared<lh::TapeDeck>();
}

}  // namespace

FcBoardConfig Sb97Machine::boardConfig() {
  FcBoardConfig config;
  // $4016 shows only the controller's bit 0; $4017 reads $E1 with the keyboard's bits 1-4.
  config.chip = {
      kCpuPeriod, kMasterClockHz / kCpuPeriod, false, {0x01, 0x00, 0x00}, {0x00, 0xFF, 0xE1}};
  config.dotPeriod = 5;
  config.dotPhase = 0;
  config.picture.linesPerFrame = 312;
  config.picture.vblankLine = 291;
  config.picture.oddFrameSkip = false;
  config.joypads = 1;
  config.mountCartridgeSlot = false;
  return config;
}

Sb97Machine::Sb97Machine(std::vector<std::uint8_t> bios, hw::FloppyActivity* activity,
                         std::shared_ptr<lh::StandardFloppyDrive> drive,
                         std::shared_ptr<lh::TapeDeck> tapeDeck)
    : BoardMachine(boardConfig()),
      drive_(driveOrOwn(std::move(drive))),
      tapeDeck_(deckOrOwn(std::move(tapeDeck))),
      fdc_(lh::buildFdc(board_.scheduler(), fdcInterrupt_, 8, kMasterClockHz, drive_.get())),
      speech_(board_.scheduler(), kMasterClockHz, lh::SpeechLpc::Variant::subor),
      sb97Board_(std::move(bios), board_.irqLine(), *fdc_, speech_.chip()) {
  fdcInterrupt_.board_ = &sb97Board_;
  board_.cpuBus().mount(0x4020, 0xFFFF, &sb97Board_.cpuSide());
  board_.ppuBus().mount(0x0000, 0x3EFF, &sb97Board_.videoSide());
  board_.chip().inputPort().attach(&keyboardLines_);
  if (activity != nullptr) {
    drive_->attach(this, [activity](bool active) { activity->onFloppyActivity(0, active); });
  } else {
    drive_->attach(this, {});
  }
}

Sb97Machine::~Sb97Machine() {
  drive_->detach(this);
  tapeDeck_->detach(board_.scheduler());
}

void Sb97Machine::setPad(std::uint32_t port, std::uint8_t buttons) {
  if (port != 0) {
    throw shared::CoreError("hardware.portNotFound", "小霸王 97 只有 1 个手柄口，编号为 0");
  }
  board_.joypad(0).setButtons(buttons);
}

void Sb97Machine::frameCounterToFiveStep() {
  // The BIOS expects the five-step sequence with the frame interrupt inhibited.
  board_.chip().apu().write(0x4017, 0xC0);
}

void Sb97Machine::powerOn() {
  tapeDeck_->detach(board_.scheduler());
  board_.scheduler().reset();
  tapeDeck_->attach(board_.scheduler(), kMasterClockHz);
  tapeDeck_->setSampleRate(kAudioRate);
  keyboard_.reset();
  keyboard_.releaseAll();
  fdc_->reset(true);
  speech_.reset(true);
  // The board first: the CPU fetches its reset vector at the end of the FC board's power-on.
  sb97Board_.reset(true);
  board_.powerOn();
  frameCounterToFiveStep();
  powered_ = true;
}

void Sb97Machine::reset() {
  if (!powered_) return;
  keyboard_.reset();  // held keys stay held
  fdc_->reset(false);
  speech_.reset(false);
  sb97Board_.reset(false);
  board_.reset();
  frameCounterToFiveStep();
}

void Sb97Machine::powerOff() {
  powered_ = false;
  tapeDeck_->detach(board_.scheduler());
}

void Sb97Machine::collectAudio(std::vector<float>& samples) {
  if (powered_) board_.catchUpSound();
  board_.chip().apu().takeSamples(samples);
  speech_.mixAudio(samples);
  tapeDeck_->mixAudio(samples);
}

void Sb97Machine::sendInput(const hw::InputEvent* event) {
  if (event == nullptr) return;
  if (const auto* key = std::get_if<hw::KeyInput>(event)) keyboard_.setKey(key->code, key->down);
}

std::vector<std::uint8_t> Sb97Machine::saveState() {
  throw shared::CoreError("hardware.stateUnsupported", "这个主机型号不支持存档");
}

void Sb97Machine::loadState(std::span<const std::uint8_t>) {
  throw shared::CoreError("hardware.stateUnsupported", "这个主机型号不支持读档");
}

// ---- debugger face ----

namespace {

enum class Space { cpu, ppu, ram, rom, programRam, workRam, characterRam, nametable, oam, palette };

struct SpaceInfo {
  Space space;
  const char* id;
  const char* description;
  bool writable;
};

constexpr std::array<SpaceInfo, 10> kSpaces{{
    {Space::cpu, "cpu", ff::kCpuSpaceDescription, true},
    {Space::ppu, "ppu",
     "PPU 总线 $0000-$3FFF：图案区是字符 RAM，$2000 起是名称表显存，$3F00 "
     "起是调色板；读不产生副作用",
     true},
    {Space::ram, "board.ram", ff::kRamSpaceDescription, true},
    {Space::rom, "board.rom", "BIOS ROM（只读，不含 iNES 文件头）", false},
    {Space::programRam, "board.programRam",
     "程序 RAM（128K，$5000 位 7 为 1 时接到 $8000 起的程序窗口）", true},
    {Space::workRam, "board.workRam", "工作 RAM（8K，$6000-$7FFF）", true},
    {Space::characterRam, "board.characterRam", "字符 RAM（8K，图案区）", true},
    {Space::nametable, "board.nametable", "名称表显存（2K，按 $5200 位 0 镜像）", true},
    {Space::oam, "chip.oam", ff::kOamSpaceDescription, true},
    {Space::palette, "chip.palette", ff::kPaletteSpaceDescription, true},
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

std::vector<hw::MemorySpace> Sb97Machine::listSpaces() const {
  std::vector<hw::MemorySpace> out;
  for (const SpaceInfo& info : kSpaces) {
    std::uint64_t size = 0;
    switch (info.space) {
      case Space::cpu:
        size = 65536;
        break;
      case Space::ppu:
        size = 16384;
        break;
      case Space::ram:
        size = 2048;
        break;
      case Space::rom:
        size = Sb97Board::kBiosSize;
        break;
      case Space::programRam:
        size = 131072;
        break;
      case Space::workRam:
      case Space::characterRam:
        size = 8192;
        break;
      case Space::nametable:
        size = 2048;
        break;
      case Space::oam:
        size = 256;
        break;
      case Space::palette:
        size = 32;
        break;
    }
    out.push_back({info.id, info.description, size, info.writable});
  }
  return out;
}

void Sb97Machine::readMemory(std::string_view space, std::uint32_t address,
                             std::span<std::uint8_t> out) {
  const SpaceInfo& info = spaceOf(space);
  const auto copyOut = [&](const std::vector<std::uint8_t>& from) {
    checkSpaceRange(space, from.size(), address, out.size());
    std::copy_n(from.begin() + address, out.size(), out.begin());
  };
  switch (info.space) {
    case Space::rom:
      copyOut(sb97Board_.bios());
      break;
    case Space::programRam:
      copyOut(sb97Board_.programRam());
      break;
    case Space::workRam:
      copyOut(sb97Board_.workRam());
      break;
    case Space::characterRam:
      copyOut(sb97Board_.characterRam());
      break;
    case Space::nametable:
      copyOut(sb97Board_.nametableRam());
      break;
    default:
      board_.readMemory(space, address, out);
      break;  // the FC board's own spaces
  }
}

void Sb97Machine::writeMemory(std::string_view space, std::uint32_t address,
                              std::span<const std::uint8_t> bytes) {
  const SpaceInfo& info = spaceOf(space);
  const auto copyIn = [&](std::vector<std::uint8_t>& to) {
    checkSpaceRange(space, to.size(), address, bytes.size());
    std::copy(bytes.begin(), bytes.end(), to.begin() + address);
  };
  switch (info.space) {
    case Space::rom:
      checkSpaceRange(space, Sb97Board::kBiosSize, address, bytes.size());
      throw shared::CoreError("hardware.spaceReadOnly", "空间 board.rom 是只读的");
    case Space::programRam:
      copyIn(sb97Board_.programRam());
      break;
    case Space::workRam:
      copyIn(sb97Board_.workRam());
      break;
    case Space::characterRam:
      copyIn(sb97Board_.characterRam());
      break;
    case Space::nametable:
      copyIn(sb97Board_.nametableRam());
      break;
    default:
      board_.writeMemory(space, address, bytes);
      break;
  }
}

hw::AddressTarget Sb97Machine::resolve(std::string_view space, std::uint32_t address) {
  if (space == "cpu") {
    checkSpaceRange(space, 65536, address, 1);
    const auto a = static_cast<std::uint16_t>(address);
    if (auto low = ff::resolveLowCpu(
            a, "手柄 1 与键盘（写 $4017 同时属于 APU 的帧计数器）")) {
      return *low;
    }
    if (a < 0x4020) return ff::noDevice();
    const Sb97Board::Target t = sb97Board_.resolve(a);
    switch (t.kind) {
      case Sb97Board::Kind::registers:
        return target("register", "board.registers", t.value,
                      "整机寄存器（$5000 程序页、$5200 控制、$5300 语音、$5500-$5507 "
                      "软驱写、$5600-$5607 软驱读）");
      case Sb97Board::Kind::bios:
        return target("rom", "board.rom", t.value, "BIOS ROM");
      case Sb97Board::Kind::programRam:
        return target("ram", "board.programRam", t.value, "程序 RAM");
      case Sb97Board::Kind::workRam:
        return target("ram", "board.workRam", t.value, "工作 RAM");
      case Sb97Board::Kind::nothing:
        break;
    }
    return ff::noDevice();
  }
  if (space == "ppu") {
    checkSpaceRange(space, 16384, address, 1);
    if (address >= 0x3F00) return ff::paletteTarget(address);
    const auto v = sb97Board_.resolveVideo(static_cast<std::uint16_t>(address));
    if (v.patternArea) return target("ram", "board.characterRam", v.offset, "图案区，字符 RAM");
    return target("ram", "board.nametable", v.offset, "名称表，主板的显存");
  }
  throwNoSuchSpace(space);
}

std::vector<hw::StateField> Sb97Machine::getState(std::string_view module) {
  if (module == "cpu") return board_.debugKit().cpuStateFields();
  if (module == "ppu") {
    return ff::pictureState(board_.ppu(), ff::kPalScanlineDescription);
  }
  if (module == "board") {
    const auto r = sb97Board_.registers();
    const auto flag = [](bool on) -> std::uint64_t { return on ? 1 : 0; };
    return {
        makeStateField("programPage", r.programPage, "$5000 程序页"),
        makeStateField("control", r.control, "$5200 整机控制"),
        makeStateField("programRamMode", flag(r.programRamMode), "$5000 位 7：程序窗口用程序 RAM"),
        makeStateField("thirtyTwoKilobyteMode", flag(r.thirtyTwoKilobyteMode),
                       "$5200 位 2：32K 模式"),
        makeStateField("horizontalMirroring", flag(r.horizontalMirroring),
                       "$5200 位 0：名称表水平镜像"),
        makeStateField("tableSwitch", flag(r.tableSwitch),
                       "$5200 位 0、1 等于 2：名称表 1、3 的背景图块也用图案表 1"),
    };
  }
  ff::throwNoSuchModule(module);
}

void Sb97Machine::setState(std::string_view module, const std::vector<hw::StateField>& fields) {
  ff::setState(board_, module, fields, {"ppu", "board"});
}

}  // namespace velbra::bootstrap
