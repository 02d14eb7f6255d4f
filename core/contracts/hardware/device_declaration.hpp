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

struct AddressRoute {
  std::string read;   // empty when absent
  std::string write;  // empty when absent
  bool operator==(const AddressRoute&) const = default;
};

struct DeviceDeclaration {
  std::string id;
  std::string device;
  // Both maps compare names byte by byte.
  std::map<std::string, OptionValue> options;
  std::map<std::string, std::string> keymap;  // host key name -> device key name
  std::vector<AddressRoute> routes;
};

}  // namespace velbra::contracts::hardware
