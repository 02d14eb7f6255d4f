#pragma once
// The nineteen machine models: the classic FC, which starts from a cartridge, and the learning
// machines and Apple II models, which boot from a ROM image the user adds. The table is
// constant; its order is the order of machines.list.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "logic/machines/known_roms.hpp"

namespace velbra::logic::machines {

struct MachineSpec {
  std::string_view id;
  std::string_view name;  // the display name, also the first word of most messages
  bool needsRom = false;
  bool supported = false;
  std::uint64_t romSize = 0;
  std::uint64_t extraRomSize = 0;  // bytes that may follow the ROM; 0 = none
  std::uint32_t expansionSlots = 0;
  bool z80CardAvailable = false;
  bool ramCard128Available = false;
  bool secondFloppy = false;

  // "machines.romInvalid" naming the sizes allowed and the size given.
  void checkRomSize(std::uint64_t size) const;
};

std::span<const MachineSpec> machineTable() noexcept;

// Exact id; null when there is no such model.
const MachineSpec* findMachineSpec(std::string_view id) noexcept;
// "machines.notFound" when there is no such model.
const MachineSpec& requireMachineSpec(std::string_view id);

// The name's last four bytes, in ASCII lower case, must be ".rom" ("machines.romInvalid").
void checkRomExtension(std::string_view fileName);

// The known dump of this very model in the image: the whole image's CRC-32, or, for an image
// of ROM plus extra data, its program part's. A dump of another model does not count.
std::optional<KnownRom> identifyRom(std::span<const std::uint8_t> image, const MachineSpec& spec);

// The identified dump's label, else the label of whatever dump the whole image is, else
// `fallback` (the file name).
std::string romLabelFor(std::span<const std::uint8_t> image, std::string_view fallback,
                        const MachineSpec& spec);

}  // namespace velbra::logic::machines
