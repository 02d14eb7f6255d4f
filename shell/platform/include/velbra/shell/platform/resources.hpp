#pragma once
// What travels inside the program file: the resource archive (one zip holding the help site, the
// built-in plug-ins, the agent skill package and the open-source notices) and the application
// icon, drawn at a few sizes as PNG. Both are read-only data of the loaded program, valid for the
// life of the process and never copied; a program linked without them finds neither.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velbra::win32::platform {

struct ResourceArchiveView {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// The archive's bytes; absent when the program carries no archive or an empty one.
std::optional<ResourceArchiveView> loadResourceArchive();

// The sizes the icon is drawn at.
inline constexpr std::array<int, 5> kAppIconSizes = {16, 24, 32, 48, 256};

// The icon's PNG at one of kAppIconSizes (the desktop association installs them); empty for other
// sizes and when the program carries no icon.
std::span<const std::uint8_t> appIconPng(int size);

// size x size premultiplied BGRA pixels (blue in the lowest byte, alpha in the highest), rows top
// to bottom: the drawing of that size, else the nearest larger one scaled down (the largest
// scaled up). Empty for a size of 0 or less and when the program carries no icon.
std::vector<std::uint32_t> loadAppIconPixels(int size);

// The pixels of a size x size PNG as stored (straight BGRA words); empty when the bytes are not
// a PNG libpng reads or the picture is not size x size.
std::vector<std::uint32_t> readBitmapPixels(std::span<const std::uint8_t> png, int size);

// Each of blue, green and red becomes (c x a + 127) / 255; alpha stays.
void premultiplyAlpha(std::vector<std::uint32_t>& pixels);

}  // namespace velbra::win32::platform
