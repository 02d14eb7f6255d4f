#pragma once
// The shell's side of the learning machines' ROMs: the machine list with each machine's current
// ROM, the stored versions of one machine, adding a file, a folder or the ROM pack, cancelling a
// machine's ROM and opening the ROM folder. The list follows "machines.changed" and the core's
// status; the version chooser ("machines.versions") is opened and closed from here.

#include <functional>
#include <string>
#include <vector>

#include "velbra/shell/contracts/core_gateway.hpp"
#include "velbra/shell/contracts/machines/rom_model.hpp"
#include "velbra/shell/contracts/request_broker.hpp"
#include "velbra/shell/contracts/rom_archive.hpp"
#include "velbra/shell/contracts/shell_api.hpp"
#include "velbra/shell/logic/controller_frame.hpp"
#include "velbra/shell/logic/machines/rom_readers.hpp"

namespace velbra::win32::logic {

class RomController final : public contracts::RomModel {
 public:
  RomController(contracts::RequestBroker& broker, contracts::CoreGateway& gateway,
                contracts::RomArchiveSource& archive);

  // Subscribes to "machines.changed", the core status and the download progress, then loads.
  std::function<void()> attach(contracts::ShellApi& shell);

  contracts::RomView view() const override;
  contracts::RomChoiceView choiceView() const override;
  void choose(const std::string& machine) override;
  void pickVersion(const std::string& fileName) override;
  void addFileManually() override;
  void chooseDirectory() override;
  void download() override;
  void remove(const std::string& machine) override;
  void openDirectory() override;
  std::function<void()> subscribe(std::function<void()> listener) override;

 private:
  void load();
  void chooseFile(const std::string& machine);
  void onStatus(const contracts::CoreStatus& status);
  void onProgress(double value);
  void resetOnDetach();
  const MachineRomState* findMachine(const std::string& id) const;
  std::string nameOf(const std::string& id) const;

  contracts::RomArchiveSource& archive_;
  std::int32_t status_ = contracts::kRomListIdle;
  std::string errorText_;
  std::vector<MachineRomState> machines_;
  contracts::RomChoiceView choice_;
  bool downloading_ = false;
  double progress_ = 0;
  RefreshGeneration listLoads_;
  // Last: destroyed first, so no callback outlives the state above.
  ControllerFrame frame_;
};

}  // namespace velbra::win32::logic
