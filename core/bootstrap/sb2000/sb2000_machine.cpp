#include "bootstrap/sb2000/sb2000_machine.hpp"

#include <algorithm>
#include <string>
#include <variant>

#include "bootstrap/hardware/machine_media.hpp"
#include "shared/core_error.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;
namespace lh = logic::hardware;

namespace {

constexpr std::int64_t kClocksPerMs = 26602;
constexpr std::int64_t kLineClocks = 341 * Sb2000Machine::kDotPeriod;

lh::PpuOptions fcPictureOptions() {
  lh::PpuOptions options;
  options.linesPerFrame = 312;
  options.vblankLine = 241;
  options.oddFrameSkip = false;
  return options;
}

}  // namespace

Sb2000Machine::Sb2000Machine(std::vector<std::uint8_t> bios,
                             std::shared_ptr<hw::PrinterOutput> printerOutput,
                             hw::FloppyActivity* activity,
                             std::shared_ptr<lh::StandardFloppyDrive> drive,
                             std::shared_ptr<lh::TapeDeck> tapeDeck)
    : DebugKitFace(kit_),
      cartridgeIrq_(irq_, irq_.addSource()),
      bios_(std::move(bios)),
      printer_(hardware::makePrinter(scheduler_, std::move(printerOutput), kMasterClockHz)),
      parallel_(printer_ != nullptr ? static_cast<hw::ParallelPort*>(printer_.get())
                                    : static_cast<hw::ParallelPort*>(&nullParallel_)),
      drive_(hardware::orOwn(std::move(drive))),
      tapeDeck_(hardware::orOwn(std::move(tapeDeck))),
      fdc_(lh::buildFdc(scheduler_, irqController_, 8, kMasterClockHz, drive_.get())),
      speech_(scheduler_, kMasterClockHz, lh::SpeechLpc::Variant::subor),
      superIo_(video_, *fdc_, speech_),
      timer_(scheduler_, irqController_, kCpuPeriod, kLineClocks),
      expio_(*parallel_),
      dma_(cpuBus_, scheduler_, rdy_, kCpuPeriod, *this),
      keyboard_(scheduler_, kClocksPerMs),
      mouse_(scheduler_, kClocksPerMs),
      keyboardPort_(keyboard_, irqController_, scheduler_, kClocksPerMs),
      mousePort_(mouse_, irqController_),
      printerPort_(*parallel_),
      pads_(*parallel_),
      psg_(scheduler_, kCpuPeriod, kCpuHz),
      ppu_(scheduler_, videoBus_, nmi_, kDotPeriod, 0),
      apu_(cpuBus_, scheduler_, irq_, rdy_, kCpuPeriod, kCpuHz, true),
      fcPpu_(scheduler_, fcPictureBus_, nmi_, kDotPeriod, 0, fcPictureOptions()),
      cpu_(cpuBus_, scheduler_, kCpuPeriod, irq_, nmi_, rdy_),
      kit_(cpuBus_, cpu_) {
  hardware::checkImageSize(bios_.size(), kBiosSize, "sb2000 的 BIOS");
  cpuBus_.mount(0x0000, 0x1FFF, &internalMirror_);
  cpuBus_.mount(0x2000, 0x3FFF, &pictureSwitch_);
  cpuBus_.mount(0x4000, 0x4013, &soundSwitch_);
  cpuBus_.mount(0x4014, 0x4014, &dma_);
  cpuBus_.mount(0x4015, 0x4015, &soundSwitch_);
  cpuBus_.mount(0x4016, 0x4017, &padSwitch_);
  cpuBus_.mount(0x4020, 0x4022, &keyboardPort_);
  cpuBus_.mount(0x4023, 0x4024, &mousePort_);
  cpuBus_.mount(0x4025, 0x4025, &printerPort_);
  cpuBus_.mount(0x4026, 0x4026, &expio_);
  cpuBus_.mount(0x4027, 0x4027, &dac_);
  cpuBus_.mount(0x4031, 0x4031, &sysinit_);
  cpuBus_.mount(0x4032, 0x4033, &irqController_);
  cpuBus_.mount(0x4034, 0x4036, &timer_);
  cpuBus_.mount(0x4040, 0x4047, &paging_);
  cpuBus_.mount(0x4048, 0x404F, &dma_);
  cpuBus_.mount(0x4080, 0x4081, &rtc_);
  cpuBus_.mount(0x4100, 0x43FF, &superIo_);
  cpuBus_.mount(0x4400, 0x5FFF, &workWindow_);
  cpuBus_.mount(0x6000, 0x7FFF, &externalMirror_);
  cpuBus_.mount(0x8000, 0xFFFF, &programSwitch_);
  videoBus_.mount(0x0000, 0xFFFF, &video_);
  fcPictureBus_.mount(0x0000, 0x3EFF, &fcVideo_);

  pads_.socket(0).plug(&joypads_[0]);
  pads_.socket(1).plug(&joypads_[1]);

  dac_.setOutput([this](std::uint8_t byte) { psg_.queueSample(byte); });
  dma_.setCpuTargetHook([this] { return (keyboardPort_.data() & 0x80) != 0; });
  expio_.setHooks([this] { mouse_.identify(); }, [this] { speech_.reset(false); });
  speech_.setSampleSink([this](double level) { psg_.setDacLevel(level); });
  superIo_.setFcSwitchHook([this] { fcSwitchPending_ = true; });
  workWindow_.setWindowHook([this](std::uint8_t v) {
    fcMapping_.setWindow(((v >> 1) & 1u) + 2u * ((v >> 3) & 1u));
    mmc3_.acknowledgeIrq();
  });
  kit_.setVideoPositionProvider([this] { return videoPosition(); });

  hardware::attachDrive(*drive_, this, activity);
}

Sb2000Machine::~Sb2000Machine() {
  drive_->detach(this);
  tapeDeck_->detach(scheduler_);
}

void Sb2000Machine::setPad(std::uint32_t port, std::uint8_t buttons) {
  if (port > 1) throw shared::CoreError("hardware.portNotFound", "手柄口只有 2 个，编号为 0 与 1");
  joypads_[port].setButtons(buttons);
}

std::uint8_t Sb2000Machine::read(bool extendedRam, std::uint32_t offset) {
  if (extendedRam) {
    const auto& ram = program_.extendedRam();
    return offset < ram.size() ? ram[offset] : 0;
  }
  return offset < bios_.size() ? bios_[offset] : 0;
}

void Sb2000Machine::resetChips(bool hard) {
  if (hard) sysinit_.setMode(0);
  irqController_.reset(true);
  timer_.reset(hard);
  rtc_.reset(true);
  paging_.reset(true);
  expio_.reset(true);
  dac_.reset(true);
  dma_.reset(hard);
  fdc_->reset(hard);
  // A hard reset lets every key go; a soft one keeps the held keys, queued ones included.
  if (hard) {
    keyQueue_.clear();
  } else {
    keyQueue_.flush([this](std::string_view code, bool down) { markKey(code, down); });
  }
  keyboard_.reset(hard);
  mouse_.reset(hard);
  keyboardPort_.reset(hard);
  mousePort_.reset(true);
  printerPort_.reset(true);
  pads_.reset(hard);
  psg_.reset(hard);
  ppu_.reset(hard);
  parallel_->initialize();
  speech_.reset(hard);
}

void Sb2000Machine::powerOn() {
  hardware::restartWithTape(*tapeDeck_, scheduler_, kMasterClockHz, audioSampleRate());
  fcMode_ = false;
  fcSwitchPending_ = false;
  frameBase_ = 0;
  fcPpu_.releaseLines();
  apu_.releaseLines();
  mmc3_.powerOn();
  fcMapping_.setWindow(0);
  std::fill(internalRam_.bytes().begin(), internalRam_.bytes().end(), 0);
  std::fill(externalRam_.bytes().begin(), externalRam_.bytes().end(), 0);
  std::fill(program_.extendedRam().begin(), program_.extendedRam().end(), 0);
  std::fill(video_.characterRam().begin(), video_.characterRam().end(), 0);
  std::fill(video_.extendedVram().begin(), video_.extendedVram().end(), 0);
  video_.setPage(0);
  cartridgeIrq_.set(false);
  resetChips(true);
  powered_ = true;
  mouseAccumulator_.reset();
  kit_.clearPendingStop();
  cpu_.reset(true);
  kit_.clearPendingStop();
}

void Sb2000Machine::powerOff() {
  powered_ = false;
  tapeDeck_->detach(scheduler_);
}

void Sb2000Machine::reset() {
  if (!powered_) return;
  if (fcMode_) {
    // The MMC3 and the FC memories keep their state: the machine stays in FC mode.
    dma_.reset(false);
    pads_.reset(false);
    apu_.reset(false);
    fcPpu_.reset(false);
  } else {
    resetChips(false);
  }
  cpu_.reset(false);
  kit_.clearPendingStop();
}

void Sb2000Machine::enterFcMode() {
  fcSwitchPending_ = false;
  frameBase_ += ppu_.frameCount();
  sysinit_.setMode(0);
  irqController_.reset(true);
  timer_.reset(false);
  keyboardPort_.reset(false);
  mousePort_.reset(true);
  expio_.reset(true);
  dac_.reset(true);
  ppu_.releaseLines();
  fcMode_ = true;
  mmc3_.reset();
  apu_.reset(true);
  fcPpu_.reset(true);
  cpu_.reset(false);
}

void Sb2000Machine::runInstruction() {
  cpu_.run(1);
  if (fcSwitchPending_) enterFcMode();
  if (fcMode_) fcPpu_.catchUp(scheduler_.now());
}

void Sb2000Machine::catchUpSound() {
  if (fcMode_) {
    apu_.catchUp(scheduler_.now());
  } else {
    psg_.catchUp(scheduler_.now());
  }
}

void Sb2000Machine::runMasterCycles(std::int64_t n) {
  if (!powered_ || n <= 0) return;
  const std::int64_t target = (n + kCpuPeriod - 1) / kCpuPeriod;
  std::int64_t done = 0;
  while (done < target) {
    done += cpu_.run(1);
    if (fcSwitchPending_) enterFcMode();
  }
  if (fcMode_) fcPpu_.catchUp(scheduler_.now());
  catchUpSound();
}

void Sb2000Machine::runFrame() {
  if (!powered_) return;
  keyQueue_.atFrame(keyboard_.scans(),
                    [this](std::string_view code, bool down) { markKey(code, down); });
  const std::uint64_t target = frameCount() + 1;
  while (frameCount() < target) {
    if (kit_.checkStop()) return;
    kit_.beforeInstruction();
    runInstruction();
    if (kit_.hitPending()) return;
  }
  catchUpSound();
}

hw::StepResult Sb2000Machine::step(hw::StepUnit unit, std::uint64_t count, bool stopAtBreakpoints) {
  if (!powered_ || count == 0) return {};
  const CpuDebugKit::StepHooks hooks{
      [this] { runInstruction(); },
      [this] { return cpu_.cycles(); },
      [this] { return frameCount(); },
      [this] { return fcMode_ ? fcPpu_.scanline() : ppu_.line(); },
  };
  const hw::StepResult result = kit_.step(unit, count, stopAtBreakpoints, hooks);
  catchUpSound();
  return result;
}

hw::VideoPosition Sb2000Machine::videoPosition() const {
  if (fcMode_) return fcPpu_.positionAt(scheduler_.now());
  const std::uint64_t frames = ppu_.frameCount();
  const std::int32_t line = ppu_.line();
  return {line > 240 && frames > 0 ? frames - 1 : frames, line, 0};
}

void Sb2000Machine::collectAudio(std::vector<float>& samples) {
  if (powered_) catchUpSound();
  if (fcMode_) {
    apu_.takeSamples(samples);
  } else {
    psg_.takeSamples(samples);
  }
  tapeDeck_->mixAudio(samples);
}

void Sb2000Machine::markKey(std::string_view code, bool down) {
  if (const auto scanCode = lh::KeyboardSb2000::scanCodeFor(code))
    keyboard_.markKey(*scanCode, down);
}

void Sb2000Machine::sendInput(const hw::InputEvent* event) {
  if (event == nullptr) return;
  if (const auto* key = std::get_if<hw::KeyInput>(event)) {
    if (lh::KeyboardSb2000::scanCodeFor(key->code)) {
      keyQueue_.push(key->code, key->down, keyboard_.scans(),
                     [this](std::string_view code, bool down) { markKey(code, down); });
    }
  } else if (const auto* mouse = std::get_if<hw::MouseInput>(event)) {
    if (const auto counts = mouseAccumulator_.apply(*mouse)) {
      // The serial mouse has two buttons; the middle one is not passed on.
      mouse_.move(counts->dx, counts->dy, static_cast<std::uint8_t>(counts->buttons & 3));
    }
  }
}

std::vector<std::uint8_t> Sb2000Machine::saveState() {
  throw shared::CoreError("hardware.stateUnsupported", "这个主机型号不支持存档");
}

void Sb2000Machine::loadState(std::span<const std::uint8_t>) {
  throw shared::CoreError("hardware.stateUnsupported", "这个主机型号不支持读档");
}

}  // namespace velbra::bootstrap
