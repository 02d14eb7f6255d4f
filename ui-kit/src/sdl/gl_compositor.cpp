#define GL_GLEXT_PROTOTYPES 1
#include "sdl/gl_compositor.hpp"

#include <SDL_syswm.h>

#include "sdl/sdl_video.hpp"

#include <GL/glcorearb.h>

#include <algorithm>
#include <cstring>

namespace lumet::ui {

namespace {

const char* const kVertex = R"(#version 330 core
out vec2 uv;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) * 2 - 1), float((gl_VertexID & 2) - 1));
    uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
    gl_Position = vec4(p, 0.0, 1.0);
})";

const char* const kFragment = R"(#version 330 core
in vec2 uv;
out vec4 color;
uniform sampler2D image;
void main() { color = texture(image, uv); })";

GLuint compile(GLenum kind, const char* source) {
  const GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// The smallest rectangle {x, y, w, h} holding every pixel whose alpha is not 0, rows of 4-byte
// premultiplied pixels; all zero when there is none.
void inkBounds(const std::uint8_t* pixels, int stride, int width, int height, int out[4]) {
  int left = width, right = -1, top = -1, bottom = -1;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
    int x = 0;
    while (x < width && row[x * 4 + 3] == 0) ++x;
    if (x == width) continue;
    int last = width - 1;
    while (row[last * 4 + 3] == 0) --last;
    left = std::min(left, x), right = std::max(right, last);
    if (top < 0) top = y;
    bottom = y;
  }
  if (top < 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  out[0] = left, out[1] = top, out[2] = right - left + 1, out[3] = bottom - top + 1;
}

// Resets the fault hook asked for and the checks have not consumed yet. UI thread only.
int simulatedResets = 0;

}  // namespace

void GlCompositor::simulateResetForTesting() {
  ++simulatedResets;
}

bool GlCompositor::create(SDL_Window* window) {
  window_ = window;
  return createContext() && createObjects();
}

namespace {

void* x11Display(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

// A context the X server refused arrives as an error after the call returned: that is no context.
SDL_GLContext createTrapped(SDL_Window* window) {
  XErrorTrap trap(x11Display(window));
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context && trap.caught()) {
    SDL_GL_DeleteContext(context);
    return nullptr;
  }
  return context;
}

}  // namespace

// Mesa's software rasteriser (llvmpipe, softpipe) draws every pixel on the CPU: there a present
// that copies only what changed saves most of a frame's cost. A GPU swaps cheaply, and copying
// from its back buffer could stall it, so it keeps swapping.
void GlCompositor::findSubBufferCopy() {
  copySubBuffer_ = nullptr;
  backKept_ = false;
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (!renderer ||
      (std::strncmp(renderer, "llvmpipe", 8) != 0 && std::strncmp(renderer, "softpipe", 8) != 0))
    return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return;
  using QueryExtensions = const char* (*)(Display*, int);
  auto query = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
  Display* display = info.info.x11.display;
  const char* extensions = query ? query(display, DefaultScreen(display)) : nullptr;
  if (!extensions || !std::strstr(extensions, "GLX_MESA_copy_sub_buffer")) return;
  copySubBuffer_ = reinterpret_cast<void (*)(void*, unsigned long, int, int, int, int)>(
      SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
  display_ = display;
  drawable_ = info.info.x11.window;
  learnPresentRequests(display);
  // Mesa sized the back buffer from the server's window when the context was made current, and
  // neither SDL's size (a window manager may not have carried out a resize yet) nor the server's
  // now need be that one. Taken as a size no present has, it is made anew before the first copy.
  backWidth_ = backHeight_ = 0;
}

bool GlCompositor::mayCopy(int width, int height) {
  copyNow_ = checkCopy_ = false;
  if (!copySubBuffer_) return false;
  // A back buffer of this size stays so until the next swap: the copy stays inside it, and
  // the server clips it to the window whatever size the window has meanwhile.
  if (backWidth_ == width && backHeight_ == height) return copyNow_ = true;
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!XGetGeometry(static_cast<Display*>(display_), drawable_, &root, &x, &y, &w, &h, &border,
                    &depth) ||
      static_cast<int>(w) != width || static_cast<int>(h) != height) {
    backKept_ = false;
    return false;
  }
  // Mesa asks the server for the back buffer's size when the context is bound after a swap
  // (the swap marks the size stale; neither a bind alone nor a draw at the same viewport asks).
  // The swap shows what the window shows already (a fresh context's first: nothing yet, which
  // the copy then covers); a back buffer of unknown size was swapped since.
  if (backWidth_ >= 0) SDL_GL_SwapWindow(window_);
  backKept_ = false;
  // Binding the bound context again does nothing: it is let go first.
  SDL_GL_MakeCurrent(window_, nullptr);
  SDL_GL_MakeCurrent(window_, context_);
  backWidth_ = width, backHeight_ = height;
  checkCopy_ = true;
  return copyNow_ = true;
}

bool GlCompositor::createContext() {
  // Robust access with a lost context on reset; a driver that refuses gets a plain context.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_LOSE_CONTEXT);
  context_ = createTrapped(window_);
  robust_ = context_ != nullptr;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
  if (!context_) context_ = createTrapped(window_);
  if (!context_) return false;
  SDL_GL_MakeCurrent(window_, context_);
  SDL_GL_SetSwapInterval(0);
  findSubBufferCopy();
  resetStatus_ = nullptr;
  if (robust_) {
    // Core since 4.5; ARB_robustness names it with a suffix.
    const char* name = SDL_GL_ExtensionSupported("GL_ARB_robustness")
                           ? "glGetGraphicsResetStatusARB"
                       : SDL_GL_ExtensionSupported("GL_KHR_robustness") ? "glGetGraphicsResetStatus"
                                                                        : nullptr;
    if (name) resetStatus_ = reinterpret_cast<unsigned (*)()>(SDL_GL_GetProcAddress(name));
  }
  return true;
}

bool GlCompositor::createObjects() {
  const GLuint vs = compile(GL_VERTEX_SHADER, kVertex);
  const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragment);
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return false;
  }
  program_ = glCreateProgram();
  glAttachShader(program_, vs);
  glAttachShader(program_, fs);
  glLinkProgram(program_);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &ok);
  if (!ok) return false;
  glGenVertexArrays(1, &vao_);
  glGenTextures(2, textures_);
  for (GLuint t : textures_) {
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  sizes_[0][0] = sizes_[0][1] = sizes_[1][0] = sizes_[1][1] =
      0;  // new textures have no storage yet
  layerShown_ = false;
  return true;
}

void GlCompositor::destroy() {
  if (!context_) return;
  // On a lost context these deletions do nothing; the context's end frees everything.
  SDL_GL_MakeCurrent(window_, context_);
  glDeleteTextures(2, textures_);
  glDeleteVertexArrays(1, &vao_);
  if (program_) glDeleteProgram(program_);
  SDL_GL_MakeCurrent(window_, nullptr);
  deleteContext();
}

void GlCompositor::deleteContext() {
  SDL_GL_DeleteContext(context_);
  context_ = nullptr;
  resetStatus_ = nullptr;
  copySubBuffer_ = nullptr;
  copyNow_ = backKept_ = false;
  program_ = vao_ = textures_[0] = textures_[1] = 0;
}

void GlCompositor::abandon() {
  if (!context_) return;
  // Let go of the context without binding it to the dead drawable; deleting it frees its objects.
  if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(window_, nullptr);
  deleteContext();
}

bool GlCompositor::resetHappened() {
  if (simulatedResets > 0) {
    --simulatedResets;
    // What a reset leaves: none of the context's objects can be used any more.
    glDeleteTextures(2, textures_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(program_);
    return true;
  }
  return resetStatus_ && resetStatus_() != GL_NO_ERROR;
}

bool GlCompositor::remake() {
  destroy();
  if (createContext() && createObjects()) return true;
  destroy();
  return false;
}

bool GlCompositor::rebuild() {
  destroy();
  if (!createContext() || !createObjects()) {
    destroy();
    return false;
  }
  ++rebuilds_;
  return true;
}

void GlCompositor::upload(unsigned texture, const std::uint8_t* pixels, int stride, int width,
                          int height, int& w, int& h) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
  if (w != width || h != height) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    w = width, h = height;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

bool GlCompositor::makeCurrent() {
  return context_ && SDL_GL_MakeCurrent(window_, context_) == 0;
}

void GlCompositor::bindProgram(int width, int height) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glDisable(GL_SCISSOR_TEST);
  glUseProgram(program_);
  glBindVertexArray(vao_);
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, 0);  // a screen pass may leave its own sampler on unit 0
  glUniform1i(glGetUniformLocation(program_, "image"), 0);
}

void GlCompositor::drawLayers(int width, int height, bool layer, const ScreenPass& screen) {
  glDisable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, textures_[0]);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  if (screen) {
    screen(width, height);
    bindProgram(width, height);
  }
  if (layer) blendLayer(height, 0, 0, width, height);
}

void GlCompositor::blendLayer(int height, int x, int y, int w, int h) {
  const int left = std::max(x, layerInk_[0]), top = std::max(y, layerInk_[1]);
  const int right = std::min(x + w, layerInk_[0] + layerInk_[2]);
  const int bottom = std::min(y + h, layerInk_[1] + layerInk_[3]);
  if (right <= left || bottom <= top) return;
  // The texture maps one to one onto the window, so the scissor changes nothing but the work.
  glEnable(GL_SCISSOR_TEST);
  glScissor(left, height - bottom, right - left, bottom - top);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glBindTexture(GL_TEXTURE_2D, textures_[1]);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
}

GlCompositor::Presented GlCompositor::swap() {
  if (copyNow_) return copy(0, 0, sizes_[0][0], sizes_[0][1]);
  // A refused put of the swap is dropped by the error handler; the next present draws anew.
  SDL_GL_SwapWindow(window_);
  backWidth_ = backHeight_ = -1;
  if (!resetHappened()) return Presented::Frame;
  // The context is lost with everything in it: a new one, and the frame painted again.
  return rebuild() ? Presented::Rebuilt : Presented::Unavailable;
}

// Copies a rectangle (from the bottom left, GL's way) of the back buffer into the window; the
// copy flushes the drawing first and leaves the back buffer as it was.
GlCompositor::Presented GlCompositor::copy(int x, int y, int w, int h) {
  bool refused = false;
  if (checkCopy_) {
    // A resize between the size check and the draw that sized the back buffer leaves the
    // rectangle outside it, which the server refuses; the frame is then swapped whole.
    XErrorTrap trap(display_);
    copySubBuffer_(display_, drawable_, x, y, w, h);
    refused = trap.caught();
    checkCopy_ = false;
  } else {
    // Any other refusal is dropped by the error handler: Mesa waits for the server's answer
    // after a shared-memory put, so it is counted by now (a plain put's, by the next copy).
    copySubBuffer_(display_, drawable_, x, y, w, h);
  }
  const std::uint64_t refusals = refusedPresents();
  refused = refused || refusals != refusedSeen_;
  refusedSeen_ = refusals;
  if (refused) {
    backKept_ = false;
    SDL_GL_SwapWindow(window_);
    backWidth_ = backHeight_ = -1;
  }
  if (!resetHappened()) return Presented::Frame;
  backKept_ = false;
  return rebuild() ? Presented::Rebuilt : Presented::Unavailable;
}

GlCompositor::Presented GlCompositor::present(const std::uint8_t* content, int contentStride,
                                              const std::uint8_t* layer, int layerStride, int width,
                                              int height, const ScreenPass& screen) {
  if (!window_ || width <= 0 || height <= 0) return Presented::Unavailable;
  if (!context_ && !rebuild()) return Presented::Unavailable;
  SDL_GL_MakeCurrent(window_, context_);
  mayCopy(width, height);
  bindProgram(width, height);
  upload(textures_[0], content, contentStride, width, height, sizes_[0][0], sizes_[0][1]);
  if (layer) {
    upload(textures_[1], layer, layerStride, width, height, sizes_[1][0], sizes_[1][1]);
    inkBounds(layer, layerStride, width, height, layerInk_);
  }
  layerShown_ = layer != nullptr;
  drawLayers(width, height, layerShown_, screen);
  backKept_ = copyNow_;
  return swap();
}

GlCompositor::Presented GlCompositor::recomposite(int width, int height, const ScreenPass& screen) {
  if (!context_ || width <= 0 || height <= 0) return Presented::Unavailable;
  // Only the content's own size may be drawn again; a resized window needs a paint first.
  if (sizes_[0][0] != width || sizes_[0][1] != height) return Presented::Unavailable;
  SDL_GL_MakeCurrent(window_, context_);
  mayCopy(width, height);
  bindProgram(width, height);
  drawLayers(width, height, layerShown_, screen);
  backKept_ = copyNow_;
  return swap();
}

GlCompositor::Presented GlCompositor::recompositeRegion(int width, int height, int x, int y, int w,
                                                        int h, const ScreenPass& screen) {
  if (!backKept_ || !context_ || sizes_[0][0] != width || sizes_[0][1] != height || !screen)
    return recomposite(width, height, screen);
  SDL_GL_MakeCurrent(window_, context_);
  if (!mayCopy(width, height) || !backKept_) return recomposite(width, height, screen);
  // Clipped to the window; what lies outside was not drawn and is not copied.
  const int left = std::max(x, 0), top = std::max(y, 0);
  const int right = std::min(x + w, width), bottom = std::min(y + h, height);
  if (right <= left || bottom <= top) return Presented::Frame;
  bindProgram(width, height);
  // The content under the rectangle is not drawn again: the screen pass covers it opaquely.
  screen(width, height);
  if (layerShown_) {
    bindProgram(width, height);
    blendLayer(height, left, top, right - left, bottom - top);
  }
  return copy(left, height - bottom, right - left, bottom - top);
}

}  // namespace lumet::ui
