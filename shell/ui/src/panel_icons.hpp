#pragma once
// Ids in the toolkit's built-in icon table of the icons the side panels' buttons show.
#include <cstdint>

namespace velbra::win32::ui::icon {

inline constexpr std::uint16_t kChip = 23;
inline constexpr std::uint16_t kCassette = 25;
inline constexpr std::uint16_t kFloppy = 26;
inline constexpr std::uint16_t kFolder = 38;
inline constexpr std::uint16_t kOpenFolder = 39;
inline constexpr std::uint16_t kLockClosed = 47;
inline constexpr std::uint16_t kLockOpen = 48;
inline constexpr std::uint16_t kEject = 53;
inline constexpr std::uint16_t kPause = 54;
inline constexpr std::uint16_t kPlay = 55;
inline constexpr std::uint16_t kRecord = 56;
inline constexpr std::uint16_t kStop = 57;
inline constexpr std::uint16_t kPower = 59;
inline constexpr std::uint16_t kHardReset = 64;
inline constexpr std::uint16_t kSoftReset = 67;
inline constexpr std::uint16_t kSound = 77;
inline constexpr std::uint16_t kMuted = 78;

}  // namespace velbra::win32::ui::icon
