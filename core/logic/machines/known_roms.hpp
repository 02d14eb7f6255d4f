#pragma once
// The known ROM dumps of the learning machines: which model and version a CRC-32 names. The
// CRC-32 is the common one of shared/crc32.hpp over the whole image (or, for the models whose
// ROM may carry extra data, over its program part).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velbra::logic::machines {

struct KnownRom {
  std::uint32_t crc32 = 0;
  std::string_view machine;  // a model id
  std::string_view label;    // the version shown to the user
};

// Every row, in search order; no CRC-32 occurs twice.
std::span<const KnownRom> knownRoms() noexcept;

std::optional<KnownRom> findKnownRom(std::uint32_t crc) noexcept;
// The row's label, or `fallback` when the CRC-32 is not known.
std::string knownRomLabel(std::uint32_t crc, std::string_view fallback);

}  // namespace velbra::logic::machines
