#include "sdl/sdl_video.hpp"

#include <SDL.h>

#include <cstdlib>

namespace lumet::ui {

bool ensureSdlVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
    // X11 unless the environment asks for another driver (tests use "dummy").
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || !*driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Input-method compositions longer than SDL's 32-byte event buffer arrive whole (as
    // SDL_TEXTEDITING_EXT) instead of in pieces that each look like the whole composition.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
}

}  // namespace lumet::ui
