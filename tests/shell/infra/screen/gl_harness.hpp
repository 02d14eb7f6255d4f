#pragma once
// A GL 3.3 core context without a window (EGL on Mesa's surfaceless platform) that stands in
// for the host window: a composite clears the framebuffer to a content colour, lets the renderer
// draw its pass, and the pixels are read back with glReadPixels.

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velbra/shell/infra/screen/gl_screen_renderer.hpp"

namespace screen_test {

// Pixels read back, rows top to bottom, bytes R, G, B, A.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  const std::uint8_t* at(int x, int y) const {
    return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  }
};

class EglSurface : public velbra::win32::infra::GlSurface {
 public:
  EglSurface(int width, int height) : width_(width), height_(height) {
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getDisplay) return;
    display_ = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) return;
    keepDriverLoaded();
    eglBindAPI(EGL_OPENGL_API);
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE,
                                    EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display_, configAttribs, &config, 1, &count) || count < 1) return;
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     3,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttribs);
    if (context_ == EGL_NO_CONTEXT || !makeCurrent()) return;
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    ok_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  ~EglSurface() override {
    if (context_ != EGL_NO_CONTEXT) {
      makeCurrent();
      glDeleteFramebuffers(1, &fbo_);
      glDeleteRenderbuffers(1, &colour_);
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display_, context_);
    }
    if (display_ != EGL_NO_DISPLAY) eglTerminate(display_);
  }

  bool ok() const { return ok_; }

  // Mesa unloads its driver when the display ends, and the leak report could then not name the
  // driver's own never-freed caches; kept loaded, lsan.supp names them. Mesa opens the driver by
  // its full path outside the library path, so it is looked up among the loaded objects.
  static void keepDriverLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
          const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
          if (name.ends_with("_dri.so"))
            dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
          return 0;
        },
        nullptr);
  }
  bool makeCurrent() override {
    if (context_ == EGL_NO_CONTEXT || failCurrent_) return false;
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }
  void requestComposite() override { ++requests_; }
  void requestComposite(const velbra::win32::infra::ScreenRect&) override { ++requests_; }
  velbra::win32::infra::ScreenRect windowPosition() const override { return {100, 50, 0, 0}; }

  // The host's composite: the toolkit content (a flat colour), then the screen pass.
  void composite(velbra::win32::infra::GlScreenRenderer& renderer) {
    makeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.drawScreen(width_, height_);
    glFinish();
  }
  // The host's redraw for a new frame on a software rasteriser: the back buffer is kept, so only
  // the screen pass draws, over what the last composite left (GlCompositor::recompositeRegion).
  void redrawScreen(velbra::win32::infra::GlScreenRenderer& renderer) {
    makeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
    renderer.drawScreen(width_, height_);
    glFinish();
  }
  Picture read() {
    makeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    Picture p{width_, height_,
              std::vector<std::uint8_t>(static_cast<std::size_t>(width_) * height_ * 4)};
    std::vector<std::uint8_t> rows(p.rgba.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const std::size_t stride = static_cast<std::size_t>(width_) * 4;
    for (int y = 0; y < height_; ++y)  // GL's rows count from the bottom
      std::copy_n(&rows[(height_ - 1 - y) * stride], stride, &p.rgba[y * stride]);
    return p;
  }
  int requests() const { return requests_; }
  void setFailCurrent(bool fail) { failCurrent_ = fail; }

 private:
  int width_, height_;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  GLuint fbo_ = 0, colour_ = 0;
  bool ok_ = false;
  bool failCurrent_ = false;
  int requests_ = 0;
};

}  // namespace screen_test
