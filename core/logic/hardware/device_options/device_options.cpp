/*
 * Checks a device declaration's options and register routes, and reads single options out of it.
 * The checks stop at the first fault and describe it. The kind checks and the readers look options
 * up by name in the same way but treat a wrong kind differently: a check reports it, a reader
 * quietly gives its fallback. A caller that wants a mistyped option reported must therefore run
 * the check as well as the reader.
 */
#include "logic/hardware/device_options/device_options.hpp"

#include <algorithm>
#include <stdexcept>

namespace velbra::logic::hardware {
namespace {

bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

template <typename Kind>
std::string kindError(const DeviceDeclaration& declaration, std::string_view name,
                      std::string_view kindWord) {
  const auto found = declaration.options.find(std::string(name));
  // A missing option passes: this checks the kind of what is there, not that it is there.
  if (found == declaration.options.end() || std::holds_alternative<Kind>(found->second)) return {};
  return "选项 " + std::string(name) + " 必须是" + std::string(kindWord);
}

template <typename Kind>
const Kind* optionOf(const DeviceDeclaration& declaration, std::string_view name) {
  const auto found = declaration.options.find(std::string(name));
  if (found == declaration.options.end()) return nullptr;
  // Null for another kind too, so readers cannot tell a mistyped option from an absent one. The
  // pointer leads into the declaration.
  return std::get_if<Kind>(&found->second);
}

template <typename Name>
std::string join(std::span<const Name> names) {
  std::string joined;
  for (const auto& name : names) {
    if (!joined.empty()) joined += "、";
    joined += name;
  }
  return joined;
}

}  // namespace

std::string unknownOptionMessage(const DeviceDeclaration& declaration,
                                 std::span<const std::string_view> allowed) {
  for (const auto& [name, value] : declaration.options) {
    if (!contains(allowed, name)) return "不认识的选项：" + name;
  }
  return {};
}

std::string textOptionError(const DeviceDeclaration& declaration, std::string_view name,
                            std::string_view kindWord) {
  return kindError<std::string>(declaration, name, kindWord);
}

std::string booleanOptionError(const DeviceDeclaration& declaration, std::string_view name,
                               std::string_view kindWord) {
  return kindError<bool>(declaration, name, kindWord);
}

std::string integerOptionError(const DeviceDeclaration& declaration, std::string_view name,
                               std::string_view kindWord) {
  // The held alternative must match exactly: a bool is not taken as an integer.
  return kindError<std::int64_t>(declaration, name, kindWord);
}

std::string textOption(const DeviceDeclaration& declaration, std::string_view name,
                       std::string_view fallback) {
  const auto* text = optionOf<std::string>(declaration, name);
  return text ? *text : std::string(fallback);
}

std::int64_t integerOption(const DeviceDeclaration& declaration, std::string_view name,
                           std::int64_t fallback) {
  const auto* integer = optionOf<std::int64_t>(declaration, name);
  return integer ? *integer : fallback;
}

bool booleanOption(const DeviceDeclaration& declaration, std::string_view name) {
  const auto* flag = optionOf<bool>(declaration, name);
  // Absent, mistyped and false all read as false.
  return flag && *flag;
}

std::string registerNameError(const DeviceDeclaration& declaration,
                              std::span<const std::string_view> readable,
                              std::span<const std::string_view> writable) {
  for (const auto& route : declaration.routes) {
    // An empty name means the route has nothing to check on that side. The read name comes first,
    // so a route wrong on both sides reports its read.
    if (!route.read.empty() && !contains(readable, route.read)) {
      return "读寄存器只能是 " + joinNames(readable) + "：" + route.read;
    }
    if (!route.write.empty() && !contains(writable, route.write)) {
      return "写寄存器只能是 " + joinNames(writable) + "：" + route.write;
    }
  }
  return {};
}

std::string joinNames(std::span<const std::string_view> names) {
  return join(names);
}
std::string joinNames(std::span<const std::string> names) {
  return join(names);
}

std::string findKeymapEntry(const std::map<std::string, std::string>& keymap,
                            std::string_view hostKey) {
  const auto found = keymap.find(std::string(hostKey));
  // A key without an entry stands for itself. The lookup is a single step: with A to B and B to C,
  // A gives B.
  return found == keymap.end() ? std::string(hostKey) : found->second;
}

void throwNoSuchRegister(std::string_view typeName, std::string_view registerName) {
  throw std::out_of_range(std::string(typeName) + " 没有这个寄存器：" + std::string(registerName));
}

}  // namespace velbra::logic::hardware
