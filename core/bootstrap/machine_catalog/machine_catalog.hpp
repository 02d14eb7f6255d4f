#pragma once
// The runtime's machine factory: the FC host for a cartridge, and a whole learning machine
// from its ROM. The catalog owns the media that outlive any one machine (the tape deck and
// floppy drives A and B), so a tape or disk stays in when the user switches models, and hands
// them to every machine it builds.
//
// Every learning-machine model is known here; a model whose machine class does not exist yet
// is refused with "machines.unsupported" naming it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "contracts/hardware/cartridge_device.hpp"
#include "contracts/hardware/floppy_drive.hpp"
#include "contracts/hardware/machine.hpp"
#include "contracts/hardware/printer.hpp"
#include "contracts/runtime/machine_factory.hpp"
#include "logic/hardware/storage/floppy/standard_floppy_drive.hpp"
#include "logic/hardware/storage/tape/tape_deck.hpp"

namespace velbra::bootstrap {

struct FloppyDrivePair {
  std::shared_ptr<logic::hardware::StandardFloppyDrive> a;
  std::shared_ptr<logic::hardware::StandardFloppyDrive> b;
};

class MachineCatalog final : public contracts::runtime::MachineFactory {
 public:
  // Any argument may be empty.
  MachineCatalog(std::shared_ptr<const contracts::hardware::HardwareCatalog> hardwareCatalog,
                 std::shared_ptr<contracts::hardware::PrinterOutput> printerOutput,
                 std::shared_ptr<contracts::hardware::FloppyActivity> floppyActivity);

  // Only "fc" (exactly): "runtime.hostUnsupported" otherwise.
  std::unique_ptr<contracts::hardware::Machine> createHost(const std::string& model) override;
  std::unique_ptr<contracts::hardware::Machine> createMachine(
      const std::string& model, std::span<const std::uint8_t> rom,
      const contracts::runtime::MachineOptions& options) override;

  // For the media services.
  FloppyDrivePair floppyDrives() const { return {driveA_, driveB_}; }
  const std::shared_ptr<logic::hardware::TapeDeck>& tapeDeck() const { return tapeDeck_; }

 private:
  const std::shared_ptr<contracts::hardware::PrinterOutput> printerOutput_;
  const std::shared_ptr<contracts::hardware::FloppyActivity> floppyActivity_;
  const std::shared_ptr<logic::hardware::TapeDeck> tapeDeck_;
  const std::shared_ptr<logic::hardware::StandardFloppyDrive> driveA_;
  const std::shared_ptr<logic::hardware::StandardFloppyDrive> driveB_;
  const std::shared_ptr<const contracts::hardware::HardwareCatalog> hardwareCatalog_;
};

}  // namespace velbra::bootstrap
