#pragma once
// What another program's drop gives a window: SDL's events of one complete drop.

#include <SDL.h>

#include <string>
#include <vector>

#include "lumet/ui/window_event.hpp"

namespace velbra::uitest {

inline void pushDrop(lumet::ui::WindowId window, const std::vector<std::string>& files) {
  SDL_Event begin{};
  begin.type = SDL_DROPBEGIN;
  begin.drop.windowID = window;
  SDL_PushEvent(&begin);
  for (const std::string& file : files) {
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    drop.drop.windowID = window;
    drop.drop.file = SDL_strdup(file.c_str());
    SDL_PushEvent(&drop);
  }
  SDL_Event complete{};
  complete.type = SDL_DROPCOMPLETE;
  complete.drop.windowID = window;
  SDL_PushEvent(&complete);
}

}  // namespace velbra::uitest
