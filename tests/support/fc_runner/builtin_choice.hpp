#pragma once
// The product's way to a cartridge for the test runner: the header read into a cartridge
// image, the built-in plug-in registry's match, and that plug-in's chip.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "fc_runner/test_rom_runner.hpp"

namespace velbra::fctest {

struct BuiltInChoice {
  std::string pluginId;
  TestRomRunner runner;
};

// Throws CoreError as the product does: "hardware.invalidArgument" for a bad header,
// "mappers.noMatch" / "mappers.conflict" when no single built-in plug-in serves the file.
BuiltInChoice runnerOnBuiltInPlugin(std::span<const std::uint8_t> inesFile,
                                    const std::filesystem::path& pluginFolder);

}  // namespace velbra::fctest
