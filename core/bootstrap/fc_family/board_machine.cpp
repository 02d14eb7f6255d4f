#include "bootstrap/fc_family/board_machine.hpp"

#include "shared/core_error.hpp"

namespace velbra::bootstrap::fc_family {

namespace hw = contracts::hardware;

void BoardMachine::setPad(std::uint32_t port, std::uint8_t buttons) {
  if (port >= board_.joypadCount()) throw shared::CoreError("hardware.portNotFound", portMessage_);
  board_.joypad(port).setButtons(buttons);
}

std::vector<hw::StateField> BoardMachine::getState(std::string_view module) {
  if (module == "cpu") return board_.debugKit().cpuStateFields();
  if (module == "ppu") return ppuState();
  if (module != "board") throwNoSuchModule(module);
  return boardState();
}

void BoardMachine::setState(std::string_view module, const std::vector<hw::StateField>& fields) {
  if (module == "cpu") {
    board_.debugKit().setCpuState(fields);
    return;
  }
  if (module == "ppu" || module == "board") {
    throw shared::CoreError("hardware.invalidState", std::string(module) + " 的状态只读");
  }
  throwNoSuchModule(module);
}

}  // namespace velbra::bootstrap::fc_family
