#define GL_GLEXT_PROTOTYPES 1
#include "velbra/shell/infra/screen/gl_screen_renderer.hpp"

#include <GL/glcorearb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "screen/shader_sources.hpp"
#include "velbra/shell/infra/screen/screen_effects.hpp"
#include "velbra/shell/platform/picture_geometry.hpp"

namespace velbra::win32::infra {

namespace {

constexpr const char* kFailurePrefix = "无法初始化画面渲染：创建";

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(kFailurePrefix) + what + "失败");
}

GLuint compile(GLenum kind, const std::string& source) {
  const GLuint s = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint link(GLuint vertex, const std::string& fragmentSource) {
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
  if (!fs) return 0;
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDetachShader(program, vertex);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// The values a drawn texture was made from, held without an allocation per frame; a NaN entry
// never compares equal, so a forgotten key matches nothing.
template <std::size_t N>
using DrawKey = std::array<float, N>;
template <std::size_t N>
constexpr DrawKey<N> noKey() {
  DrawKey<N> key{};
  key.fill(std::numeric_limits<float>::quiet_NaN());
  return key;
}

struct Program {
  GLuint id = 0;
  GLint texture = -1;
  GLint params = -1;
  GLint lines = -1;  // the second texture: the CRT's lines or curve map, the scanline program's
                     // row table
  GLint beams = -1;  // the CRT's beam table
};

}  // namespace

ScreenShaderSources defaultScreenShaderSources() {
  return {shaders::screen_vert,     shaders::plain_frag,     shaders::green_frag,
          shaders::glass_frag,      shaders::scanline_frag,  shaders::crt_frag,
          shaders::crt_linear_frag, shaders::crt_lines_frag, shaders::scanline_lines_frag};
}

// A texture drawn from the frame, with the framebuffer that draws it: kept while the frame and
// its size stay the same.
struct DerivedTarget {
  GLuint texture = 0, fbo = 0;
  std::uint32_t width = 0, height = 0;
  bool stale = true;
  bool current(std::uint32_t w, std::uint32_t h) const {
    return texture && !stale && width == w && height == h;
  }
  void release() {
    if (texture) glDeleteTextures(1, &texture);
    if (fbo) glDeleteFramebuffers(1, &fbo);
    *this = {};
  }
};

// The GL objects; all zero once the context is lost.
struct GlScreenRenderer::Gl {
  Program plain, green, glass, crt, crtFlat, crtMap, crtLinear, crtLines;
  // The scanline program by what it reads and shows, [from the first pass's lines * 2 + green],
  // and its first pass by what it does, [blur * 2 + mask]: a branch on a uniform costs llvmpipe
  // both sides' work.
  Program scanline[4], scanlineLines[4];
  GLuint vao = 0, vbo = 0;
  // The frame in linear light for the CRT program, made again after each upload when needed:
  // from the uploaded pixels through linearLevels while a CRT effect is on, else by a pass.
  DerivedTarget linear;
  std::vector<float> linearPixels;
  std::array<float, 256> linearLevels{};
  // The scanline program's first pass, one texel per picture column and visible line: the
  // blur, the mask or a bilinear read done once there (a bilinear read per window pixel cost
  // llvmpipe half as much again as the whole pass), the line's luma in alpha.
  DerivedTarget scan;
  DrawKey<16> scanKey = noKey<16>();  // the parameters, lines and sampler it was drawn with
  // The scanline program's weights per picture row, for the parameters in its key.
  GLuint rows = 0;
  DrawKey<15> rowsKey = noKey<15>();
  // The frame's lines filtered along x, one texel per picture column: the CRT program's input.
  DerivedTarget lines;
  // The CRT programs' beam cubics for the filter width they were made for.
  GLuint beams = 0;
  float beamsWidth = -1;
  // The curved picture's point of the frame per picture pixel, for the parameters in its key.
  GLuint curve = 0, curveFbo = 0;
  DrawKey<18> curveKey = noKey<18>();
  // The CRT's picture when it is drawn smaller than the window's and scaled up.
  GLuint crtTarget = 0, crtFbo = 0;
  int crtWidth = 0, crtHeight = 0;
  bool crtStale = true;
  DrawKey<17> crtKey = noKey<17>();  // the parameters and program it was drawn with
  GLuint nearest = 0, bilinear = 0;
  GLuint frame = 0;
  std::uint32_t frameWidth = 0, frameHeight = 0;
  GLuint overlay = 0;
  int overlayWidth = 0, overlayHeight = 0;
  bool lost = false;

  void make(const Options& options) {
    const GLuint vs = compile(GL_VERTEX_SHADER, options.sources.vertex);
    if (!vs) fail("顶点着色器");
    struct Step {
      Program* program;
      const std::string* source;
      const char* what;
      const char* params;
      const char* paramsWhat;
    };
    // The flat CRT and the curved one's map are the CRT source with FLAT_LINES or CURVE_MAP
    // defined after its first line; the scanlines' first pass without blur or mask likewise.
    const auto defining = [&](const std::string& base, const std::string& defines) {
      std::string source = base;
      const auto versionEnd = source.find('\n');
      source.insert(versionEnd == std::string::npos ? source.size() : versionEnd + 1, defines);
      return source;
    };
    const std::string flatSource = defining(options.sources.crt, "#define FLAT_LINES 1\n");
    const std::string mapSource = defining(options.sources.crt, "#define CURVE_MAP 1\n");
    std::string scanlineSources[4], linesSources[4];
    for (int v = 0; v < 4; ++v) {
      scanlineSources[v] =
          defining(options.sources.scanline, std::string(v & 2 ? "#define FROM_LINES 1\n" : "") +
                                                 (v & 1 ? "#define GREEN 1\n" : ""));
      linesSources[v] =
          defining(options.sources.scanlineLines, std::string(v & 2 ? "#define BLUR 1\n" : "") +
                                                      (v & 1 ? "#define APERTURE 1\n" : ""));
    }
    const Step steps[] = {
        {&plain, &options.sources.plain, "像素着色器", nullptr, nullptr},
        {&green, &options.sources.green, "绿屏着色器", nullptr, nullptr},
        {&glass, &options.sources.glass, "毛玻璃着色器", nullptr, nullptr},
        {&scanline[0], &scanlineSources[0], "扫描线着色器", nullptr, nullptr},
        {&scanline[1], &scanlineSources[1], "扫描线着色器", nullptr, nullptr},
        {&scanline[2], &scanlineSources[2], "扫描线着色器", nullptr, nullptr},
        {&scanline[3], &scanlineSources[3], "扫描线着色器", nullptr, nullptr},
        // The first pass with neither blur nor mask only reads the frame.
        {&scanlineLines[0], &linesSources[0], "扫描线着色器", nullptr, nullptr},
        {&scanlineLines[1], &linesSources[1], "扫描线着色器", "scanParams", "扫描线常量缓冲"},
        {&scanlineLines[2], &linesSources[2], "扫描线着色器", "scanParams", "扫描线常量缓冲"},
        {&scanlineLines[3], &linesSources[3], "扫描线着色器", "scanParams", "扫描线常量缓冲"},
        {&crt, &options.sources.crt, "显像管着色器", "crtParams", "显像管常量缓冲"},
        {&crtFlat, &flatSource, "显像管着色器", "crtParams", "显像管常量缓冲"},
        {&crtMap, &mapSource, "显像管着色器", "crtParams", "显像管常量缓冲"},
        {&crtLinear, &options.sources.crtLinear, "显像管输入着色器", nullptr, nullptr},
        {&crtLines, &options.sources.crtLines, "显像管行滤波着色器", "lineParams",
         "显像管行滤波常量"},
    };
    try {
      for (const Step& s : steps) {
        const bool crtOnly = s.program == &crt || s.program == &crtFlat || s.program == &crtMap ||
                             s.program == &crtLinear || s.program == &crtLines;
        if (crtOnly && !options.crtCapable) continue;
        s.program->id = link(vs, *s.source);
        if (!s.program->id) fail(s.what);
        s.program->texture = glGetUniformLocation(s.program->id, "screenTexture");
        if (s.params) {
          s.program->params = glGetUniformLocation(s.program->id, s.params);
          if (s.program->params < 0) fail(s.paramsWhat);
        }
      }
      if (crtFlat.id) {
        crtFlat.lines = glGetUniformLocation(crtFlat.id, "lineTexture");
        crt.lines = glGetUniformLocation(crt.id, "curveTexture");
        crtFlat.beams = glGetUniformLocation(crtFlat.id, "beamTexture");
        crt.beams = glGetUniformLocation(crt.id, "beamTexture");
        if (crtFlat.lines < 0 || crt.lines < 0 || crtFlat.beams < 0 || crt.beams < 0)
          fail("显像管着色器");
      }
      for (Program& p : scanline) {
        p.lines = glGetUniformLocation(p.id, "rowTexture");
        if (p.lines < 0) fail("扫描线着色器");
      }
      glass.params = glGetUniformLocation(glass.id, "glassParams");
      if (glass.params < 0) fail("毛玻璃常量缓冲");
    } catch (...) {
      glDeleteShader(vs);
      release();
      throw;
    }
    glDeleteShader(vs);
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    if (!vao) fail("输入布局");
    if (!vbo) fail("顶点缓冲");
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, 16 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glBindVertexArray(0);
    glGenSamplers(1, &nearest);
    if (!nearest) fail("最近邻采样器");
    glGenSamplers(1, &bilinear);
    if (!bilinear) fail("双线性采样器");
    for (GLuint s : {nearest, bilinear}) {
      const GLint filter = s == nearest ? GL_NEAREST : GL_LINEAR;
      glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, filter);
      glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, filter);
      glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    lost = false;
  }

  void release() {
    for (DerivedTarget* t : {&linear, &scan, &lines}) t->release();
    if (rows) glDeleteTextures(1, &rows);
    if (beams) glDeleteTextures(1, &beams);
    if (curve) glDeleteTextures(1, &curve);
    if (curveFbo) glDeleteFramebuffers(1, &curveFbo);
    if (crtTarget) glDeleteTextures(1, &crtTarget);
    if (crtFbo) glDeleteFramebuffers(1, &crtFbo);
    for (Program* p : programs()) {
      if (p->id) glDeleteProgram(p->id);
      *p = {};
    }
    if (vao) glDeleteVertexArrays(1, &vao);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (nearest) glDeleteSamplers(1, &nearest);
    if (bilinear) glDeleteSamplers(1, &bilinear);
    if (frame) glDeleteTextures(1, &frame);
    if (overlay) glDeleteTextures(1, &overlay);
    forget();
  }

  // After a reset the names mean nothing any more; they are dropped, not deleted.
  void forget() {
    for (Program* p : programs()) *p = {};
    vao = vbo = nearest = bilinear = frame = overlay = 0;
    linear = scan = lines = {};
    scanKey = noKey<16>();
    rows = 0;
    rowsKey = noKey<15>();
    beams = curve = curveFbo = 0;
    beamsWidth = -1;
    curveKey = noKey<18>();
    crtTarget = crtFbo = 0;
    crtWidth = crtHeight = 0;
    crtStale = true;
    crtKey = noKey<17>();
    frameWidth = frameHeight = 0;
    overlayWidth = overlayHeight = 0;
  }

  bool ready() const { return plain.id != 0; }

  std::array<Program*, 16> programs() {
    return {&plain,
            &green,
            &glass,
            &scanline[0],
            &scanline[1],
            &scanline[2],
            &scanline[3],
            &scanlineLines[0],
            &scanlineLines[1],
            &scanlineLines[2],
            &scanlineLines[3],
            &crt,
            &crtFlat,
            &crtMap,
            &crtLinear,
            &crtLines};
  }
};

GlScreenRenderer::GlScreenRenderer(GlSurface& surface) : GlScreenRenderer(surface, Options{}) {}

GlScreenRenderer::GlScreenRenderer(GlSurface& surface, Options options)
    : surface_(surface), options_(std::move(options)), gl_(std::make_unique<Gl>()) {
  if (!surface_.makeCurrent())
    throw std::runtime_error("无法初始化画面渲染：创建不出 OpenGL 3.3 设备");
  gl_->make(options_);
}

GlScreenRenderer::~GlScreenRenderer() {
  if (!gl_->lost && surface_.makeCurrent()) gl_->release();
}

void GlScreenRenderer::ensureObjects() {
  if (gl_->ready()) return;
  gl_->forget();
  if (!surface_.makeCurrent())
    throw std::runtime_error("无法初始化画面渲染：创建不出 OpenGL 3.3 设备");
  gl_->make(options_);
  ++rebuilds_;
}

void GlScreenRenderer::contextLost() {
  gl_->forget();
  gl_->lost = true;
}

void GlScreenRenderer::setBounds(const ScreenRect& bounds) {
  if (bounds == bounds_) return;
  bounds_ = bounds;
  // Shown or hidden, the window is composited again without (or with) the screen.
  ++renderRequests_;
  surface_.requestComposite();
}

void GlScreenRenderer::setDisplay(int pixelAspect, int fitMode, int filter, int greenMonitor,
                                  int cropLines) {
  if (pixelAspect == pixelAspect_ && fitMode == fitMode_ && filter == filter_ &&
      greenMonitor == green_ && cropLines == cropLines_)
    return;
  pixelAspect_ = pixelAspect, fitMode_ = fitMode, filter_ = filter, green_ = greenMonitor,
  cropLines_ = cropLines;
  render();
}

void GlScreenRenderer::setEffect(int effect) {
  if (effect == effect_) return;
  effect_ = effect;
  render();
}

void GlScreenRenderer::setPictureVisible(bool visible) {
  if (visible == pictureVisible_) return;
  pictureVisible_ = visible;
  render();
}

void GlScreenRenderer::render() {
  if (bounds_.width <= 0 || bounds_.height <= 0) return;
  ++renderRequests_;
  surface_.requestComposite(bounds_);
}

ScreenRect GlScreenRenderer::screenRect() const {
  return bounds_;
}

ScreenRect GlScreenRenderer::windowScreenRect() const {
  if (bounds_.width <= 0 || bounds_.height <= 0) return {};
  const ScreenRect origin = surface_.windowPosition();
  return {origin.x + bounds_.x, origin.y + bounds_.y, bounds_.width, bounds_.height};
}

void GlScreenRenderer::uploadFrame(const std::uint32_t* pixels, std::uint32_t width,
                                   std::uint32_t height) {
  if (!pixels || width == 0 || height == 0) return;
  if (!gl_->ready()) {
    if (bounds_.width < 1) return;
    try {
      ensureObjects();
    } catch (const std::exception&) {
      return;  // tried again at the next upload or draw
    }
  }
  if (!surface_.makeCurrent()) return;
  glActiveTexture(GL_TEXTURE0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (!gl_->frame || gl_->frameWidth != width || gl_->frameHeight != height) {
    if (gl_->frame) glDeleteTextures(1, &gl_->frame);
    gl_->frame = 0;
    gl_->frameWidth = gl_->frameHeight = 0;
    glGenTextures(1, &gl_->frame);
    if (!gl_->frame) return;
    glBindTexture(GL_TEXTURE_2D, gl_->frame);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    gl_->frameWidth = width, gl_->frameHeight = height;
    gl_->linear.stale = gl_->scan.stale = gl_->crtStale = true;
    uploadLinearFrame(pixels, width, height);
    prepareEffect();
    return;
  }
  glBindTexture(GL_TEXTURE_2D, gl_->frame);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                  GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  gl_->linear.stale = gl_->scan.stale = gl_->crtStale = true;
  uploadLinearFrame(pixels, width, height);
  prepareEffect();
}

// The effect's passes into its own textures, drawn as soon as the frame is there: in the frame's
// composite they would come after the host's first draws into the window, and llvmpipe would
// then finish that part of the window on its own before them and carry on after, at a cost of
// about as much as a pass of its own per texture drawn.
void GlScreenRenderer::prepareEffect() {
  if (effect_ == kEffectNone || bounds_.width <= 0 || bounds_.height <= 0) return;
  Gl& g = *gl_;
  glBindVertexArray(g.vao);
  drawPicture(0, true);
  glBindSampler(0, 0);
  glBindSampler(1, 0);
  glBindSampler(2, 0);
  glBindVertexArray(0);
  glUseProgram(0);
}

namespace {

// The smallest rectangle holding every texel whose alpha is not 0 (premultiplied: the others add
// nothing to what lies under them); empty when there is none.
ScreenRect inkedTexels(const std::uint8_t* pixels, int width, int height) {
  int left = width, right = -1, top = -1, bottom = -1;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * width * 4;
    int first = -1, last = -1;
    for (int x = 0; x < width; ++x)
      if (row[x * 4 + 3] != 0) {
        first = x;
        break;
      }
    if (first < 0) continue;
    for (int x = width - 1; x >= first; --x)
      if (row[x * 4 + 3] != 0) {
        last = x;
        break;
      }
    left = std::min(left, first), right = std::max(right, last);
    if (top < 0) top = y;
    bottom = y;
  }
  if (top < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

// The screen pixels [a, b) whose bilinear samples of a texture of `texels` stretched over
// `pixels` can reach the texels [first, first + count): one texel of margin, rounded outwards.
std::pair<int, int> reachedPixels(int first, int count, int texels, int pixels) {
  const double scale = static_cast<double>(pixels) / texels;
  const int a = static_cast<int>(std::floor((first - 1) * scale));
  const int b = static_cast<int>(std::ceil((first + count + 1) * scale));
  return {std::clamp(a, 0, pixels), std::clamp(b, 0, pixels)};
}

}  // namespace

void GlScreenRenderer::uploadOverlay(const std::uint8_t* pixels, int width, int height,
                                     const std::vector<ScreenRect>& glass, int cornerRadius) {
  if (gl_->overlay && surface_.makeCurrent()) glDeleteTextures(1, &gl_->overlay);
  gl_->overlay = 0;
  overlayInk_ = {};
  glass_ = pixels ? glass : std::vector<ScreenRect>{};
  cornerRadius_ = cornerRadius;
  if (pixels && width > 0 && height > 0 && !gl_->ready() && bounds_.width >= 1) {
    try {
      ensureObjects();  // after a context loss, as a frame upload does
    } catch (const std::exception&) {
      // no overlay; the next upload tries again
    }
  }
  if (pixels && width > 0 && height > 0 && gl_->ready() && surface_.makeCurrent()) {
    glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, &gl_->overlay);
    glBindTexture(GL_TEXTURE_2D, gl_->overlay);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    gl_->overlayWidth = width, gl_->overlayHeight = height;
    overlayInk_ = inkedTexels(pixels, width, height);
  }
  render();
}

namespace {

// One quad over `rect` (screen pixels) of a screen at `bounds` in a framebuffer `fbHeight` high.
void drawQuad(GLuint vbo, GLuint texture, GLuint sampler, bool premultiplied,
              const ScreenRect& bounds, int fbHeight, double x, double y, double w, double h,
              float uLeft, float uRight, float vTop, float vBottom) {
  const float vertices[16] = {-1, 1,  uLeft, vTop,    1, 1,  uRight, vTop,
                              -1, -1, uLeft, vBottom, 1, -1, uRight, vBottom};
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(vertices), vertices);
  // Rectangles are given from the top left; GL's viewport counts from the bottom.
  glViewport(static_cast<GLint>(bounds.x + x), static_cast<GLint>(fbHeight - (bounds.y + y) - h),
             static_cast<GLsizei>(w), static_cast<GLsizei>(h));
  if (premultiplied) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindSampler(0, sampler);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void useProgram(const Program& p) {
  glUseProgram(p.id);
  glUniform1i(p.texture, 0);
}

// TEXTURE with FBO as a WIDTH x HEIGHT render target of FORMAT; false when the driver cannot draw
// into it. The framebuffer bound before is bound again.
bool sizeOffscreenTarget(GLuint& texture, GLuint& fbo, std::uint32_t width, std::uint32_t height,
                         GLint format, GLenum type);

// TARGET sized to WIDTH x HEIGHT of FORMAT unless it is already; false when the driver cannot
// draw into it.
bool fitTarget(DerivedTarget& target, std::uint32_t width, std::uint32_t height, GLint format,
               GLenum type) {
  if (target.texture && target.width == width && target.height == height) return true;
  if (!sizeOffscreenTarget(target.texture, target.fbo, width, height, format, type)) {
    target.width = target.height = 0;
    return false;
  }
  target.width = width, target.height = height;
  return true;
}

bool sizeOffscreenTarget(GLuint& texture, GLuint& fbo, std::uint32_t width, std::uint32_t height,
                         GLint format, GLenum type) {
  GLint drawing = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawing);
  if (!texture) glGenTextures(1, &texture);
  if (!fbo) glGenFramebuffers(1, &fbo);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, format, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
               0, GL_RGBA, type, nullptr);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawing));
  return complete;
}

// One pass into a whole offscreen target: the quad's VERTICES (x, y, u, v), PROGRAM with SETUP's
// uniforms, SOURCE read through SAMPLER. The framebuffer bound before is bound again.
template <typename Setup>
void drawOffscreen(GLuint fbo, GLuint vbo, const float (&vertices)[16], std::uint32_t width,
                   std::uint32_t height, const Program& program, Setup setup, GLuint source,
                   GLuint sampler) {
  GLint drawing = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawing);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(vertices), vertices);
  glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  glDisable(GL_BLEND);
  useProgram(program);
  setup();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, source);
  glBindSampler(0, sampler);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawing));
}

// Texel row n lands on framebuffer row n: an offscreen target keeps the frame's orientation.
constexpr float kTargetQuad[16] = {-1, 1, 0, 1, 1, 1, 1, 1, -1, -1, 0, 0, 1, -1, 1, 0};

// A small table the programs read by number: made once, then filled anew (rows of four
// channels, tightly packed).
bool uploadTable(GLuint& texture, GLint format, GLsizei width, GLsizei height, GLenum type,
                 const void* data) {
  if (!texture) glGenTextures(1, &texture);
  if (!texture) return false;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, type, data);
  return true;
}

}  // namespace

namespace {

// Black over the screen's rectangle except `covered` (the part the picture painted, relative to
// the screen). Under a software rasteriser a scissored clear costs a full draw, so the picture's
// own pixels are not cleared first.
void clearAround(const ScreenRect& bounds, const ScreenRect& covered, int fbHeight) {
  const int left = std::clamp(covered.x, 0, bounds.width),
            top = std::clamp(covered.y, 0, bounds.height);
  const int right = std::clamp(covered.x + covered.width, left, bounds.width);
  const int bottom = std::clamp(covered.y + covered.height, top, bounds.height);
  const ScreenRect strips[4] = {{0, 0, bounds.width, top},
                                {0, bottom, bounds.width, bounds.height - bottom},
                                {0, top, left, bottom - top},
                                {right, top, bounds.width - right, bottom - top}};
  glClearColor(0, 0, 0, 1);
  glEnable(GL_SCISSOR_TEST);
  for (const ScreenRect& s : strips) {
    if (s.width <= 0 || s.height <= 0) continue;
    glScissor(bounds.x + s.x, fbHeight - (bounds.y + s.y) - s.height, s.width, s.height);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace

void GlScreenRenderer::drawScreen(int framebufferWidth, int framebufferHeight) {
  (void)framebufferWidth;
  if (bounds_.width <= 0 || bounds_.height <= 0) return;
  // Black wherever the picture does not lie, whatever follows: the host may redraw only this
  // rectangle and relies on it being covered.
  glDisable(GL_FRAMEBUFFER_SRGB);
  try {
    ensureObjects();
  } catch (const std::exception&) {
    clearAround(bounds_, {}, framebufferHeight);
    return;  // the host draws without the picture; the next draw tries again
  }
  Gl& g = *gl_;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(g.vao);
  useProgram(g.plain);
  glassDrawn_ = 0;
  const ScreenRect covered = drawPicture(framebufferHeight);
  clearAround(bounds_, covered, framebufferHeight);
  if (g.overlay && overlayInk_.width > 0 && g.overlayWidth > 0 && g.overlayHeight > 0) {
    // Only the part with ink is blended; the texture coordinates are those the whole quad would
    // give its pixels, so the result is the same.
    const auto [x0, x1] =
        reachedPixels(overlayInk_.x, overlayInk_.width, g.overlayWidth, bounds_.width);
    const auto [y0, y1] =
        reachedPixels(overlayInk_.y, overlayInk_.height, g.overlayHeight, bounds_.height);
    if (x1 > x0 && y1 > y0) {
      const auto w = static_cast<float>(bounds_.width), h = static_cast<float>(bounds_.height);
      useProgram(g.plain);
      drawQuad(g.vbo, g.overlay, g.bilinear, true, bounds_, framebufferHeight, x0, y0, x1 - x0,
               y1 - y0, static_cast<float>(x0) / w, static_cast<float>(x1) / w,
               static_cast<float>(y0) / h, static_cast<float>(y1) / h);
    }
  }
  glDisable(GL_BLEND);
  glBindSampler(0, 0);
  glBindSampler(1, 0);
  glBindSampler(2, 0);
  glBindVertexArray(0);
  glUseProgram(0);
}

ScreenRect GlScreenRenderer::drawPicture(int fbHeight, bool texturesOnly) {
  Gl& g = *gl_;
  if (!pictureVisible_ || !g.frame || g.frameWidth == 0 || g.frameHeight == 0 ||
      2 * static_cast<std::uint32_t>(std::max(cropLines_, 0)) >= g.frameHeight)
    return {};
  const int visibleLines = static_cast<int>(g.frameHeight) - 2 * cropLines_;
  const platform::PictureRect r = platform::fitPictureRect(
      bounds_.width, bounds_.height, g.frameWidth, visibleLines, pixelAspect_ != 0, fitMode_);
  if (r.width <= 0 || r.height <= 0) return {};
  const float vTop = static_cast<float>(cropLines_) / static_cast<float>(g.frameHeight);
  const float vBottom =
      static_cast<float>(g.frameHeight - cropLines_) / static_cast<float>(g.frameHeight);
  const bool sharp = fitMode_ == 1 || filter_ == 1;
  const EffectRect picture{double(r.x), double(r.y), double(r.width), double(r.height)};
  const bool green = green_ == 1;
  GLuint sampler = sharp ? g.nearest : g.bilinear;
  GLuint source = g.frame;
  // What reads the frame itself, when a first pass stands between it and the picture.
  GLuint frameSampler = 0;
  float quadTop = vTop, quadBottom = vBottom;
  if ((effect_ == kEffectCrt || effect_ == kEffectCrtFlat) && g.crt.id) {
    // From two and a half window rows a line the CRT is drawn at the picture's own size times
    // two down and one and a quarter across (kCrtRowsPerLine rows a line,
    // kCrtColumnsPerFourPixels columns for four frame pixels) and scaled up: at the default
    // window's three rows a line it then costs well under half as much, which a computer
    // without a GPU keeps up with. The picture is a little softer.
    const bool reduced = 2 * r.height >= 5 * visibleLines;
    const int drawnHeight = reduced ? kCrtRowsPerLine * visibleLines : r.height;
    const int drawnWidth =
        reduced ? std::min(r.width, kCrtColumnsPerFourPixels * static_cast<int>(g.frameWidth) / 4)
                : r.width;
    const EffectRect drawn{0, 0, double(drawnWidth), double(drawnHeight)};
    const ParamBlock4 p =
        crtParams(effect_, static_cast<int>(g.frameWidth), static_cast<int>(g.frameHeight),
                  reduced ? drawn : picture, visibleLines, vTop, vBottom, green);
    // The flat picture meets one column of the line pass per drawn pixel and reads its lines
    // filtered already; the curved one falls between columns and filters them itself.
    const bool flat = effect_ == kEffectCrtFlat;
    if (!makeLinearFrame() || !makeBeamTable(p[2]) ||
        (flat ? !makeLineFrame(static_cast<std::uint32_t>(drawnWidth))
              : !makeCurveMap(p, drawnWidth, drawnHeight)) ||
        (reduced && !makeCrtTarget(drawnWidth, drawnHeight)))
      return {};
    const Program& program = flat ? g.crtFlat : g.crt;
    const auto setup = [&] {
      glUniform4fv(program.params, 4, p.data());
      glUniform1i(program.lines, 1);
      glUniform1i(program.beams, 2);
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, flat ? g.lines.texture : g.curve);
      glBindSampler(1, g.nearest);
      glActiveTexture(GL_TEXTURE2);
      glBindTexture(GL_TEXTURE_2D, g.beams);
      glBindSampler(2, g.nearest);
      glActiveTexture(GL_TEXTURE0);
    };
    frameSampler = g.nearest;
    if (reduced) {
      // Drawn the window's way up into the target, then shown from it bottom row last.
      const float vertices[16] = {-1, 1,  0, vTop,    1, 1,  1, vTop,
                                  -1, -1, 0, vBottom, 1, -1, 1, vBottom};
      DrawKey<17> key{};
      std::copy(p.begin(), p.end(), key.begin());
      key[16] = flat ? 1.0f : 0.0f;
      if (g.crtStale || key != g.crtKey) {
        drawOffscreen(g.crtFbo, g.vbo, vertices, static_cast<std::uint32_t>(drawnWidth),
                      static_cast<std::uint32_t>(drawnHeight), program, setup, g.linear.texture,
                      g.nearest);
        g.crtStale = false;
        g.crtKey = key;
      }
      useProgram(g.plain);
      sampler = g.bilinear;
      source = g.crtTarget;
      quadTop = 1.0f, quadBottom = 0.0f;
    } else {
      if (texturesOnly) return {};
      useProgram(program);
      setup();
      sampler = g.nearest;
      source = g.linear.texture;
    }
    lastProgram_ = ScreenProgram::Crt;
  } else if (effect_ != kEffectNone) {
    const ParamBlock3 p =
        scanlineParams(effect_, static_cast<int>(g.frameWidth), static_cast<int>(g.frameHeight),
                       picture, visibleLines, green);
    const bool smooth = effect_ == kEffectScanlineSoft || effect_ == kEffectNtsc;
    frameSampler = smooth ? g.bilinear : sampler;
    // scanParams [1].x is the blur, [2].y the mask (times [1].w, the fade).
    const bool blurred = p[4] != 0.0f, masked = p[9] * p[7] != 0.0f;
    // Blur, mask and a bilinear read are done once per picture column and line; else the
    // program reads the frame itself.
    const bool fromLines = blurred || masked || frameSampler == g.bilinear;
    if (fromLines &&
        !makeScanLines(p, static_cast<std::uint32_t>(r.width),
                       static_cast<std::uint32_t>(visibleLines), vTop, vBottom, frameSampler))
      return {};
    if (!makeRowTable(p, r.height, vTop, vBottom)) return {};
    if (texturesOnly) return {};
    source = fromLines ? g.scan.texture : g.frame;
    const Program& program = g.scanline[(fromLines ? 2 : 0) + (green ? 1 : 0)];
    useProgram(program);
    glUniform1i(program.lines, 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, g.rows);
    glBindSampler(1, g.nearest);
    glActiveTexture(GL_TEXTURE0);
    sampler = g.nearest;
    lastProgram_ = ScreenProgram::Scanline;
  } else if (green) {
    useProgram(g.green);
    lastProgram_ = ScreenProgram::Green;
  } else {
    useProgram(g.plain);
    lastProgram_ = ScreenProgram::Plain;
  }
  if (texturesOnly) return {};
  lastNearest_ = (frameSampler ? frameSampler : sampler) == g.nearest;
  drawQuad(g.vbo, source, sampler, false, bounds_, fbHeight, r.x, r.y, r.width, r.height, 0, 1,
           quadTop, quadBottom);
  useProgram(g.plain);
  const ScreenRect covered{r.x, r.y, r.width, r.height};
  if (!g.overlay) return covered;
  for (const ScreenRect& panel : glass_) {
    if (panel.width < 1 || panel.height < 1) continue;
    const int left = std::max(panel.x, r.x), top = std::max(panel.y, r.y);
    const int right = std::min(panel.x + panel.width, r.x + r.width);
    const int bottom = std::min(panel.y + panel.height, r.y + r.height);
    if (right <= left || bottom <= top) continue;
    const ParamBlock4 p =
        glassParams({double(panel.x), double(panel.y), double(panel.width), double(panel.height)},
                    picture, vTop, vBottom, cornerRadius_, green);
    useProgram(g.glass);
    glUniform4fv(g.glass.params, 4, p.data());
    const float span = vBottom - vTop;
    drawQuad(g.vbo, g.frame, g.bilinear, false, bounds_, fbHeight, left, top, right - left,
             bottom - top, static_cast<float>(left - r.x) / static_cast<float>(r.width),
             static_cast<float>(right - r.x) / static_cast<float>(r.width),
             vTop + static_cast<float>(top - r.y) / static_cast<float>(r.height) * span,
             vTop + static_cast<float>(bottom - r.y) / static_cast<float>(r.height) * span);
    useProgram(g.plain);
    ++glassDrawn_;
  }
  return covered;
}

// The frame in linear light, one float texel for each of its texels (the CRT program samples it
// with the nearest texel, so a texel raised here is the texel it would have raised itself).
bool GlScreenRenderer::makeLinearFrame() {
  Gl& g = *gl_;
  if (!g.crtLinear.id) return false;
  if (g.linear.current(g.frameWidth, g.frameHeight)) return true;
  if (!fitTarget(g.linear, g.frameWidth, g.frameHeight, GL_RGBA32F, GL_FLOAT)) return false;
  drawOffscreen(
      g.linear.fbo, g.vbo, kTargetQuad, g.frameWidth, g.frameHeight, g.crtLinear, [] {}, g.frame,
      g.nearest);
  g.linear.stale = false;
  g.lines.stale = true;
  return true;
}

// The CRT's pass that raises each texel to the input gamma cost llvmpipe several times what a
// table costs here; the pass stays for a frame that came while another effect was on.
void GlScreenRenderer::uploadLinearFrame(const std::uint32_t* pixels, std::uint32_t width,
                                         std::uint32_t height) {
  Gl& g = *gl_;
  if ((effect_ != kEffectCrt && effect_ != kEffectCrtFlat) || !g.crtLinear.id) return;
  if (!fitTarget(g.linear, width, height, GL_RGBA32F, GL_FLOAT)) return;
  if (g.linearLevels[255] != 1.0f)
    for (std::size_t i = 0; i < g.linearLevels.size(); ++i)
      g.linearLevels[i] = static_cast<float>(std::pow(static_cast<double>(i) / 255.0, 2.4));
  const std::size_t count = static_cast<std::size_t>(width) * height;
  g.linearPixels.resize(count * 4);
  float* out = g.linearPixels.data();
  for (std::size_t i = 0; i < count; ++i, out += 4) {
    // Bytes R, G, B, A in memory, as the frame texture reads them.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels + i);
    out[0] = g.linearLevels[bytes[0]];
    out[1] = g.linearLevels[bytes[1]];
    out[2] = g.linearLevels[bytes[2]];
    out[3] = 1.0f;
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g.linear.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                  GL_RGBA, GL_FLOAT, g.linearPixels.data());
  g.linear.stale = false;
  g.lines.stale = true;
}

// The scanline program's first pass: per picture column and visible line (LINES of them from
// vTop to vBottom of the frame), the line's colour read through SAMPLER or blurred, through the
// mask, with its luma.
bool GlScreenRenderer::makeScanLines(const ParamBlock3& params, std::uint32_t columns,
                                     std::uint32_t lines, float vTop, float vBottom,
                                     unsigned sampler) {
  Gl& g = *gl_;
  if (columns == 0 || lines == 0) return false;
  DrawKey<16> key{};
  std::copy(params.begin(), params.end(), key.begin());
  key[12] = static_cast<float>(columns), key[13] = vTop, key[14] = vBottom;
  key[15] = sampler == g.nearest ? 0.0f : 1.0f;
  if (g.scan.current(columns, lines) && key == g.scanKey) return true;
  if (!fitTarget(g.scan, columns, lines, GL_RGBA8, GL_UNSIGNED_BYTE)) return false;
  const bool blurred = params[4] != 0.0f;
  const Program& program = g.scanlineLines[(blurred ? 2 : 0) + (params[9] * params[7] != 0.0f)];
  const float vertices[16] = {-1, 1, 0, vBottom, 1, 1, 1, vBottom, -1, -1, 0, vTop, 1, -1, 1, vTop};
  drawOffscreen(
      g.scan.fbo, g.vbo, vertices, columns, lines, program,
      [&] { glUniform4fv(program.params, 3, params.data()); }, g.frame,
      blurred ? g.nearest : sampler);
  g.scan.stale = false;
  g.scanKey = key;
  return true;
}

// The scanline program's weights for each of ROWS picture rows, made again when the size or the
// parameters change.
bool GlScreenRenderer::makeRowTable(const ParamBlock3& params, int rows, float vTop,
                                    float vBottom) {
  Gl& g = *gl_;
  if (rows <= 0) return false;
  DrawKey<15> key{};
  std::copy(params.begin(), params.end(), key.begin());
  key[12] = static_cast<float>(rows), key[13] = vTop, key[14] = vBottom;
  if (g.rows && key == g.rowsKey) return true;
  const std::vector<std::uint8_t> table = scanlineRowTable(params, rows, vTop, vBottom);
  if (!uploadTable(g.rows, GL_RGBA8, 1, rows, GL_UNSIGNED_BYTE, table.data())) return false;
  g.rowsKey = key;
  return true;
}

// Each line of the linear frame through the horizontal filter, once per picture column: done
// per window pixel it cost most of the CRT program's time.
bool GlScreenRenderer::makeLineFrame(std::uint32_t columns) {
  Gl& g = *gl_;
  if (!g.crtLines.id || columns == 0) return false;
  if (g.lines.current(columns, g.frameHeight)) return true;
  if (!fitTarget(g.lines, columns, g.frameHeight, GL_RGBA32F, GL_FLOAT)) return false;
  const float params[4] = {static_cast<float>(g.frameWidth), 0.0f, 0.0f, 0.0f};
  drawOffscreen(
      g.lines.fbo, g.vbo, kTargetQuad, columns, g.frameHeight, g.crtLines,
      [&] { glUniform4fv(g.crtLines.params, 1, params); }, g.linear.texture, g.nearest);
  g.lines.stale = false;
  return true;
}

// The beams' cubics for the filter width, as a table the CRT programs read at its nearest row.
bool GlScreenRenderer::makeBeamTable(float filterWidth) {
  Gl& g = *gl_;
  if (g.beams && g.beamsWidth == filterWidth) return true;
  const std::vector<float> table = crtBeamPolynomials(filterWidth, kCrtBeamTableSize);
  if (!uploadTable(g.beams, GL_RGBA32F, 2, kCrtBeamTableSize, GL_FLOAT, table.data())) {
    return false;
  }
  g.beamsWidth = filterWidth;
  return true;
}

// The CRT's own picture, WIDTH x HEIGHT, for drawing smaller than the window.
bool GlScreenRenderer::makeCrtTarget(int width, int height) {
  Gl& g = *gl_;
  if (g.crtTarget && g.crtWidth == width && g.crtHeight == height) return true;
  if (!sizeOffscreenTarget(g.crtTarget, g.crtFbo, static_cast<std::uint32_t>(width),
                           static_cast<std::uint32_t>(height), GL_RGBA8, GL_UNSIGNED_BYTE)) {
    g.crtWidth = g.crtHeight = 0;
    return false;
  }
  g.crtWidth = width, g.crtHeight = height;
  return true;
}

// Where each pixel of the curved picture lies on the frame, drawn once per size and parameters:
// the sphere's two square roots and its arc sine and sine per pixel cost as much as the beams.
bool GlScreenRenderer::makeCurveMap(const ParamBlock4& params, int width, int height) {
  Gl& g = *gl_;
  if (!g.crtMap.id || width <= 0 || height <= 0) return false;
  DrawKey<18> key{};
  std::copy(params.begin(), params.end(), key.begin());
  key[16] = static_cast<float>(width), key[17] = static_cast<float>(height);
  if (g.curve && key == g.curveKey) return true;
  if (!sizeOffscreenTarget(g.curve, g.curveFbo, static_cast<std::uint32_t>(width),
                           static_cast<std::uint32_t>(height), GL_RGBA32F, GL_FLOAT)) {
    g.curveKey = noKey<18>();
    return false;
  }
  // Texel row n holds the picture's row n from the top: v runs from the picture's top at row 0.
  const float top = params[4], bottom = params[4] + params[5];
  const float vertices[16] = {-1, 1, 0, bottom, 1, 1, 1, bottom, -1, -1, 0, top, 1, -1, 1, top};
  drawOffscreen(
      g.curveFbo, g.vbo, vertices, static_cast<std::uint32_t>(width),
      static_cast<std::uint32_t>(height), g.crtMap,
      [&] { glUniform4fv(g.crtMap.params, 4, params.data()); }, g.frame, g.nearest);
  g.curveKey = key;
  return true;
}

ScreenProgram GlScreenRenderer::lastProgram() const {
  return lastProgram_;
}
bool GlScreenRenderer::lastSamplerNearest() const {
  return lastNearest_;
}
int GlScreenRenderer::renderRequests() const {
  return renderRequests_;
}
int GlScreenRenderer::rebuilds() const {
  return rebuilds_;
}
int GlScreenRenderer::glassPanelsDrawn() const {
  return glassDrawn_;
}

}  // namespace velbra::win32::infra
