// Jobs that build or remove the machine, route host input into it, change its switches and
// let other services look into it.

#include <cstdio>

#include "contracts/hardware/cartridge.hpp"
#include "logic/runtime/simulation_runtime.hpp"

namespace velbra::logic::runtime {

using contracts::hardware::InputEvent;
using contracts::hardware::Machine;
using contracts::hardware::MachineDebugger;
using contracts::hardware::MouseInput;
using contracts::hardware::PpuFrame;
using contracts::runtime::CartridgeInsertion;
using contracts::runtime::CartridgeInsertionResult;
using contracts::runtime::CartridgeStorage;
using contracts::runtime::CartridgeSummary;
using contracts::runtime::DebugContext;
using contracts::runtime::FrameImage;
using contracts::runtime::MachineBoot;
using contracts::runtime::RuntimeState;
using shared::CoreError;

namespace {

std::string crcText(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

const char* mirroringName(std::uint8_t code) {
  if (code == 1) return "vertical";
  if (code == 2) return "four";
  return "horizontal";
}

CartridgeSummary summarize(const CartridgeInsertion& insertion,
                           const contracts::mappers::MapperCartridge& cartridge) {
  const auto& image = insertion.image;
  CartridgeSummary summary;
  summary.path = insertion.path;
  summary.mapper = image.mapper;
  summary.variant = image.variant;
  summary.prgSize = image.prgSize;
  summary.chrSize = image.chrSize;
  summary.mirroring = mirroringName(image.mirroring);
  summary.battery = image.battery;
  summary.crc32Prg = crcText(image.crc32Prg);
  summary.crc32All = crcText(image.crc32All);
  summary.pluginId = insertion.match.pluginId;
  summary.pluginName = insertion.match.pluginName;
  summary.pluginVersion = insertion.match.pluginVersion;
  summary.host = insertion.match.host;
  summary.devices = insertion.match.devices;
  for (const auto& block : cartridge.storages()) {
    summary.storage.push_back(
        CartridgeStorage{block.id, block.kind != 0 ? "ram" : "rom", block.size, block.battery});
  }
  return summary;
}

}  // namespace

CartridgeInsertionResult SimulationRuntime::insertCartridge(CartridgeInsertion insertion) {
  return submit([this, insertion = std::move(insertion)] {
    // Everything that can fail happens before the current machine is touched.
    std::unique_ptr<Machine> fresh = deps_.machineFactory->createHost(insertion.match.host);
    fresh->createCartridgeDevices(insertion.match.hardware);
    if (!deps_.mapperFactory) {
      throw CoreError("mappers.notFound", "没有可用的卡带插件服务");
    }
    std::unique_ptr<contracts::mappers::MapperCartridge> card =
        deps_.mapperFactory->create(insertion.match, insertion.image, fresh->irqOutput(), *fresh);
    fresh->cartridgeSlot().insert(card.get());
    CartridgeSummary summary;
    try {
      summary = summarize(insertion, *card);
    } catch (...) {
      fresh->cartridgeSlot().remove();
      throw;
    }

    finishRun("interrupted");
    destroyMachine();
    machine_ = std::move(fresh);
    cartridge_ = std::move(card);
    savedStates_.clear();
    updateFramePeriod();
    machine_->setFamilyKeyboard(familyKeyboard_);
    machine_->setColorSwitch(colorSwitchOn_);
    if (inputHook_) inputHook_->reset();
    cartridgeSummary_ = summary;
    machineModel_ = insertion.match.host;
    romLabel_.clear();
    romBytes_.clear();
    running_ = false;
    errorLatched_ = false;
    frameCounter_ = 0;
    if (insertion.powerOn) powerOnMachine(insertion.resume);
    stateEvent("load");
    return CartridgeInsertionResult{std::move(summary), currentState()};
  });
}

RuntimeState SimulationRuntime::ejectCartridge() {
  return submit([this] {
    if (machine_) {
      finishRun("interrupted");
      destroyMachine();
      savedStates_.clear();
      if (inputHook_) inputHook_->reset();
      cartridgeSummary_.reset();
      machineModel_.clear();
      romLabel_.clear();
      romBytes_.clear();
      running_ = false;
      frameCounter_ = 0;
      errorLatched_ = false;
      stateEvent("eject");
    }
    return currentState();
  });
}

RuntimeState SimulationRuntime::bootMachine(MachineBoot boot) {
  return submit([this, boot = std::move(boot)] {
    std::unique_ptr<Machine> fresh =
        deps_.machineFactory->createMachine(boot.model, boot.rom, {boot.z80Card, boot.ramCard128});
    finishRun("interrupted");
    destroyMachine();
    machine_ = std::move(fresh);
    savedStates_.clear();
    updateFramePeriod();
    machine_->setFamilyKeyboard(familyKeyboard_);
    machine_->setColorSwitch(colorSwitchOn_);
    if (inputHook_) inputHook_->reset();
    cartridgeSummary_.reset();
    machineModel_ = boot.model;
    romLabel_ = boot.romLabel;
    romBytes_ = boot.rom;
    fixedRom_ = boot.fixedRom;
    machineOptions_ = {boot.z80Card, boot.ramCard128};
    running_ = false;
    errorLatched_ = false;
    frameCounter_ = 0;
    if (boot.powerOn) powerOnMachine(boot.resume);
    stateEvent("load");
    return currentState();
  });
}

bool SimulationRuntime::useMachine(const std::function<void(Machine&)>& use) {
  return submit([this, &use] {
    if (!machine_) return false;
    use(*machine_);
    return true;
  });
}

void SimulationRuntime::runOnSimulation(const std::function<void()>& work) {
  submit([&work] { work(); });
}

void SimulationRuntime::sendInput(InputEvent event) {
  enqueueInput([this, event = std::move(event)](bool aborting) {
    if (aborting || !machine_) return;
    // Nobody waits for input: its failures are reported like a frame's.
    try {
      if (inputHook_ && inputHook_->filter(event, *machine_)) return;
      const auto* mouse = std::get_if<MouseInput>(&event);
      if (mouse != nullptr) {
        if (mouse->kind == MouseInput::kMove) tracker_.feedMotion(mouse->dx, mouse->dy);
        if (mouse->kind == MouseInput::kLeave) tracker_.forgetPointer();
      }
      if (std::holds_alternative<contracts::hardware::GamepadInput>(event)) return;
      machine_->sendInput(&event);
      if (mouse != nullptr && machine_->padOccupants() != lastPadOccupants_) checkInputChanged();
    } catch (const CoreError& error) {
      reportError("hardware", error.code(), error.what());
    } catch (const std::exception& error) {
      if (deps_.errorLog) {
        deps_.errorLog->record(
            {"runtime", "core.internal", error.what(), nlohmann::json{{"frame", frameCounter_}}});
      }
      reportError("runtime", "core.internal", "模拟器内部错误，详情已写入日志");
    }
  });
}

void SimulationRuntime::setInputHook(std::shared_ptr<contracts::runtime::InputHook> hook) {
  submit([this, hook = std::move(hook)]() mutable { inputHook_ = std::move(hook); });
}

void SimulationRuntime::setMachineRomSource(contracts::runtime::MachineRomSource source) {
  submit([this, source = std::move(source)]() mutable { romSource_ = std::move(source); });
}

void SimulationRuntime::setFamilyKeyboard(bool attached) {
  submit([this, attached] {
    if (attached == familyKeyboard_) return;
    familyKeyboard_ = attached;
    if (!machine_) return;
    machine_->setFamilyKeyboard(attached);
    if (inputHook_) inputHook_->reset();
    checkInputChanged();
  });
}

void SimulationRuntime::setColorSwitch(bool on) {
  submit([this, on] {
    colorSwitchOn_ = on;
    if (machine_) machine_->setColorSwitch(on);
    publishStatus();
  });
}

void SimulationRuntime::inputDevicesChanged() {
  submit([this] {
    if (machine_) checkInputChanged();
  });
}

std::uint32_t SimulationRuntime::padPortCount() {
  return submit([this]() -> std::uint32_t {
    if (!machine_) return 0;
    const std::int32_t ports = machine_->controllerPortCount();
    return ports > 0 ? static_cast<std::uint32_t>(ports) : 0;
  });
}

void SimulationRuntime::setPadButtons(std::uint32_t port, std::uint8_t buttons) {
  submit([this, port, buttons] {
    if (!machine_) return;
    const std::int32_t ports = machine_->controllerPortCount();
    if (ports > 0 && port < static_cast<std::uint32_t>(ports)) machine_->setPad(port, buttons);
  });
}

FrameImage SimulationRuntime::captureFrame() {
  return submit([this] {
    FrameImage image;
    if (!machine_) return image;
    const PpuFrame picture = machine_->frame();
    if (picture.width == 0 || picture.height == 0 || picture.pixels == nullptr) return image;
    image.width = picture.width;
    image.height = picture.height;
    image.pixels.assign(picture.pixels, picture.pixels + picture.pixelCount);
    return image;
  });
}

void SimulationRuntime::inspect(const std::function<void(DebugContext&)>& work) {
  submit([this, &work] {
    if (!machine_) throw CoreError("runtime.noCartridge", "还没有装入卡带");
    if (!machine_->isPowered()) throw CoreError("runtime.notPowered", "主机没有通电");
    MachineDebugger* debugger = machine_->debugger();
    if (debugger == nullptr) throw CoreError("runtime.debugUnsupported", "当前主机型号不支持调试");
    DebugContext context{*machine_, *debugger, cartridge_.get()};
    work(context);
    notifyObserver();
  });
}

void SimulationRuntime::setObserver(std::function<void(DebugContext&)> observer) {
  submit([this, observer = std::move(observer)]() mutable { observer_ = std::move(observer); });
}

}  // namespace velbra::logic::runtime
