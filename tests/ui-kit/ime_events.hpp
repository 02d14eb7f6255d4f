#pragma once
// Input-method events as SDL's IBus and Fcitx layers send them with the extended-text
// hint: a composition of 32 bytes or more as one SDL_TEXTEDITING_EXT holding a heap copy,
// a shorter one as SDL_TEXTEDITING; a result in pieces of at most 31 bytes, each its own
// SDL_TEXTINPUT. Cursor and clause are in code points; a length of -1 means no clause.
#include "lumet/ui/window_event.hpp"

#include <string>

namespace velbra::uitest {

void pushEditing(lumet::ui::WindowId window, const std::string& text, int start, int length);
void pushText(lumet::ui::WindowId window, const std::string& text);
// n Chinese characters (3 bytes each in UTF-8).
std::string repeatChinese(int n);

}  // namespace velbra::uitest
