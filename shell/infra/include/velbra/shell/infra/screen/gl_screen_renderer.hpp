#pragma once
// Draws the emulated picture into the main window with OpenGL 3.3 core: black, the newest frame
// in the picture rectangle through the chosen effect's program, frosted-glass panels of the
// overlay, then the overlay bitmap on top. The renderer owns no window: it draws when the host
// window composites (between the toolkit's content and its popup layer) into the framebuffer
// that is bound then. UI thread only; every call runs with the surface's context.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velbra/shell/infra/screen/screen_effects.hpp"

namespace velbra::win32::infra {

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// The window the screen is drawn in.
class GlSurface {
 public:
  virtual ~GlSurface() = default;
  // Makes the window's GL context current; false when there is none.
  virtual bool makeCurrent() = 0;
  // Asks for a composite of the window, which calls GlScreenRenderer::drawScreen.
  virtual void requestComposite() = 0;
  // The same when only the screen's own rectangle changed (a new frame, effect or overlay): the
  // window may then draw and show just that rectangle, which drawScreen paints opaquely.
  virtual void requestComposite(const ScreenRect& screen) = 0;
  // Where the window's top-left pixel is on the screen.
  virtual ScreenRect windowPosition() const = 0;
};

// The programs' sources; tests replace one to see its failure.
struct ScreenShaderSources {
  std::string vertex, plain, green, glass, scanline, crt;
  std::string crtLinear;      // the CRT program's input: the frame in linear light
  std::string crtLines;       // its lines filtered along x, one texel per picture column
  std::string scanlineLines;  // the scanline program's first pass, per picture column and line
};
ScreenShaderSources defaultScreenShaderSources();

// Which program drew the picture last.
enum class ScreenProgram { None, Plain, Green, Scanline, Crt };

class GlScreenRenderer {
 public:
  struct Options {
    // False: the CRT effects fall back to the standard scanlines, as on hardware without them.
    bool crtCapable = true;
    ScreenShaderSources sources = defaultScreenShaderSources();
  };

  // Builds every GL object with the surface's context current. Throws std::runtime_error with
  // "无法初始化画面渲染：..." when the context or an object cannot be made.
  GlScreenRenderer(GlSurface& surface, Options options);
  explicit GlScreenRenderer(GlSurface& surface);
  ~GlScreenRenderer();
  GlScreenRenderer(const GlScreenRenderer&) = delete;
  GlScreenRenderer& operator=(const GlScreenRenderer&) = delete;

  // The screen's rectangle in the window's pixels; zero width or height hides it.
  void setBounds(const ScreenRect& bounds);
  // Each renders only when a value changed.
  void setDisplay(int pixelAspect, int fitMode, int filter, int greenMonitor, int cropLines);
  void setEffect(int effect);
  void setPictureVisible(bool visible);
  // width x height pixels in the core's byte order (R, G, B, A); does not render.
  void uploadFrame(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height);
  // Premultiplied BGRA rows of width x 4 bytes, or none; glass panels in screen pixels.
  void uploadOverlay(const std::uint8_t* pixels, int width, int height,
                     const std::vector<ScreenRect>& glass, int cornerRadius);
  // Asks the host for a composite, when the screen is shown.
  void render();
  ScreenRect screenRect() const;
  // The bounds in screen coordinates; all zero while the screen is hidden.
  ScreenRect windowScreenRect() const;

  // Pass 2 of the host's composite, into the bound framebuffer of the given size. A rebuild that
  // fails here is kept from the caller and tried again at the next draw.
  void drawScreen(int framebufferWidth, int framebufferHeight);
  // The context died with every object in it (a graphics reset): the objects are made again at
  // the next draw or upload; picture and overlay stay absent until they are uploaded again.
  void contextLost();

  // What tests and benchmarks look at.
  ScreenProgram lastProgram() const;
  bool lastSamplerNearest() const;
  int renderRequests() const;
  int rebuilds() const;
  int glassPanelsDrawn() const;

  struct Gl;

 private:
  void ensureObjects();
  // The picture's rectangle it painted (relative to the screen), or an empty one; with
  // texturesOnly the effect's own textures only, nothing into the window.
  ScreenRect drawPicture(int fbHeight, bool texturesOnly = false);
  void prepareEffect();
  bool makeLinearFrame();
  // The frame in linear light from its PIXELS by a table, while the CRT effects are on.
  void uploadLinearFrame(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height);
  // SAMPLER: a GL sampler name.
  bool makeScanLines(const ParamBlock3& params, std::uint32_t columns, std::uint32_t lines,
                     float vTop, float vBottom, unsigned sampler);
  bool makeRowTable(const ParamBlock3& params, int rows, float vTop, float vBottom);
  bool makeLineFrame(std::uint32_t columns);
  bool makeBeamTable(float filterWidth);
  bool makeCurveMap(const ParamBlock4& params, int width, int height);
  bool makeCrtTarget(int width, int height);

  GlSurface& surface_;
  Options options_;
  std::unique_ptr<Gl> gl_;
  std::vector<ScreenRect> glass_;
  // The overlay's texels that are not fully transparent; the rest is not blended.
  ScreenRect overlayInk_;
  int cornerRadius_ = 0;
  bool pictureVisible_ = false;
  int pixelAspect_ = 1, fitMode_ = 0, filter_ = 1, green_ = 0, effect_ = 0, cropLines_ = 0;
  ScreenRect bounds_;
  ScreenProgram lastProgram_ = ScreenProgram::None;
  bool lastNearest_ = false;
  int renderRequests_ = 0;
  int rebuilds_ = 0;
  int glassDrawn_ = 0;
};

}  // namespace velbra::win32::infra
