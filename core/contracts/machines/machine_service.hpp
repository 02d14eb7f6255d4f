#pragma once
// The machine models: their ROM versions, expansion cards and booting. Every operation may
// run on several request threads at once. Failures are CoreErrors with "machines." codes (and
// the runtime's, for a boot).

#include "contracts/machines/machine_records.hpp"

namespace velbra::contracts::machines {

class MachineService {
 public:
  virtual ~MachineService() = default;
  virtual MachinesListResult list() = 0;
  virtual MachinesSetRomResult setRom(const MachinesSetRomParams& params) = 0;
  virtual MachinesSetRomsResult setRoms(const MachinesSetRomsParams& params) = 0;
  virtual MachinesListRomsResult listRoms(const MachinesListRomsParams& params) = 0;
  virtual MachinesSetRomResult selectRom(const MachinesSelectRomParams& params) = 0;
  virtual MachinesSetRomResult removeRom(const MachinesListRomsParams& params) = 0;
  virtual MachinesBootResult boot(const MachinesBootParams& params) = 0;
  virtual MachinesBootResult bootWithRom(const MachinesBootWithRomParams& params) = 0;
  virtual MachinesSetRomResult setCard(const MachinesSetCardParams& params) = 0;
};

}  // namespace velbra::contracts::machines
