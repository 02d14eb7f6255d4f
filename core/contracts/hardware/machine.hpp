#pragma once
// A whole emulated machine as the runtime drives it (Machine), what a scripted cartridge sees
// of it (CartridgeHost), and its face for the inspector and the step command
// (MachineDebugger). Defaults are the answers of a machine that lacks the feature.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/hardware/breakpoint.hpp"
#include "contracts/hardware/cpu.hpp"
#include "contracts/hardware/debug_records.hpp"
#include "contracts/hardware/input.hpp"
#include "contracts/hardware/input_port_device.hpp"
#include "contracts/hardware/recorder.hpp"
#include "contracts/hardware/state_field.hpp"
#include "contracts/hardware/video.hpp"

namespace velbra::contracts::hardware {

class CartridgeDevice;
class CartridgeSlot;
class MasterClock;
class FloppyDrive;
class IrqOutput;
class MachineDebugger;
class PrinterControl;
class Scheduler;
class TapeControl;
class TapeLine;
struct CartridgeHardware;

struct MemorySpace {
  std::string id;  // "cpu", "ppu", "board.ram", "chip.oam", ...
  std::string description;
  std::uint64_t size = 0;
  bool writable = false;
  bool operator==(const MemorySpace&) const = default;
};

// What answers a bus address.
struct AddressTarget {
  std::string kind;          // "ram", "rom", "register", "none", "cartridge" (ask the cartridge)
  std::string region;        // storage space id or owning chip ("chip.ppu"); empty for none
  std::uint64_t offset = 0;  // in the storage, or register index in its group
  std::string description;
  bool operator==(const AddressTarget&) const = default;
};

class CartridgeHost {
 public:
  virtual ~CartridgeHost() = default;
  virtual std::int32_t controllerPortCount() const { return 1; }
  // "hardware.portNotFound" for a port out of range.
  virtual void setPad(std::uint32_t port, std::uint8_t buttons) = 0;
  virtual TapeLine* tapeLine() { return nullptr; }
  virtual Scheduler* scheduler() { return nullptr; }
  virtual std::int64_t masterClocksPerCpuCycle() const { return 1; }
  // A device the cartridge declared, by its declaration id.
  virtual CartridgeDevice* findDevice(std::string_view /*name*/) { return nullptr; }
};

class Machine : public CartridgeHost {
 public:
  virtual void powerOn() = 0;
  virtual void powerOff() = 0;
  // The reset button; nothing while off.
  virtual void reset() = 0;
  virtual bool isPowered() const = 0;
  // At least n master clocks' worth of whole instructions, then every lazy chip caught up.
  virtual void runMasterCycles(std::int64_t n) = 0;
  // Until the video unit completes a frame; stops early at a breakpoint.
  virtual void runFrame() = 0;
  // The frame in progress run on to `part` / `parts` of its length (0 < part < parts) by
  // runFrame's own ways, never past its end, so that its sound can be taken before the frame is
  // done. kWhole when nothing ran (the machine runs whole frames only, or its debugger's checks
  // are armed): runFrame runs the rest. kEnded when the frame ended within the part, counted as
  // runFrame counts it; runFrame then would run the next one.
  enum class FramePart { kWhole, kRan, kEnded };
  virtual FramePart runFramePart(std::uint32_t /*part*/, std::uint32_t /*parts*/) {
    return FramePart::kWhole;
  }
  // Valid until the machine runs again; all zero before the first completed frame.
  virtual PpuFrame frame() const = 0;
  virtual double framesPerSecond() const = 0;
  virtual std::int32_t audioSampleRate() const { return 48000; }
  // Replaces the vector's contents with the samples produced since the last call.
  virtual void collectAudio(std::vector<float>& samples) = 0;
  virtual void sendInput(const InputEvent* event) = 0;
  virtual bool capturesKeyboard() const { return true; }
  virtual bool capturesMouse() const { return false; }
  virtual CpuRegisters cpuRegisters() const = 0;
  virtual MasterClock& clock() = 0;
  virtual CartridgeSlot& cartridgeSlot() = 0;
  virtual IrqOutput& irqOutput() = 0;
  virtual MachineDebugger* debugger() = 0;
  virtual std::int32_t floppyDriveCount() const { return 0; }
  virtual FloppyDrive* floppyDrive(std::int32_t /*index*/) { return nullptr; }
  virtual PrinterControl* printer() { return nullptr; }
  virtual std::vector<PadOccupant> padOccupants() const { return {}; }
  virtual TapeControl* tapeDeck() { return nullptr; }
  virtual void setFamilyKeyboard(bool /*attached*/) {}
  virtual bool hasColorSwitch() const { return false; }
  virtual void setColorSwitch(bool /*on*/) {}
  virtual void createCartridgeDevices(const CartridgeHardware& /*declaration*/) {}
  // "hardware.stateUnsupported" unless the machine saves state.
  virtual std::vector<std::uint8_t> saveState();
  virtual void loadState(std::span<const std::uint8_t> bytes);
};

class MachineDebugger {
 public:
  virtual ~MachineDebugger() = default;
  // Bus views first.
  virtual std::vector<MemorySpace> listSpaces() const = 0;
  // Side-effect free.
  virtual void readMemory(std::string_view space, std::uint32_t address,
                          std::span<std::uint8_t> out) = 0;
  // Bus views write through the real bus, with breakpoints muted.
  virtual void writeMemory(std::string_view space, std::uint32_t address,
                           std::span<const std::uint8_t> bytes) = 0;
  virtual AddressTarget resolve(std::string_view space, std::uint32_t address) = 0;
  virtual std::vector<std::string> stateModules() const = 0;
  virtual std::vector<StateField> getState(std::string_view module) = 0;
  virtual void setState(std::string_view module, const std::vector<StateField>& fields) = 0;
  virtual StepResult step(StepUnit unit, std::uint64_t count, bool stopAtBreakpoints) = 0;

  // The CPU debug kit's operations.
  virtual Breakpoint addBreakpoint(BreakpointKind kind, std::uint16_t start, std::uint16_t end,
                                   std::string_view condition) = 0;
  virtual std::optional<Breakpoint> updateBreakpoint(std::uint32_t id, std::optional<bool> enabled,
                                                     std::optional<std::string_view> condition) = 0;
  virtual bool removeBreakpoint(std::uint32_t id) = 0;
  virtual std::size_t clearBreakpoints() = 0;
  virtual std::vector<Breakpoint> listBreakpoints() const = 0;
  virtual BreakpointHit takeHit() = 0;
  virtual std::uint32_t startRecording(const RecorderSpec& spec) = 0;
  virtual RecordingContent stopRecording(std::uint32_t id) = 0;
  virtual RecorderSlice readRecording(std::uint32_t id, std::uint64_t from,
                                      std::uint32_t maxLines) const = 0;
  virtual std::vector<DisassembledInstruction> disassemble(std::uint16_t address,
                                                           std::uint32_t count) = 0;
  virtual void startCdl(std::uint64_t size, CdlAddressMapping mapping) = 0;
  virtual void stopCdl() = 0;
  virtual std::optional<std::vector<std::uint8_t>> cdlData() const = 0;
  virtual std::vector<CallFrame> callStack() const = 0;
  virtual void startProfiler() = 0;
  virtual void stopProfiler() = 0;
  virtual std::optional<ProfileReport> profile() const = 0;
  virtual bool startEventLog(std::uint32_t maxEvents) = 0;
  virtual bool stopEventLog() = 0;
  virtual std::optional<EventLogOutput> eventLog(std::optional<std::uint64_t> fromFrame,
                                                 std::uint32_t maxEvents) = 0;

  // The displayed colours, 4 bytes each (R, G, B, A).
  virtual std::vector<std::uint8_t> palette() const = 0;
};

}  // namespace velbra::contracts::hardware
