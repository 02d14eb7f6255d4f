// An X button event as SDL passes it on ahead of its own (an SDL_SYSWMEVENT), for the raw input
// tests. Alone in its unit: X's headers define None, Bool and the like for what follows them.

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdint>

namespace velbra::screen_test {

void pushServerButton(unsigned button, bool down, std::uint32_t time) {
  SDL_SysWMmsg msg;
  SDL_zero(msg);
  SDL_VERSION(&msg.version);
  msg.subsystem = SDL_SYSWM_X11;
  msg.msg.x11.event.type = down ? ButtonPress : ButtonRelease;
  msg.msg.x11.event.xbutton.button = button;
  msg.msg.x11.event.xbutton.time = time;
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_SYSWMEVENT;
  e.syswm.msg = &msg;
  SDL_PushEvent(&e);
}

}  // namespace velbra::screen_test
