#pragma once
// The ".nes" association through a desktop file, the default-browser check and opening web
// addresses. Errors are full sentences; empty text means success.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace velbra::win32::platform {

// Writes $XDG_DATA_HOME/applications/velbra.desktop (opening `programPath` with the file) and the
// 256-pixel icon `iconPng` as icons/hicolor/256x256/apps/velbra.png, each only when its bytes
// differ, and makes the program the default for application/x-nes-rom when no program is. An
// empty `iconPng` leaves the icon alone. Failures give "登记 .nes 文件的打开方式失败（错误码 N）".
std::string registerFileAssociation(const std::filesystem::path& programPath,
                                    std::span<const std::uint8_t> iconPng);

// There is no Internet Explorer here: always false.
bool defaultBrowserIsInternetExplorer();

// Hands an http or https address to xdg-open without waiting for it.
std::string openUrl(std::string_view address);

}  // namespace velbra::win32::platform
