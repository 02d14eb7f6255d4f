#pragma once
// The product's way to a cartridge for the test runner: the product's iNES / NES 2.0 header
// reader, the plug-in registry over the built-in folder with the product's script limits, its
// match, the hardware the matched rule declares, and the cartridge the registry builds from
// the package it loaded, behind the battery saves (kept in a temporary folder that lives as
// long as the runner).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "contracts/mappers/script_limits.hpp"
#include "fc_runner/test_rom_runner.hpp"

namespace velbra::fctest {

// Where a run remembers which of the folder's packages passed their trial, as the product
// remembers its built-in ones between starts: the same bytes under the same program are not
// tried again. An empty file or identity remembers nothing: every package is tried.
struct TrialMemory {
  std::filesystem::path file;
  std::string programIdentity;
};

struct BuiltInChoice {
  std::string pluginId;
  TestRomRunner runner;
};

// Throws CoreError as the product does: the header reader's codes for a bad file,
// "mappers.noMatch" / "mappers.conflict" when no single built-in plug-in serves it. When no
// plug-in matches and a package of the folder could not be loaded, that package's own error is
// thrown instead, with its file name in front of the message.
BuiltInChoice runnerOnBuiltInPlugin(std::span<const std::uint8_t> inesFile,
                                    const std::filesystem::path& pluginFolder,
                                    contracts::mappers::ScriptLimits limits = {},
                                    const TrialMemory& memory = {});

}  // namespace velbra::fctest
