#pragma once
// The checks and readers every declared device runs over its declaration, so that all device
// types report faults in the same words. Every check answers empty text for "no error".

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "contracts/hardware/device_declaration.hpp"

namespace velbra::logic::hardware {

using contracts::hardware::DeviceDeclaration;

// Kind words for the kind checks.
inline constexpr std::string_view kTextKind = "文字";
inline constexpr std::string_view kBooleanKind = "布尔值";
inline constexpr std::string_view kIntegerKind = "整数";

// The first option (in name order) that is not allowed.
std::string unknownOptionMessage(const DeviceDeclaration& declaration,
                                 std::span<const std::string_view> allowed);
std::string textOptionError(const DeviceDeclaration& declaration, std::string_view name,
                            std::string_view kindWord);
std::string booleanOptionError(const DeviceDeclaration& declaration, std::string_view name,
                               std::string_view kindWord);
std::string integerOptionError(const DeviceDeclaration& declaration, std::string_view name,
                               std::string_view kindWord);

std::string textOption(const DeviceDeclaration& declaration, std::string_view name,
                       std::string_view fallback);
std::int64_t integerOption(const DeviceDeclaration& declaration, std::string_view name,
                           std::int64_t fallback);
bool booleanOption(const DeviceDeclaration& declaration, std::string_view name);

// The first route naming a register the device does not offer.
std::string registerNameError(const DeviceDeclaration& declaration,
                              std::span<const std::string_view> readable,
                              std::span<const std::string_view> writable);
std::string joinNames(std::span<const std::string_view> names);
std::string joinNames(std::span<const std::string> names);

std::string findKeymapEntry(const std::map<std::string, std::string>& keymap,
                            std::string_view hostKey);

// Raises std::out_of_range: typeName + " 没有这个寄存器：" + registerName.
[[noreturn]] void throwNoSuchRegister(std::string_view typeName, std::string_view registerName);

}  // namespace velbra::logic::hardware
