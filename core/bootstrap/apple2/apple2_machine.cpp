#include "bootstrap/apple2/apple2_machine.hpp"

#include <algorithm>
#include <variant>

#include "logic/diskimage/floppy_codec.hpp"
#include "shared/core_error.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;
namespace lh = logic::hardware;

namespace {

constexpr double kClocksPerBitCell = 56.0;  // 4 microseconds
constexpr auto kMotorOffDelay = static_cast<std::uint64_t>(Apple2Machine::kMasterClockHz);
constexpr auto kPrinterIdle = static_cast<std::uint64_t>(Apple2Machine::kMasterClockHz * 3);

template <class T>
std::shared_ptr<T> orOwn(std::shared_ptr<T> given) {
  return given != nullptr ? std::move(given) : std::make_shared<T>();
}

}  // namespace

namespace detail {

Apple2Parts::Apple2Parts(Apple2Variant variant, std::vector<std::uint8_t> rom,
                         std::shared_ptr<lh::TapeDeck> tapeDeckIn,
                         std::shared_ptr<lh::StandardFloppyDrive> drive1In,
                         std::shared_ptr<hw::PrinterOutput> printerOutput, bool z80Card,
                         bool withRamCard, std::shared_ptr<lh::StandardFloppyDrive> drive2In)
    : irqOutput(irq, irq.addSource()),
      drive1(orOwn(std::move(drive1In))),
      drive2(orOwn(std::move(drive2In))),
      tapeDeck(orOwn(std::move(tapeDeckIn))),
      keyboard(lh::KeyboardApple2::kApple2),
      speaker(Apple2Machine::kMasterClockHz, Apple2Machine::kAudioRate),
      printer(printerOutput != nullptr
                  ? std::make_unique<lh::PrinterEscp>(scheduler, std::move(printerOutput), kPrinterIdle)
                  : nullptr),
      disk(scheduler, kClocksPerBitCell, kMotorOffDelay, &logic::diskimage::appleLayout),
      board(std::move(rom), disk2BootProm(variant.plus ? 1 : 0), scheduler, keyboard, disk, speaker,
            *tapeDeck,
            printer != nullptr ? static_cast<hw::ParallelPort&>(*printer)
                               : static_cast<hw::ParallelPort&>(nullPort),
            Apple2Machine::kCpuPeriod),
      video(scheduler, board, Apple2Machine::kClocksPerLine, 2),
      cpu(bus, scheduler, Apple2Machine::kCpuPeriod, irq, nmi, rdy),
      kit(bus, cpu) {
  cpu.setDecimalMode(true);
  cpu.setCycleLength(&cycleLength);
  board.attachVideo(&video);
  if (z80Card) {
    z80 = std::make_unique<Z80Card>(bus, scheduler, 4, Apple2Machine::kClocksPerTState);
    board.attachZ80Card(z80.get());
    Z80Card* card = z80.get();
    cpu.setStopPredicate([card] { return card->active(); });
  }
  if (withRamCard) {
    ramCard = std::make_unique<lh::RamCard128>(4);
    board.attachRamCard(ramCard.get());
  }
  kit.setVideoPositionProvider([this] {
    return hw::VideoPosition{video.completedFrames(), video.currentLine(), 0};
  });
  bus.mount(0x0000, 0xFFFF, &board);
  disk.attachDrive(drive1.get(), 0);
  disk.attachDrive(drive2.get(), 1);
}

}  // namespace detail

Apple2Machine::Apple2Machine(Apple2Variant variant, std::vector<std::uint8_t> rom,
                             std::shared_ptr<lh::TapeDeck> tapeDeck, hw::FloppyActivity* activity,
                             std::shared_ptr<lh::StandardFloppyDrive> drive1,
                             std::shared_ptr<hw::PrinterOutput> printerOutput, bool z80Card,
                             bool ramCard, std::shared_ptr<lh::StandardFloppyDrive> drive2)
    : Apple2PartsOwner(std::make_unique<detail::Apple2Parts>(
          variant, std::move(rom), std::move(tapeDeck), std::move(drive1),
          std::move(printerOutput), z80Card, ramCard, std::move(drive2))),
      DebugKitFace(parts_->kit) {
  const std::shared_ptr<lh::StandardFloppyDrive> drives[2] = {parts_->drive1, parts_->drive2};
  for (std::uint32_t i = 0; i < 2; ++i) {
    if (activity == nullptr) {
      drives[i]->attach(this, {});
    } else {
      drives[i]->attach(this, [activity, i](bool active) { activity->onFloppyActivity(i, active); });
    }
  }
}

Apple2Machine::~Apple2Machine() {
  parts_->drive1->detach(this);
  parts_->drive2->detach(this);
  parts_->tapeDeck->detach(parts_->scheduler);
  parts_->video.stop();
}

void Apple2Machine::setPad(std::uint32_t port, std::uint8_t buttons) {
  if (port != 0) throw shared::CoreError("hardware.portNotFound", "苹果 II 只有 1 个手柄口，编号为 0");
  parts_->board.setJoystick(buttons);
}

hw::FloppyDrive* Apple2Machine::floppyDrive(std::int32_t index) {
  if (index == 0) return parts_->drive1.get();
  if (index == 1) return parts_->drive2.get();
  return nullptr;
}

void Apple2Machine::powerOn() {
  detail::Apple2Parts& p = *parts_;
  p.tapeDeck->detach(p.scheduler);
  p.scheduler.reset();
  p.tapeDeck->attach(p.scheduler, kMasterClockHz);
  p.tapeDeck->setSampleRate(kAudioRate);
  p.keyboard.reset();
  p.speaker.reset();
  p.board.reset(true);
  p.disk.reset(true);
  p.video.reset(true);
  if (p.z80 != nullptr) p.z80->reset();
  if (p.ramCard != nullptr) p.ramCard->powerOn();
  powered_ = true;
  p.kit.clearPendingStop();
  p.cpu.reset(true);
  p.kit.clearPendingStop();
}

void Apple2Machine::reset() {
  if (!powered_) return;
  detail::Apple2Parts& p = *parts_;
  p.board.reset(false);
  p.disk.reset(false);
  p.video.reset(false);
  if (p.z80 != nullptr) p.z80->reset();
  if (p.ramCard != nullptr) p.ramCard->reset();
  p.cpu.reset(false);
  p.kit.clearPendingStop();
}

void Apple2Machine::powerOff() {
  powered_ = false;
  parts_->video.stop();
  parts_->tapeDeck->detach(parts_->scheduler);
  parts_->disk.reset(true);
}

void Apple2Machine::runInstruction() {
  if (z80Active()) {
    parts_->z80->run(kClocksPerTState);
  } else {
    parts_->cpu.run(1);
  }
}

void Apple2Machine::runMasterCycles(std::int64_t n) {
  if (!powered_ || n <= 0) return;
  detail::Apple2Parts& p = *parts_;
  const hw::MasterTime target = p.scheduler.now() + n;
  while (p.scheduler.now() < target) {
    const hw::MasterTime before = p.scheduler.now();
    const std::int64_t left = target - before;
    if (z80Active()) {
      p.z80->run(std::max<std::int64_t>(left, kClocksPerTState));
    } else {
      const std::int64_t cycles = std::min<std::int64_t>((left + 13) / 14, 1 << 30);
      p.cpu.run(static_cast<std::uint32_t>(cycles));
    }
    if (p.scheduler.now() == before && !z80Active()) break;  // nothing can move time on
  }
}

void Apple2Machine::runFrame() {
  if (!powered_) return;
  detail::Apple2Parts& p = *parts_;
  const std::uint64_t target = p.video.completedFrames() + 1;
  do {
    if (p.kit.checkStop()) return;
    if (z80Active()) {
      p.z80->run(kClocksPerLine);
    } else {
      p.kit.beforeInstruction();
      p.cpu.run(1);
    }
    if (p.kit.hitPending()) return;
  } while (p.video.completedFrames() < target);
}

void Apple2Machine::collectAudio(std::vector<float>& samples) {
  parts_->speaker.render(samples, static_cast<std::uint64_t>(parts_->scheduler.now()));
  parts_->tapeDeck->mixAudio(samples);
}

void Apple2Machine::sendInput(const hw::InputEvent* event) {
  if (event == nullptr) return;
  if (const auto* key = std::get_if<hw::KeyInput>(event)) parts_->keyboard.handleKey(key->code, key->down);
}

std::vector<std::uint8_t> Apple2Machine::saveState() {
  throw shared::CoreError("hardware.stateUnsupported", "这个主机型号不支持存档");
}

void Apple2Machine::loadState(std::span<const std::uint8_t> /*bytes*/) {
  throw shared::CoreError("hardware.stateUnsupported", "这个主机型号不支持读档");
}

hw::StepResult Apple2Machine::step(hw::StepUnit unit, std::uint64_t count, bool stopAtBreakpoints) {
  if (!powered_ || count == 0) return {};
  detail::Apple2Parts& p = *parts_;
  const CpuDebugKit::StepHooks hooks{
      [this] { runInstruction(); },
      [&p] { return static_cast<std::uint64_t>(p.scheduler.now()); },
      [&p] { return p.video.completedFrames(); },
      [&p] { return p.video.currentLine(); },
  };
  return p.kit.step(unit, count, stopAtBreakpoints, hooks);
}

std::unique_ptr<hw::Machine> makeApple2Machine(
    std::string_view model, std::vector<std::uint8_t> rom, std::shared_ptr<lh::TapeDeck> tapeDeck,
    hw::FloppyActivity* activity, std::shared_ptr<lh::StandardFloppyDrive> drive1,
    std::shared_ptr<hw::PrinterOutput> printerOutput, bool z80Card, bool ramCard,
    std::shared_ptr<lh::StandardFloppyDrive> drive2) {
  if (model != "apple2" && model != "apple2plus") return nullptr;
  return std::make_unique<Apple2Machine>(Apple2Variant{model == "apple2plus"}, std::move(rom),
                                         std::move(tapeDeck), activity, std::move(drive1),
                                         std::move(printerOutput), z80Card, ramCard,
                                         std::move(drive2));
}

}  // namespace velbra::bootstrap
