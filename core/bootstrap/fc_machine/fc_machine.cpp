#include "bootstrap/fc_machine/fc_machine.hpp"

#include <algorithm>
#include <string>

#include "bootstrap/hardware/machine_media.hpp"
#include "shared/core_error.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;
namespace lh = logic::hardware;

namespace {

constexpr double kNtscCpuHz = FcMachine::kNtscMasterClockHz / FcMachine::kCpuPeriod;
constexpr std::int32_t kDotPhase = 1;
constexpr std::int32_t kDendyLines = 312;
constexpr std::int32_t kVblankLinesBeforeEnd = 21;
constexpr std::uint32_t kAudioRate = 48000;
const logic::hardware::PortConfig kFcPort{0x1F, 0x00, 0x00};

}  // namespace

FcBoardConfig FcMachine::boardConfig() {
  FcBoardConfig config;
  config.chip = {kCpuPeriod, kNtscCpuHz, false, kFcPort, kFcPort};
  config.dotPeriod = kDotPeriod;
  config.dotPhase = kDotPhase;
  config.joypads = 2;
  return config;
}

FcMachine::FcMachine(std::shared_ptr<lh::TapeDeck> tapeDeck,
                     std::shared_ptr<const hw::HardwareCatalog> hardwareCatalog,
                     std::shared_ptr<lh::StandardFloppyDrive> floppyDrive,
                     hw::FloppyActivity* activity, std::shared_ptr<hw::PrinterOutput> printerOutput)
    : FcBoardOwner(boardConfig()),
      DebugKitFace(board_.debugKit()),
      tapeDeck_(hardware::orOwn(std::move(tapeDeck))),
      tapePort_(*tapeDeck_, true),
      catalog_(std::move(hardwareCatalog)),
      printerOutput_(std::move(printerOutput)) {
  if (floppyDrive != nullptr) {
    floppyBay_ = std::make_unique<StandardFloppyBay>(std::move(floppyDrive), activity);
  }
  board_.addStateSection(keyboardSection_);
  board_.addStateSection(tapePortSection_);
  rebuildInputPort();
}

FcMachine::~FcMachine() {
  detachTape();
  // Declared devices may hold timers on the scheduler and the printer: they go first.
  namedDevices_.clear();
  busDevices_.clear();
  portDevices_.clear();
  printer_.reset();
  if (board_.slot().occupied()) board_.slot().remove();
}

void FcMachine::setPad(std::uint32_t port, std::uint8_t buttons) {
  if (port > 1) throw shared::CoreError("hardware.portNotFound", "手柄口只有 2 个，编号为 0 与 1");
  board_.joypad(port).setButtons(buttons);
}

hw::CartridgeDevice* FcMachine::findDevice(std::string_view name) {
  for (const auto& [id, device] : namedDevices_) {
    if (id == name) return device;
  }
  return nullptr;
}

double FcMachine::framesPerSecond() const {
  const double dots = linesPerFrame_ * 341.0 - (oddFrameSkip_ ? 0.5 : 0.0);
  return masterClockHz_ / (dots * kDotPeriod);
}

void FcMachine::attachTape() {
  tapeDeck_->attach(board_.scheduler(), masterClockHz_);
  tapeDeck_->setSampleRate(kAudioRate);
}

void FcMachine::detachTape() {
  tapeDeck_->detach(board_.scheduler());
}

void FcMachine::resetDevices(bool hard) {
  for (auto& device : portDevices_) {
    device->reset(hard);
    device->releaseKeys();
  }
  for (auto& device : busDevices_) {
    device->reset(hard);
    device->releaseKeys();
  }
}

void FcMachine::powerOn() {
  keyboard_.restore({});
  keys_.clear();
  hardware::restartWithTape(*tapeDeck_, board_.scheduler(), masterClockHz_, kAudioRate);
  resetDevices(true);
  if (printer_ != nullptr) printer_->initialize();
  board_.powerOn();
  powered_ = true;
  partRun_ = false;  // a frame left in parts (by a part that threw) is not carried over
}

void FcMachine::reset() {
  if (!powered_) return;
  keyboard_.restore({});
  keys_.clear();
  resetDevices(false);
  board_.reset();
  partRun_ = false;
}

void FcMachine::powerOff() {
  powered_ = partRun_ = false;
  detachTape();
}

void FcMachine::runMasterCycles(std::int64_t n) {
  if (powered_) board_.runMasterCycles(n);
}

void FcMachine::runFrame() {
  if (!powered_) return;
  if (familyKeyboard_ && !partRun_) keys_.atFrame();
  partRun_ = false;
  board_.runFrame();
}

FcMachine::FramePart FcMachine::runFramePart(std::uint32_t part, std::uint32_t parts) {
  if (!powered_) return FramePart::kWhole;
  // The keyboard's step belongs to the frame's start, once.
  const bool stepKeys = familyKeyboard_ && !partRun_;
  if (stepKeys) keys_.atFrame();
  const FramePart ran = board_.runFramePart(part, parts);
  if (ran == FramePart::kWhole) {
    // runFrame runs the frame and must not step the keys again.
    partRun_ = stepKeys || partRun_;
    return ran;
  }
  partRun_ = ran == FramePart::kRan;
  return ran;
}

void FcMachine::collectAudio(std::vector<float>& samples) {
  if (powered_) board_.catchUpSound();
  board_.chip().apu().takeSamples(samples);
  tapeDeck_->mixAudio(samples);
  for (auto& device : busDevices_) device->mixAudio(samples);
}

void FcMachine::sendInput(const hw::InputEvent* event) {
  if (event != nullptr) {
    if (const auto* mouse = std::get_if<hw::MouseInput>(event)) {
      bool taken = false;
      for (auto& device : portDevices_) taken = device->mouseInput(*mouse) || taken;
      for (auto& device : busDevices_) taken = device->mouseInput(*mouse) || taken;
      if (taken) return;
    } else if (const auto* key = std::get_if<hw::KeyInput>(event)) {
      if (declaresKeyboard_) {
        // Keys no declared device takes are dropped: the keyboard belongs to the devices.
        for (auto& device : portDevices_) device->keyInput(key->code, key->down);
        for (auto& device : busDevices_) device->keyInput(key->code, key->down);
        return;
      }
      if (familyKeyboard_) {
        keys_.key(key->code, key->down);
        return;
      }
    }
  }
  if (board_.slot().occupied()) board_.slot().input(event);
}

void FcMachine::setFamilyKeyboard(bool attached) {
  keyboard_.restore({});
  keys_.clear();
  familyKeyboard_ = attached;
  rebuildInputPort();
}

void FcMachine::rebuildInputPort() {
  lh::InputPort& port = board_.chip().inputPort();
  port.detachAll();
  port.attach(&tapePort_);
  if (familyKeyboard_) port.attach(&keyboardLines_);
  for (auto& device : portDevices_) port.attach(device.get());
}

void FcMachine::createCartridgeDevices(const hw::CartridgeHardware& declaration) {
  if (declaration.dendy) {
    masterClockHz_ = kDendyMasterClockHz;
    linesPerFrame_ = declaration.frameLines != 0 ? declaration.frameLines : kDendyLines;
    oddFrameSkip_ = false;
    board_.ppu().setTiming(linesPerFrame_, linesPerFrame_ - kVblankLinesBeforeEnd, false);
    board_.chip().apu().setClockRate(masterClockHz_ / kCpuPeriod);
  }
  if (declaration.ports.empty() && declaration.bus.empty()) return;
  if (catalog_ == nullptr) {
    throw shared::CoreError("hardware.deviceUnknown",
                            "这台主机没有设备目录，不能创建卡带声明的设备");
  }
  bool printerTrait = false;
  auto note = [&](bool cartridgeRange, const hw::DeviceDeclaration& d) {
    const hw::DeviceTraits traits = catalog_->describe(cartridgeRange, d.device);
    declaresKeyboard_ = declaresKeyboard_ || traits.keyboard;
    declaresMouse_ = declaresMouse_ || traits.mouse;
    printerTrait = printerTrait || traits.printer;
  };
  for (const auto& d : declaration.ports) note(false, d);
  for (const auto& d : declaration.bus) note(true, d);
  if (printerTrait && printerOutput_ != nullptr && printer_ == nullptr) {
    printer_ = hardware::makePrinter(board_.scheduler(), printerOutput_, masterClockHz_);
  }
  hw::ParallelPort* parallel = printer_ != nullptr
                                   ? static_cast<hw::ParallelPort*>(printer_.get())
                                   : static_cast<hw::ParallelPort*>(&nullParallelPort_);
  const hw::DeviceEnvironment environment{board_.scheduler(), masterClockHz_,   framesPerSecond(),
                                          kCpuPeriod,         floppyBay_.get(), parallel};
  for (const auto& d : declaration.ports) {
    auto device = catalog_->createPortDevice(d, environment);
    namedDevices_.emplace_back(d.id, device.get());
    portDevices_.push_back(std::move(device));
  }
  rebuildInputPort();
  for (const auto& d : declaration.bus) {
    auto device = catalog_->createBusDevice(d, environment);
    namedDevices_.emplace_back(d.id, device.get());
    busDevices_.push_back(std::move(device));
  }
}

hw::StepResult FcMachine::step(hw::StepUnit unit, std::uint64_t count, bool stopAtBreakpoints) {
  if (!powered_) return {};
  return board_.step(unit, count, stopAtBreakpoints);
}

std::vector<hw::StateField> FcMachine::getState(std::string_view module) {
  if (module == "cpu") return board_.debugKit().cpuStateFields();
  if (module != "ppu") {
    throw shared::CoreError("hardware.invalidState", "没有这个状态模块：" + std::string(module));
  }
  return board_.pictureState();
}

void FcMachine::setState(std::string_view module, const std::vector<hw::StateField>& fields) {
  if (module == "cpu") {
    board_.debugKit().setCpuState(fields);
    return;
  }
  if (module == "ppu") throw shared::CoreError("hardware.invalidState", "ppu 的状态只读");
  throw shared::CoreError("hardware.invalidState", "没有这个状态模块：" + std::string(module));
}

}  // namespace velbra::bootstrap
