#pragma once
// Toolkit-internal: the window's GL context and the two textures it composites
// (opaque content, then the premultiplied popup layer). The context is made with
// robust access and loses itself on a graphics reset; the reset is noticed after
// each swap, and the context with its program and textures is made again.
//
// On Mesa's software rasteriser a present copies the back buffer into the window with
// glXCopySubBufferMESA instead of swapping: the back buffer then keeps the last composite, so a
// new emulator frame redraws and copies only the screen's rectangle, not the whole window.
#include <SDL.h>

#include <cstdint>
#include <functional>

namespace lumet::ui {

class GlCompositor {
 public:
  enum class Presented { Frame, Rebuilt, Unavailable };
  // Drawn between the content and the popup layer into the bound framebuffer of the given
  // pixel size, with this context current (the main window's emulated screen).
  using ScreenPass = std::function<void(int width, int height)>;

  // False when the context or the program cannot be made.
  bool create(SDL_Window* window);
  void destroy();
  // The end of a context whose window the server no longer has: it is never made current
  // with that window again, and its objects go with it.
  void abandon();
  ~GlCompositor() { destroy(); }

  // Rows of 4 x width bytes with the given stride, BGRA premultiplied. Rebuilt: the
  // frame was lost to a reset and the GL objects are new, so the caller paints again;
  // Unavailable: there is no context (the next call tries to make one).
  Presented present(const std::uint8_t* content, int contentStride, const std::uint8_t* layer,
                    int layerStride, int width, int height, const ScreenPass& screen = {});
  // The textures of the last present drawn again around a new screen pass, without uploading:
  // a new emulator frame costs no repaint of the toolkit's surfaces. Unavailable when nothing
  // was presented since the context was made.
  Presented recomposite(int width, int height, const ScreenPass& screen);
  // The same, limited to a rectangle (from the top left, in pixels) that the screen pass paints
  // opaquely: only it is drawn and copied into the window. Falls back to recomposite where the
  // back buffer is not known to hold the last composite.
  Presented recompositeRegion(int width, int height, int x, int y, int w, int h,
                              const ScreenPass& screen);
  // Presents copy into the window and keep the back buffer (the software rasteriser).
  bool copiesSubBuffers() const { return copySubBuffer_ != nullptr; }
  // Makes this context current; false when there is none.
  bool makeCurrent();

  // Makes the context again (not counted as a rebuild). Mesa's software path keeps a
  // window's back buffer at the size the window had when its context was made, so a window
  // sized while hidden gets a fresh context before its first frame.
  bool remake();

  // The context reports graphics resets (the driver took the robustness flags).
  bool robust() const { return robust_; }
  int rebuilds() const { return rebuilds_; }

  // Fault hook for tests: the next reset check of any compositor finds a reset, with the
  // context's objects deleted as a real reset would leave them unusable.
  static void simulateResetForTesting();

 private:
  // Deletes the context (its objects go with it) and forgets what belonged to it.
  void deleteContext();
  bool createContext();
  bool createObjects();
  bool resetHappened();
  bool rebuild();
  void upload(unsigned texture, const std::uint8_t* pixels, int stride, int width, int height,
              int& w, int& h);
  void bindProgram(int width, int height);
  void drawLayers(int width, int height, bool layer, const ScreenPass& screen);
  // Blends the popup layer over its ink inside the rectangle (from the top left).
  void blendLayer(int height, int x, int y, int w, int h);
  Presented swap();
  Presented copy(int x, int y, int w, int h);
  void findSubBufferCopy();
  // Whether the present under way may copy; false leaves it to a swap. A copy must stay inside
  // the back buffer, which Mesa sizes from the server's window when the context is bound after
  // a swap: the server has to have the size about to be drawn (SDL knows a new size first), and
  // a size the back buffer has not taken yet is taken by a swap of the unchanged back buffer and
  // a new bind first.
  bool mayCopy(int width, int height);
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool robust_ = false;
  int rebuilds_ = 0;
  unsigned (*resetStatus_)() = nullptr;  // glGetGraphicsResetStatus, when the context is robust
  unsigned program_ = 0;
  unsigned vao_ = 0;
  unsigned textures_[2] = {0, 0};
  int sizes_[2][2] = {{0, 0}, {0, 0}};
  bool layerShown_ = false;  // the last present had a popup layer
  // The layer's pixels that are not fully transparent (from the top left); the rest adds
  // nothing and is not blended. An open popup with nothing to show draws nothing.
  int layerInk_[4] = {0, 0, 0, 0};
  // glXCopySubBufferMESA with the window's display and drawable, when presents copy.
  void (*copySubBuffer_)(void*, unsigned long, int, int, int, int) = nullptr;
  void* display_ = nullptr;
  unsigned long drawable_ = 0;
  bool copyNow_ = false;    // the present under way copies
  bool checkCopy_ = false;  // ... right after the draw that sized the back buffer
  bool backKept_ = false;   // the back buffer holds what the window shows, at sizes_[0]
  // refusedPresents() when a copy last looked: a plain put's refusal may be read after that
  // copy has returned, so the next one still sees it.
  std::uint64_t refusedSeen_ = 0;
  // The back buffer's size; -1 after a swap (a bind then sizes it from the server's window), 0
  // for a fresh context's (taken at its making, not marked stale by a swap yet).
  int backWidth_ = -1, backHeight_ = -1;
};

}  // namespace lumet::ui
