#pragma once
// Plain text on the desktop clipboard (the CLIPBOARD selection), UTF-8 both ways.
// An empty text on the clipboard reads as absent.
#include <optional>
#include <string>
#include <string_view>

namespace lumet::ui {

std::optional<std::string> clipboardText();
bool setClipboardText(std::string_view text);

}  // namespace lumet::ui
