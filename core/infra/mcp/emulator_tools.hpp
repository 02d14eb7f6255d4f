#pragma once
// The sixteen emulator tools, built once per debug server in their tools/list order, and the
// text formats of the tools that turn raw results into something an agent reads.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "infra/mcp/mcp_tool.hpp"

namespace velbra::infra::debug {

std::vector<McpTool> buildEmulatorTools(const RequestDispatcher& dispatcher);

// The groups, each in list order.
McpTool makeRunTool(const RequestDispatcher& dispatcher);
McpTool makeStepTool(const RequestDispatcher& dispatcher);
McpTool makeBreakTool(const RequestDispatcher& dispatcher);
McpTool makeSpeedTool(const RequestDispatcher& dispatcher);
McpTool makeInspectTool(const RequestDispatcher& dispatcher);
McpTool makeScreenTool(const RequestDispatcher& dispatcher);
McpTool makeInputTool(const RequestDispatcher& dispatcher);
// emu_record (with its registry), emu_profile, emu_events.
std::vector<McpTool> buildRecordTools(const RequestDispatcher& dispatcher);
// emu_status, emu_load, emu_power, emu_state.
std::vector<McpTool> buildMachineTools(const RequestDispatcher& dispatcher);
// emu_floppy, emu_tape.
std::vector<McpTool> buildMediaTools(const RequestDispatcher& dispatcher);

// Rows of 16 bytes: address, hex column (an extra blank after the eighth byte) and ASCII.
std::string hexDump(const std::vector<std::uint8_t>& bytes, std::uint64_t base);
// "NN=#RRGGBB" per RGBA entry, eight to a line.
std::string paletteText(const std::vector<std::uint8_t>& bytes);

struct TypedKey {
  std::string code;  // KeyboardEvent.code
  bool shift = false;
};
// Keys of a text on a US layout; machines whose keyboards start in capitals invert the letters'
// Shift. Refuses the first character that has no key, before anything is pressed.
std::vector<TypedKey> typedKeys(std::string_view text, bool upperCaseFirst);
bool isUpperCaseFirstMachine(std::string_view machine);
// A mask 0 to 255 or an array of button names.
std::uint8_t padMask(const McpParams& params);

}  // namespace velbra::infra::debug
