#pragma once
// How the runtime obtains a machine: a cartridge host by model id, or a whole machine from
// its ROM. Failures are the catalog's CoreErrors.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "contracts/hardware/machine.hpp"

namespace velbra::contracts::runtime {

struct MachineOptions {
  bool z80Card = false;
  bool ramCard128 = false;
  bool operator==(const MachineOptions&) const = default;
};

class MachineFactory {
 public:
  virtual ~MachineFactory() = default;
  virtual std::unique_ptr<hardware::Machine> createHost(const std::string& model) = 0;
  virtual std::unique_ptr<hardware::Machine> createMachine(const std::string& model,
                                                           std::span<const std::uint8_t> rom,
                                                           const MachineOptions& options) = 0;
};

}  // namespace velbra::contracts::runtime
