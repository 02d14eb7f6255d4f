#pragma once
// The built-in icons' ids by name (the index in the icon table); written by
// scripts/gen-icon-data.py --header.
#include <cstdint>

namespace lumet::ui::icon {

inline constexpr std::uint16_t kAdjustments = 0;
inline constexpr std::uint16_t kAlertCircle = 1;
inline constexpr std::uint16_t kAlertTriangle = 2;
inline constexpr std::uint16_t kAppWindow = 3;
inline constexpr std::uint16_t kApple = 4;
inline constexpr std::uint16_t kArrowBackUp = 5;
inline constexpr std::uint16_t kArrowDown = 6;
inline constexpr std::uint16_t kArrowLeft = 7;
inline constexpr std::uint16_t kArrowRight = 8;
inline constexpr std::uint16_t kArrowUp = 9;
inline constexpr std::uint16_t kArrowsLeftRight = 10;
inline constexpr std::uint16_t kBell = 11;
inline constexpr std::uint16_t kBinary = 12;
inline constexpr std::uint16_t kCategory = 13;
inline constexpr std::uint16_t kCheck = 14;
inline constexpr std::uint16_t kChevronDown = 15;
inline constexpr std::uint16_t kChevronRight = 16;
inline constexpr std::uint16_t kChevronUp = 17;
inline constexpr std::uint16_t kCircleCheck = 18;
inline constexpr std::uint16_t kCircleX = 19;
inline constexpr std::uint16_t kClipboard = 20;
inline constexpr std::uint16_t kClock = 21;
inline constexpr std::uint16_t kCopy = 22;
inline constexpr std::uint16_t kCpu = 23;
inline constexpr std::uint16_t kCut = 24;
inline constexpr std::uint16_t kDeviceAudioTape = 25;
inline constexpr std::uint16_t kDeviceFloppy = 26;
inline constexpr std::uint16_t kEraser = 27;
inline constexpr std::uint16_t kEye = 28;
inline constexpr std::uint16_t kEyeOff = 29;
inline constexpr std::uint16_t kFile = 30;
inline constexpr std::uint16_t kFileCode = 31;
inline constexpr std::uint16_t kFileExport = 32;
inline constexpr std::uint16_t kFileText = 33;
inline constexpr std::uint16_t kFileUnknown = 34;
inline constexpr std::uint16_t kFileUpload = 35;
inline constexpr std::uint16_t kFileZip = 36;
inline constexpr std::uint16_t kFilter = 37;
inline constexpr std::uint16_t kFolder = 38;
inline constexpr std::uint16_t kFolderOpen = 39;
inline constexpr std::uint16_t kFolderPlus = 40;
inline constexpr std::uint16_t kHandClick = 41;
inline constexpr std::uint16_t kFloppyAccent = 42;
inline constexpr std::uint16_t kInfoCircle = 43;
inline constexpr std::uint16_t kLayoutBottombarCollapse = 44;
inline constexpr std::uint16_t kLayoutSidebarRightCollapse = 45;
inline constexpr std::uint16_t kLayoutSidebarRightExpand = 46;
inline constexpr std::uint16_t kLock = 47;
inline constexpr std::uint16_t kLockOpen = 48;
inline constexpr std::uint16_t kPauseBars = 49;
inline constexpr std::uint16_t kPencil = 50;
inline constexpr std::uint16_t kPhoto = 51;
inline constexpr std::uint16_t kPlayAccent = 52;
inline constexpr std::uint16_t kPlayerEject = 53;
inline constexpr std::uint16_t kPlayerPause = 54;
inline constexpr std::uint16_t kPlayerPlay = 55;
inline constexpr std::uint16_t kPlayerRecord = 56;
inline constexpr std::uint16_t kPlayerStop = 57;
inline constexpr std::uint16_t kPlus = 58;
inline constexpr std::uint16_t kPower = 59;
inline constexpr std::uint16_t kPrinterFrame0 = 60;
inline constexpr std::uint16_t kPrinterFrame1 = 61;
inline constexpr std::uint16_t kPrinterFrame2 = 62;
inline constexpr std::uint16_t kPrinterFrame3 = 63;
inline constexpr std::uint16_t kRefresh = 64;
inline constexpr std::uint16_t kRotateClockwise = 65;
inline constexpr std::uint16_t kReplace = 66;
inline constexpr std::uint16_t kReload = 67;
inline constexpr std::uint16_t kSelectAll = 68;
inline constexpr std::uint16_t kSend = 69;
inline constexpr std::uint16_t kSettings = 70;
inline constexpr std::uint16_t kSparkles = 71;
inline constexpr std::uint16_t kSquare = 72;
inline constexpr std::uint16_t kSquareMinus = 73;
inline constexpr std::uint16_t kTrash = 74;
inline constexpr std::uint16_t kUnlink = 75;
inline constexpr std::uint16_t kUpload = 76;
inline constexpr std::uint16_t kVolume = 77;
inline constexpr std::uint16_t kVolumeOff = 78;
inline constexpr std::uint16_t kX = 79;

}  // namespace lumet::ui::icon
