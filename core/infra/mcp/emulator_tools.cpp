#include "infra/mcp/emulator_tools.hpp"

#include <iterator>

namespace velbra::infra::debug {

std::vector<McpTool> buildEmulatorTools(const RequestDispatcher& dispatcher) {
  std::vector<McpTool> tools;
  tools.push_back(makeRunTool(dispatcher));
  tools.push_back(makeStepTool(dispatcher));
  tools.push_back(makeBreakTool(dispatcher));
  tools.push_back(makeSpeedTool(dispatcher));
  tools.push_back(makeInspectTool(dispatcher));
  tools.push_back(makeScreenTool(dispatcher));
  tools.push_back(makeInputTool(dispatcher));
  for (auto* group : {&buildRecordTools, &buildMachineTools, &buildMediaTools}) {
    auto more = (*group)(dispatcher);
    tools.insert(tools.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
  }
  return tools;
}

}  // namespace velbra::infra::debug
