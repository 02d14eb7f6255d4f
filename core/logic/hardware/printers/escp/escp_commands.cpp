#include "logic/hardware/printers/escp/escp_commands.hpp"

#include <array>
#include <string_view>

namespace velbra::logic::hardware::escp {
namespace {

constexpr std::array<std::uint8_t, 256> buildParameterCounts() {
  std::array<std::uint8_t, 256> counts{};
  // Commands that act with one parameter, then those whose parameters are read and dropped
  // (typeface, pitch, underline and similar settings this printer renders without).
  for (char c : std::string_view("3AJCNb")) counts[static_cast<std::uint8_t>(c)] = 1;
  for (char c : std::string_view(" !%-/5IQRSUWaijklpqrstwx")) {
    counts[static_cast<std::uint8_t>(c)] = 1;
  }
  for (char c : std::string_view("$\\KLYZ?cef")) counts[static_cast<std::uint8_t>(c)] = 2;
  for (char c : std::string_view("*^(:X")) counts[static_cast<std::uint8_t>(c)] = 3;
  return counts;
}

constexpr std::array<std::uint8_t, 256> kParameterCounts = buildParameterCounts();

struct ModeEntry {
  std::uint8_t mode;
  BitImageMode density;
};

constexpr std::array<ModeEntry, 13> kBitImageModes = {{
    {0, {60, 8}},
    {1, {120, 8}},
    {2, {120, 8}},
    {3, {240, 8}},
    {4, {80, 8}},
    {5, {72, 8}},
    {6, {90, 8}},
    {7, {144, 8}},
    {32, {60, 24}},
    {33, {120, 24}},
    {38, {90, 24}},
    {39, {180, 24}},
    {40, {360, 24}},
}};

}  // namespace

std::uint8_t parameterCount(std::uint8_t command) {
  return kParameterCounts[command];
}

std::optional<BitImageMode> bitImageMode(std::uint8_t mode) {
  for (const ModeEntry& entry : kBitImageModes) {
    if (entry.mode == mode) return entry.density;
  }
  return std::nullopt;
}

}  // namespace velbra::logic::hardware::escp
