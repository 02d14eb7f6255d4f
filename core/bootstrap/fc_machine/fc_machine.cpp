#include "bootstrap/fc_machine/fc_machine.hpp"

#include <algorithm>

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

std::shared_ptr<lh::TapeDeck> deckOrOwn(std::shared_ptr<lh::TapeDeck> deck) {
  return deck != nullptr ? std::move(deck) : std::make_shared<lh::TapeDeck>();
}

}  // namespace

FcMachine::FcMachine(std::shared_ptr<lh::TapeDeck> tapeDeck,
                     std::shared_ptr<const hw::HardwareCatalog> hardwareCatalog,
                     std::shared_ptr<lh::StandardFloppyDrive> floppyDrive,
                     hw::FloppyActivity* activity,
                     std::shared_ptr<hw::PrinterOutput> printerOutput)
    : DebugKitFace(kit_),
      cartridgeIrq_(irq_, irq_.addSource()),
      apu_(cpuBus_, scheduler_, irq_, rdy_, kCpuPeriod, kNtscCpuHz, false),
      ppu_(scheduler_, ppuBus_, nmi_, kDotPeriod, kDotPhase),
      dma_(cpuBus_, scheduler_, rdy_, kCpuPeriod),
      tapeDeck_(deckOrOwn(std::move(tapeDeck))),
      tapePort_(*tapeDeck_, true),
      inputPort_(padApuPort_, kFcPort, kFcPort),
      cpu_(cpuBus_, scheduler_, kCpuPeriod, irq_, nmi_, rdy_),
      kit_(cpuBus_, cpu_),
      catalog_(std::move(hardwareCatalog)),
      printerOutput_(std::move(printerOutput)) {
  cpu_.setDecimalMode(false);
  if (floppyDrive != nullptr) {
    floppyBay_ = std::make_unique<StandardFloppyBay>(std::move(floppyDrive), activity);
  }
  kit_.setVideoPositionProvider([this] { return ppu_.positionAt(scheduler_.now()); });

  cpuBus_.mount(0x0000, 0x1FFF, &workRamMirror_);
  cpuBus_.mount(0x2000, 0x3FFF, &ppu_);  // the unit decodes address & 7
  cpuBus_.mount(0x4000, 0x4013, &apu_);
  cpuBus_.mount(0x4014, 0x4014, &dma_);
  cpuBus_.mount(0x4015, 0x4015, &apu_);
  rebuildInputPort();
  cpuBus_.mount(0x4016, 0x4017, &inputPort_);
  cpuBus_.mount(0x4020, 0xFFFF, &slot_.cpuSide());
  ppuBus_.mount(0x0000, 0x1FFF, &slot_.ppuSide());
  ppuBus_.mount(0x2000, 0x3EFF, &nametables_);
  pad_.socket(0).plug(&joypads_[0]);
  pad_.socket(1).plug(&joypads_[1]);
}

FcMachine::~FcMachine() {
  detachTape();
  // Declared devices may hold timers on the scheduler and the printer: they go first.
  namedDevices_.clear();
  busDevices_.clear();
  portDevices_.clear();
  printer_.reset();
  if (slot_.occupied()) slot_.remove();
}

void FcMachine::setPad(std::uint32_t port, std::uint8_t buttons) {
  if (port > 1) throw shared::CoreError("hardware.portNotFound", "手柄口只有 2 个，编号为 0 与 1");
  joypads_[port].setButtons(buttons);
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
  tapeDeck_->attach(scheduler_, masterClockHz_);
  tapeDeck_->setSampleRate(kAudioRate);
  tapeAttached_ = true;
}

void FcMachine::detachTape() {
  tapeDeck_->detach(scheduler_);
  tapeAttached_ = false;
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
  detachTape();
  keyboard_.restore({});
  scheduler_.reset();
  attachTape();
  resetDevices(true);
  if (printer_ != nullptr) printer_->initialize();
  std::fill(workRam_.bytes().begin(), workRam_.bytes().end(), 0);
  nametables_.bytes().fill(0);
  apu_.reset(true);
  dma_.reset(true);
  ppu_.reset(true);
  cartridgeIrq_.set(false);
  if (slot_.occupied()) slot_.reset(true);
  powered_ = true;
  kit_.clearPendingStop();
  cpu_.reset(true);
  kit_.clearPendingStop();
}

void FcMachine::reset() {
  if (!powered_) return;
  keyboard_.restore({});
  resetDevices(false);
  apu_.reset(false);
  dma_.reset(false);
  ppu_.reset(false);
  if (slot_.occupied()) slot_.reset(false);
  cpu_.reset(false);
  kit_.clearPendingStop();
}

void FcMachine::powerOff() {
  powered_ = false;
  detachTape();
}

void FcMachine::runMasterCycles(std::int64_t n) {
  if (!powered_ || n <= 0) return;
  std::int64_t cycles = (n + kCpuPeriod - 1) / kCpuPeriod;
  // run() counts in 32 bits; very long runs go in pieces.
  while (cycles > 0) {
    const auto piece = static_cast<std::uint32_t>(std::min<std::int64_t>(cycles, 1 << 30));
    cycles -= cpu_.run(piece);
  }
  ppu_.catchUp(scheduler_.now());
  apu_.catchUp(scheduler_.now());
}

void FcMachine::runFrame() {
  if (!powered_) return;
  const std::uint64_t start = ppu_.frameCount();
  do {
    if (kit_.checkStop()) return;
    kit_.beforeInstruction();
    runInstruction();
    if (kit_.hitPending()) return;
  } while (ppu_.frameCount() <= start);
  apu_.catchUp(scheduler_.now());
}

void FcMachine::collectAudio(std::vector<float>& samples) {
  if (powered_) apu_.catchUp(scheduler_.now());
  apu_.takeSamples(samples);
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
        keyboard_.setKey(key->code, key->down);
        return;
      }
    }
  }
  if (slot_.occupied()) slot_.input(event);
}

void FcMachine::setFamilyKeyboard(bool attached) {
  keyboard_.restore({});
  familyKeyboard_ = attached;
  rebuildInputPort();
}

void FcMachine::rebuildInputPort() {
  inputPort_.detachAll();
  inputPort_.attach(&tapePort_);
  if (familyKeyboard_) inputPort_.attach(&keyboardLines_);
  for (auto& device : portDevices_) inputPort_.attach(device.get());
}

void FcMachine::createCartridgeDevices(const hw::CartridgeHardware& declaration) {
  if (declaration.dendy) {
    masterClockHz_ = kDendyMasterClockHz;
    linesPerFrame_ = declaration.frameLines != 0 ? declaration.frameLines : kDendyLines;
    oddFrameSkip_ = false;
    ppu_.setTiming(linesPerFrame_, linesPerFrame_ - kVblankLinesBeforeEnd, false);
    apu_.setClockRate(masterClockHz_ / kCpuPeriod);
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
    const auto idle = static_cast<std::uint64_t>(masterClockHz_ * 3 + 0.5);
    printer_ = std::make_unique<lh::PrinterEscp>(scheduler_, printerOutput_, idle);
  }
  hw::ParallelPort* parallel = printer_ != nullptr
                                   ? static_cast<hw::ParallelPort*>(printer_.get())
                                   : static_cast<hw::ParallelPort*>(&nullParallelPort_);
  const hw::DeviceEnvironment environment{scheduler_,        masterClockHz_, framesPerSecond(),
                                          kCpuPeriod,        floppyBay_.get(), parallel};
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
  if (!powered_ || count == 0) return {};
  const CpuDebugKit::StepHooks hooks{
      [this] { runInstruction(); },
      [this] { return cpu_.cycles(); },
      [this] { return ppu_.frameCount(); },
      [this] { return ppu_.scanline(); },
  };
  const hw::StepResult result = kit_.step(unit, count, stopAtBreakpoints, hooks);
  apu_.catchUp(scheduler_.now());
  return result;
}

}  // namespace velbra::bootstrap
