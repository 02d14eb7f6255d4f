#pragma once
// Plug-in cartridges for the test machine: an iNES file as the cartridge image the plug-in
// chip is built from, a plug-in from its manifest text and script, and the two manifests the
// from-outside runs use (NROM without a script, MMC3 on its native circuit).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "contracts/mappers/cartridge_image.hpp"
#include "contracts/mappers/script_limits.hpp"
#include "infra/mappers/chip/mapper_chip.hpp"
#include "infra/mappers/loaded_plugin.hpp"

namespace velbra::fctest {

// Header fields, CRCs and ROM bytes; NES 2.0 RAM sizes when the header is NES 2.0.
// Throws CoreError "hardware.invalidArgument" as parseInes does.
contracts::mappers::CartridgeImage cartridgeImageOf(std::span<const std::uint8_t> inesFile);

// The manifest through the product's reader ("mappers.invalidPackage" on a fault).
std::shared_ptr<const infra::mappers::LoadedPlugin> loadPlugin(std::string_view manifestJson,
                                                               std::string script = {});

// 16 or 32 KiB of PRG ROM at $8000, 8 KiB of PRG RAM at $6000, 8 KiB of CHR ROM or RAM, the
// header's mirroring.
std::string nromManifest();
// The MMC3 circuit wired to four 8 KiB PRG windows, eight 1 KiB CHR windows, the mirroring
// and the RAM window at $6000.
std::string mmc3Manifest();

// The product's script limits with a wall-clock limit of 10 s instead of 50 ms: a sanitizer
// build on a busy machine can take longer than 50 ms to compile a module. The limits
// themselves are tested on the script context.
contracts::mappers::ScriptLimits testScriptLimits();

// The plug-in chip on a machine, with the standard circuit catalog and testScriptLimits().
std::unique_ptr<infra::mappers::MapperChip> makePluginChip(
    std::shared_ptr<const infra::mappers::LoadedPlugin> plugin,
    const contracts::mappers::CartridgeImage& image, contracts::hardware::IrqOutput& irq,
    contracts::hardware::CartridgeHost& host);

}  // namespace velbra::fctest
