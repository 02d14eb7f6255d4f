#pragma once
// A generic cartridge around one mapper circuit, driven the way the product's cartridge
// runtime drives circuits: PRG ROM, CHR ROM or RAM, 8 KB of PRG RAM at $6000 and the
// circuit's IRQ through the cartridge's own IRQ mixer.
//
// What the circuit can rely on:
// - power-on calls powerOn, then the banks are read; a soft reset calls reset, then the same;
// - translatesPatternAddresses and suppliesPpuReads are asked once, at construction;
// - a CPU write to $8000-$FFFF goes to writeRegister, then the banks are re-read unless
//   writeReach said the write moves no bank (kNothing, kCounter);
// - a circuit that answers no reads (answersReads) has the RAM at $6000 read straight;
// - every PPU address the slot reports goes to ppuAddressObserved, then takeMappingChanged,
//   and the banks are re-read when it answers true;
// - program windows i cover $8000 + i * bankSize(program, $8000) and get bankFor there;
//   character windows i cover i * bankSize(character, 0); bank numbers wrap modulo the
//   storage's bank count; a bank size of 0 leaves that bus unbanked;
// - mirroring comes from the circuit when it answers one and the header is not four-screen,
//   else from the header;
// - with ramProtect wired, the circuit's "ramProtect" field (bit 7 enable, bit 6 write
//   protect) switches the RAM window.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "contracts/hardware/mapper_circuit.hpp"
#include "contracts/hardware/state_stream.hpp"
#include "fc_runner/fc_cartridge.hpp"
#include "fc_runner/ines_image.hpp"

namespace velbra::fctest {

// The cartridge's IRQ: asserted while any circuit source is; drives the machine's cartridge
// IRQ output.
class CartridgeIrqMixer final : public contracts::hardware::SignalLine {
 public:
  explicit CartridgeIrqMixer(contracts::hardware::IrqOutput& machineIrq) : out_(&machineIrq) {}
  std::uint32_t addSource() override;
  void set(std::uint32_t source, bool asserted) override;
  bool asserted() const override { return mask_ != 0; }

 private:
  contracts::hardware::IrqOutput* out_;
  std::uint32_t sources_ = 0;
  std::uint32_t mask_ = 0;
};

class CircuitCartridge final : public FcCartridge {
 public:
  struct Options {
    bool ramProtectWired = false;  // read the circuit's "ramProtect" for the RAM window
  };
  // Builds the circuit on the cartridge's IRQ mixer.
  using CircuitMaker = std::unique_ptr<contracts::hardware::MapperCircuit> (*)(
      contracts::hardware::SignalLine& irq, const CartridgeWiring& wiring);

  // Throws CoreError "hardware.invalidArgument" for storage sizes the windows cannot map.
  CircuitCartridge(InesImage image, const CartridgeWiring& wiring, CircuitMaker makeCircuit,
                   Options options);
  CircuitCartridge(const CircuitCartridge&) = delete;
  CircuitCartridge& operator=(const CircuitCartridge&) = delete;

  contracts::hardware::BusDevice& cpuSide() override { return cpuSide_; }
  contracts::hardware::BusDevice& ppuSide() override { return ppuSide_; }
  contracts::hardware::NametableMapping nametableMapping(std::uint16_t ppuAddress) override;
  void reset(bool hard) override;
  void input(const contracts::hardware::InputEvent* /*event*/) override {}
  bool wantsPpuAddresses() const override { return circuit_->watchesPpuAddresses(); }
  void ppuAddressObserved(std::uint16_t address) override;
  // A filter circuit remaps nothing by what it hears: the addresses are only passed on.
  contracts::hardware::MapperCircuit* a12Circuit() override {
    return circuit_->a12Filter() != nullptr ? circuit_.get() : nullptr;
  }
  const contracts::hardware::PpuAddressSet* watchedPpuAddresses() const override {
    return circuit_->watchedPpuAddresses();
  }
  // The RAM and the open addresses below $8000 are out of the picture unit's sight.
  contracts::hardware::WriteReach cpuWriteReach(std::uint16_t address,
                                                std::uint8_t value) const override {
    if (address < 0x8000) return contracts::hardware::WriteReach::kNothing;
    return circuit_->writeReach(address, value);
  }
  void saveState(std::vector<std::uint8_t>& out) const override;
  void loadState(contracts::hardware::StateReader& in) override;
  const contracts::hardware::CartridgeView* view() const override { return &view_; }
  void setViewListener(contracts::hardware::CartridgeViewListener* listener) override {
    viewListener_ = listener;
  }

  const std::vector<std::uint8_t>& workRam() const override { return workRam_; }
  contracts::hardware::MapperCircuit& circuit() { return *circuit_; }
  bool irqAsserted() const { return irqMixer_.asserted(); }
  // Storage offsets the windows map now: PRG per 8 KB from $8000, CHR per 1 KB.
  std::uint32_t prgOffset(std::uint16_t address) const {
    return prgPages_[(address >> 13) & 3] + (address & 0x1FFFu);
  }
  std::uint32_t chrOffset(std::uint16_t address) const {
    return chrPages_[(address >> 10) & 7] + (address & 0x3FFu);
  }

 private:
  class CpuSide final : public contracts::hardware::BusDevice {
   public:
    explicit CpuSide(CircuitCartridge& cart) : cart_(cart) {}
    contracts::hardware::BusValue read(std::uint16_t address) override;
    void write(std::uint16_t address, std::uint8_t value) override;
    contracts::hardware::BusValue peek(std::uint16_t address) override;

   private:
    CircuitCartridge& cart_;
  };

  class PpuSide final : public contracts::hardware::BusDevice {
   public:
    explicit PpuSide(CircuitCartridge& cart) : cart_(cart) {}
    contracts::hardware::BusValue read(std::uint16_t address) override;
    void write(std::uint16_t address, std::uint8_t value) override;
    contracts::hardware::BusValue peek(std::uint16_t address) override;

   private:
    CircuitCartridge& cart_;
  };

  class Video final : public contracts::hardware::CircuitVideo {
   public:
    explicit Video(CircuitCartridge& cart) : cart_(cart) {}
    std::uint8_t nametableByte(std::uint16_t address) override;
    std::uint8_t characterByte(std::uint32_t offset) override;
    std::uint8_t circuitByte(std::uint32_t /*offset*/) override { return 0; }

   private:
    CircuitCartridge& cart_;
  };

  void rereadBanks();
  void updateView();
  std::uint16_t patternAddress(std::uint16_t address);

  InesImage image_;
  std::vector<std::uint8_t> chr_;  // ROM or RAM
  bool chrIsRam_ = false;
  std::vector<std::uint8_t> workRam_;
  std::vector<std::uint8_t> fourScreenRam_;  // empty unless the header asks for four screens
  CartridgeIrqMixer irqMixer_;
  std::unique_ptr<contracts::hardware::MapperCircuit> circuit_;
  Options options_;
  bool translates_ = false;
  bool supplies_ = false;
  bool ramInView_ = false;  // the circuit answers no reads: the RAM's pages are shown
  std::array<std::uint32_t, 4> prgPages_{};
  std::array<std::uint32_t, 8> chrPages_{};
  std::optional<contracts::hardware::Mirroring> circuitMirroring_;
  bool ramEnabled_ = true;
  bool ramWritable_ = true;
  CpuSide cpuSide_{*this};
  PpuSide ppuSide_{*this};
  Video video_{*this};
  contracts::hardware::CartridgeView view_;
  bool viewBuilt_ = false;
  contracts::hardware::CartridgeViewListener* viewListener_ = nullptr;
};

}  // namespace velbra::fctest
