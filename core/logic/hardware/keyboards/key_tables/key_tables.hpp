#pragma once
// Fixed tables that turn KeyboardEvent.code names into places on each emulated keyboard. A
// name may occur in several entries (all are applied) and several names may share a place.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velbra::logic::hardware {

// Family BASIC matrix: `bit` is the $4017 data bit (1 to 4) the key pulls low.
struct FamilyKeyEntry {
  std::string_view name;
  std::uint8_t row;     // 0 to 8
  std::uint8_t column;  // 0 or 1
  std::uint8_t bit;     // 1 to 4
};

// Subor matrix: bit n of the selected half shows on $4017 bit n + 1.
struct SuborKeyEntry {
  std::string_view name;
  std::uint8_t row;   // 1 to 13
  std::uint8_t half;  // 0 or 1
  std::uint8_t bit;   // 0 to 3
};

// Pyramid-family serial bit map of 13 bytes.
struct PyramidKeyEntry {
  std::string_view name;
  std::uint8_t byte;  // 0 to 12
  std::uint8_t bit;   // 0 to 7
};

// PC scan code set 1; keys sent with an E0 prefix carry bit 7.
struct PcScanEntry {
  std::string_view name;
  std::uint8_t code;
  bool special;  // a multi-byte sequence on a real keyboard
};

std::span<const FamilyKeyEntry> familyKeyTable();
std::span<const SuborKeyEntry> suborKeyTable();      // keys "subor", 97 entries
std::span<const SuborKeyEntry> bbgKeyTable();        // keys "bbg", 99 entries
std::span<const PyramidKeyEntry> pyramidKeyTable();  // protocol "pyramid", 101 entries
std::span<const PyramidKeyEntry> zechengKeyTable();  // "zecheng" and "kingwon", 97 entries
std::span<const PcScanEntry> pcScanTable();          // 104 entries

// Set-2 make code of a set-1 code (bit 7 ignored), 0 where there is none.
const std::array<std::uint8_t, 128>& set1ToSet2Table();

// First PC table entry with this name.
const PcScanEntry* findPcScanEntry(std::string_view name);

// The Family BASIC entries carrying one name, through a hash map built on first use.
std::span<const FamilyKeyEntry* const> familyKeyEntries(std::string_view name);

}  // namespace velbra::logic::hardware
