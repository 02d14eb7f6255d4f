#pragma once
// One device a cartridge plug-in declares: its type name, options, host key map and, for
// devices in the cartridge address range, the routes that name its registers.

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace velbra::contracts::hardware {

// The alternatives' order is their tag: boolean 0, integer 1, text 2.
using OptionValue = std::variant<bool, std::int64_t, std::string>;

// An access at bus address a takes the route when (a & mask) == address.
struct AddressRoute {
  std::string read;   // empty when absent
  std::string write;  // empty when absent
  std::uint16_t address = 0;
  std::uint16_t mask = 0xFFFF;
  bool operator==(const AddressRoute&) const = default;
};

struct DeviceDeclaration {
  std::string id;
  std::string device;
  // Both maps compare names byte by byte.
  std::map<std::string, OptionValue> options;
  std::map<std::string, std::string> keymap;  // host key name -> device key name
  // Bus devices only: the CPU addresses the device occupies and their routes. No routes: the
  // device occupies no addresses (range {0, 0}) and is reached only from the script.
  std::vector<AddressRoute> routes;
  std::uint16_t rangeStart = 0;
  std::uint16_t rangeEnd = 0;  // inclusive
};

}  // namespace velbra::contracts::hardware
