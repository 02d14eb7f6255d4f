#pragma once
// Whether bytes read from a file can be a disk for the floppy drives, decided before they
// reach a drive: a sound file or a cartridge dropped on a drive is refused, not inserted.

#include <cstdint>
#include <span>
#include <string>

namespace velbra::logic::media {

// Raw sector and nibble images come in whole 256-byte sectors; WOZ, 2IMG and MacBinary II
// images are known by their headers. Fails with "media.imageInvalid" naming the path.
void requireFloppyImage(std::span<const std::uint8_t> image, const std::string& path);

}  // namespace velbra::logic::media
