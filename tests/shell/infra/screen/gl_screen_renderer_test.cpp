// The GL screen renderer in a surfaceless EGL context on llvmpipe: the plain effect exactly, the
// other effects against goldens, the draw rules and the failures of every program.
#include "velbra/shell/infra/screen/gl_screen_renderer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "gl_harness.hpp"
#include "png_image.hpp"
#include "screen_frames.hpp"
#include "testdata.hpp"
#include "velbra/shell/infra/screen/screen_effects.hpp"
#include "velbra/shell/platform/picture_geometry.hpp"

namespace {

using velbra::win32::infra::GlScreenRenderer;
using velbra::win32::infra::ScreenProgram;
using velbra::win32::infra::ScreenRect;
using namespace screen_test;

class ScreenRendererTest : public ::testing::Test {
 protected:
  void open(int width, int height, GlScreenRenderer::Options options = {}) {
    // One surfaceless display per process: the old surface ends it before the new one starts.
    renderer.reset();
    surface.reset();
    surface = std::make_unique<EglSurface>(width, height);
    if (!surface->ok()) GTEST_SKIP() << "no surfaceless EGL context with GL 3.3 core";
    renderer = std::make_unique<GlScreenRenderer>(*surface, std::move(options));
  }
  void show(const Frame& f, ScreenRect bounds, int pixelAspect, int fit, int filter, int green,
            int crop, int effect) {
    renderer->setBounds(bounds);
    renderer->setDisplay(pixelAspect, fit, filter, green, crop);
    renderer->setEffect(effect);
    renderer->setPictureVisible(true);
    renderer->uploadFrame(f.pixels.data(), f.width, f.height);
    surface->composite(*renderer);
  }
  void TearDown() override {
    renderer.reset();
    surface.reset();
  }
  std::unique_ptr<EglSurface> surface;
  std::unique_ptr<GlScreenRenderer> renderer;
};

// A real picture of the FC machine.
// The last frame of an FC test ROM after 60 frames, written by the runner as a PPM; empty when
// the ROM is missing or the runner fails.
Frame fcRunnerFrame() {
  const std::filesystem::path rom =
      velbra::testsupport::testdataPath("nes/cpu_dummy_reads/cpu_dummy_reads.nes");
  Frame f;
  if (!std::filesystem::exists(rom)) return f;
  const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                    ("screen-frame-" + std::to_string(::getpid()) + ".ppm");
  const std::string command = std::string("'") + VELBRA_FC_TEST_ROM + "' '" + rom.string() +
                              "' --frames 60 --frame-out '" + out.string() + "' > /dev/null 2>&1";
  (void)std::system(command.c_str());
  std::ifstream in(out, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  if (magic != "P6" || w <= 0 || h <= 0 || max != 255) return f;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  std::filesystem::remove(out);
  if (!in) return f;
  f.width = static_cast<std::uint32_t>(w), f.height = static_cast<std::uint32_t>(h);
  f.pixels.resize(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < f.pixels.size(); ++i)
    f.pixels[i] = rgba(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
  return f;
}

std::uint32_t pixelAt(const Frame& f, std::uint32_t x, std::uint32_t y) {
  return f.pixels[y * f.width + x];
}

std::uint32_t readAt(const Picture& p, int x, int y) {
  std::uint32_t v;
  std::memcpy(&v, p.at(x, y), 4);
  return v;
}

// Nearest sampling at whole and broken scales: every window pixel is the texel whose centre is
// nearest, exactly. Stretch mode places the picture over the whole screen rectangle.
TEST_F(ScreenRendererTest, PlainEffectIsExactWithNearestSampling) {
  struct Case {
    const char* name;
    int width, height, crop;
  };
  const Case cases[] = {{"1x", 256, 240, 0},
                        {"2x", 512, 480, 0},
                        {"3x cropped", 768, 672, 8},
                        {"2.5 x 2", 640, 480, 0},
                        {"1.5 x 1.75", 384, 420, 0}};
  const Frame f = testPattern();
  open(800, 700);
  if (!renderer) return;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show(f, {10, 20, c.width, c.height}, 0, 2, 1, 0, c.crop, 0);
    ASSERT_EQ(renderer->lastProgram(), ScreenProgram::Plain);
    const Picture p = surface->read();
    const int lines = 240 - 2 * c.crop;
    int wrong = 0;
    for (int y = 0; y < c.height && wrong < 5; ++y) {
      for (int x = 0; x < c.width && wrong < 5; ++x) {
        const auto tx = static_cast<std::uint32_t>((x + 0.5) * 256 / c.width);
        const auto ty = static_cast<std::uint32_t>((y + 0.5) * lines / c.height) +
                        static_cast<std::uint32_t>(c.crop);
        if (readAt(p, 10 + x, 20 + y) != pixelAt(f, tx, ty)) {
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                        << readAt(p, 10 + x, 20 + y) << " not texel " << std::dec << tx << ","
                        << ty;
          ++wrong;
        }
      }
    }
    // Outside the screen the content stays; inside, outside the picture, black.
    EXPECT_EQ(readAt(p, 5, 5), rgba(64, 128, 191));
    EXPECT_EQ(readAt(p, 10 + c.width + 2, 25), rgba(64, 128, 191));
  }
}

// The picture rectangle is the fitted one, centred; the screen around it is black.
TEST_F(ScreenRendererTest, PictureIsFittedAndCentredOnBlack) {
  open(700, 600);
  if (!renderer) return;
  const Frame f = testPattern();
  // 4:3 aspect at the largest whole multiple: 2 x (320 x 240) in 700 x 600.
  show(f, {0, 0, 700, 600}, 0, 1, 1, 0, 0, 0);
  const Picture p = surface->read();
  // x = (700 - 640) / 2 = 30, y = 600 - 480 - 60 = 60.
  EXPECT_EQ(readAt(p, 29, 300), rgba(0, 0, 0));
  EXPECT_EQ(readAt(p, 30, 300), pixelAt(f, 0, 120));
  EXPECT_EQ(readAt(p, 35, 59), rgba(0, 0, 0));
  EXPECT_EQ(readAt(p, 669, 539), pixelAt(f, 255, 239));
  EXPECT_EQ(readAt(p, 670, 300), rgba(0, 0, 0));
}

struct GoldenCase {
  const char* name;
  bool realFrame;
  int effect;
  int green;
  int filter;
  bool glass;
};

// Each effect on the test pattern and on a real frame, compared with a committed picture.
// VELBRA_UPDATE_GOLDEN=1 writes them again.
TEST_F(ScreenRendererTest, EffectsMatchGoldens) {
  const GoldenCase cases[] = {
      {"green_pattern", false, 0, 1, 1, false},
      {"bilinear_pattern", false, 0, 0, 0, false},
      {"scanline_soft_fc", true, 1, 0, 1, false},
      {"scanline_fc", true, 2, 0, 1, false},
      {"ntsc_fc", true, 3, 0, 1, false},
      {"pal_fc", true, 4, 0, 1, false},
      {"scanline_green_fc", true, 2, 1, 1, false},
      {"glass_pattern", false, 0, 0, 1, true},
      {"crt_fc", true, 5, 0, 1, false},
      {"crt_flat_fc", true, 6, 0, 1, false},
      {"crt_pattern", false, 5, 0, 1, false},
  };
  open(640, 480);
  if (!renderer) return;
  const Frame pattern = testPattern();
  const Frame fc = fcRunnerFrame();
  const bool update = std::getenv("VELBRA_UPDATE_GOLDEN") &&
                      std::string(std::getenv("VELBRA_UPDATE_GOLDEN")) == "1";
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.realFrame && fc.pixels.empty()) {
      if (velbra::testsupport::testdataRequired())
        ADD_FAILURE() << "no frame from the FC test-ROM runner";
      continue;
    }
    const Frame& f = c.realFrame ? fc : pattern;
    if (c.glass) {
      // A translucent panel with rounded corners across the picture's lower half.
      std::vector<std::uint8_t> overlay(640 * 480 * 4, 0);
      for (int y = 260; y < 420; ++y)
        for (int x = 120; x < 520; ++x) {
          std::uint8_t* px = &overlay[(static_cast<std::size_t>(y) * 640 + x) * 4];
          px[0] = px[1] = px[2] = 40, px[3] = 80;  // premultiplied grey at 31 %
        }
      renderer->uploadOverlay(overlay.data(), 640, 480, {{120, 260, 400, 160}}, 24);
    } else {
      renderer->uploadOverlay(nullptr, 0, 0, {}, 0);
    }
    // The picture with the 8:7 pixels, 224 visible lines, twice: 597 x 448 in 640 x 480.
    show(f, {0, 0, 640, 480}, 1, 0, c.filter, c.green, 8, c.effect);
    const Picture p = surface->read();
    velbra::testsupport::RgbaImage image{640, 480, std::vector<std::uint32_t>(640 * 480)};
    std::memcpy(image.pixels.data(), p.rgba.data(), p.rgba.size());
    for (auto& px : image.pixels) px |= 0xFF000000u;
    const std::string path = std::string(VELBRA_SCREEN_GOLDEN_DIR) + "/" + c.name + ".png";
    if (update) {
      ASSERT_TRUE(velbra::testsupport::writePng(path, image));
      continue;
    }
    velbra::testsupport::RgbaImage golden;
    ASSERT_TRUE(velbra::testsupport::readPng(path, golden)) << path;
    ASSERT_EQ(golden.width, 640u);
    ASSERT_EQ(golden.height, 480u);
    // llvmpipe versions may round differently: a few levels anywhere, more on a few pixels.
    int far = 0;
    int maxDiff = 0;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      for (int s = 0; s < 24; s += 8) {
        const int d = std::abs(static_cast<int>((image.pixels[i] >> s) & 0xFF) -
                               static_cast<int>((golden.pixels[i] >> s) & 0xFF));
        maxDiff = std::max(maxDiff, d);
        if (d > 4) ++far;
      }
    }
    EXPECT_LE(far, 640 * 480 / 500) << "largest difference " << maxDiff;
  }
  renderer->uploadOverlay(nullptr, 0, 0, {}, 0);
}

// Both CRT effects keep up with what they are given: each new frame, a new picture size and a
// switch between them draw what a fresh renderer draws, never a picture left from before.
TEST_F(ScreenRendererTest, CrtEffectsFollowNewFramesAndSizes) {
  const Frame pattern = testPattern();
  Frame black{pattern.width, pattern.height,
              std::vector<std::uint32_t>(pattern.pixels.size(), rgba(0, 0, 0))};
  const ScreenRect big{0, 0, 640, 480}, small{20, 10, 400, 300};
  std::vector<Picture> fresh;
  for (int effect : {velbra::win32::infra::kEffectCrt, velbra::win32::infra::kEffectCrtFlat}) {
    for (const ScreenRect& at : {big, small}) {
      open(640, 480);
      if (!renderer) return;
      show(pattern, at, 1, 0, 1, 0, 8, effect);
      fresh.push_back(surface->read());
    }
  }
  open(640, 480);
  if (!renderer) return;
  struct Step {
    const char* name;
    const Frame* frame;
    ScreenRect at;
    int effect;
    int expected;  // index into fresh, -1: black everywhere
  };
  const int crt = velbra::win32::infra::kEffectCrt, flat = velbra::win32::infra::kEffectCrtFlat;
  const Step steps[] = {
      {"flat", &pattern, big, flat, 2},
      {"flat, black frame", &black, big, flat, -1},
      {"flat, pattern again", &pattern, big, flat, 2},
      {"flat, smaller", &pattern, small, flat, 3},
      {"curved, smaller", &pattern, small, crt, 1},
      {"flat, black, smaller", &black, small, flat, -1},
      {"curved, pattern", &pattern, big, crt, 0},
      {"flat, larger", &pattern, big, flat, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    show(*s.frame, s.at, 1, 0, 1, 0, 8, s.effect);
    ASSERT_EQ(renderer->lastProgram(), ScreenProgram::Crt);
    const Picture p = surface->read();
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const std::uint32_t want = s.expected < 0
                                       ? rgba(0, 0, 0)
                                       : readAt(fresh[static_cast<std::size_t>(s.expected)], x, y);
        const bool inside =
            x >= s.at.x && x < s.at.x + s.at.width && y >= s.at.y && y < s.at.y + s.at.height;
        if (inside && readAt(p, x, y) != want) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// A frame that arrived while another effect was on reaches the CRT effects through a pass on the
// GPU, one that arrives with them on through a table: both show the same picture.
TEST_F(ScreenRendererTest, CrtEffectsTurnedOnAfterTheFrameShowTheSamePicture) {
  const Frame pattern = testPattern();
  const ScreenRect at{0, 0, 640, 480};
  for (const int effect :
       {velbra::win32::infra::kEffectCrt, velbra::win32::infra::kEffectCrtFlat}) {
    SCOPED_TRACE(effect);
    open(640, 480);
    if (!renderer) return;
    show(pattern, at, 1, 0, 1, 0, 8, effect);
    const Picture withEffect = surface->read();
    open(640, 480);
    show(pattern, at, 1, 0, 1, 0, 8, velbra::win32::infra::kEffectScanline);
    renderer->setEffect(effect);
    surface->composite(*renderer);
    ASSERT_EQ(renderer->lastProgram(), ScreenProgram::Crt);
    const Picture turnedOn = surface->read();
    int far = 0, lit = 0;
    for (std::size_t i = 0; i < turnedOn.rgba.size(); ++i) {
      if (i % 4 == 3) continue;
      if (std::abs(turnedOn.rgba[i] - withEffect.rgba[i]) > 1) ++far;
      if (withEffect.rgba[i] > 32) ++lit;
    }
    EXPECT_EQ(far, 0);
    EXPECT_GT(lit, 640 * 480) << "the picture is there";
  }
}

// From two and a half window rows a line the CRT effects draw at the picture's size times two
// down and one and a quarter across (two rows a line, five columns for four frame pixels) and
// scale the result up: the picture at 3x is the one drawn at that size, stretched bilinear.
TEST_F(ScreenRendererTest, CrtEffectsScaleUpPastTwoRowsALine) {
  const Frame pattern = testPattern();
  // 224 lines of 256 pixels stretched over 320 x 448; and at 3x with the 8:7 pixels, 878 x 672
  // from x = 1, drawn at 320 x 448.
  const int smallWidth = 320, smallHeight = 448, bigWidth = 878, bigHeight = 672, left = 1;
  for (const int effect :
       {velbra::win32::infra::kEffectCrt, velbra::win32::infra::kEffectCrtFlat}) {
    SCOPED_TRACE(effect);
    open(smallWidth, smallHeight);
    if (!renderer) return;
    show(pattern, {0, 0, smallWidth, smallHeight}, 1, velbra::win32::platform::kFitStretch, 1, 0, 8,
         effect);
    const Picture small = surface->read();
    open(bigWidth + 2 * left, bigHeight);
    show(pattern, {0, 0, bigWidth + 2 * left, bigHeight}, 1, 0, 1, 0, 8, effect);
    ASSERT_EQ(renderer->lastProgram(), ScreenProgram::Crt);
    const Picture big = surface->read();
    int far = 0;
    for (int y = 0; y < bigHeight; ++y)
      for (int x = left; x < left + bigWidth; ++x) {
        const double u = (x - left + 0.5) / bigWidth * smallWidth - 0.5,
                     v = (y + 0.5) / bigHeight * smallHeight - 0.5;
        const int x0 = std::clamp(static_cast<int>(std::floor(u)), 0, smallWidth - 1),
                  y0 = std::clamp(static_cast<int>(std::floor(v)), 0, smallHeight - 1);
        const int x1 = std::min(x0 + 1, smallWidth - 1), y1 = std::min(y0 + 1, smallHeight - 1);
        const double fx = std::clamp(u - x0, 0.0, 1.0), fy = std::clamp(v - y0, 0.0, 1.0);
        for (int c = 0; c < 3; ++c) {
          const double want =
              (small.at(x0, y0)[c] * (1 - fx) + small.at(x1, y0)[c] * fx) * (1 - fy) +
              (small.at(x0, y1)[c] * (1 - fx) + small.at(x1, y1)[c] * fx) * fy;
          if (std::abs(big.at(x, y)[c] - want) > 4) ++far;
        }
      }
    EXPECT_LE(far, bigWidth * bigHeight * 3 / 500);
    EXPECT_EQ(readAt(big, 0, bigHeight / 2), rgba(0, 0, 0)) << "the bar beside the picture";
  }
}

// At 1x vertical scale the scanline effects fade out completely: standard scanlines then draw
// the plain picture.
TEST_F(ScreenRendererTest, ScanlinesVanishAtOneTimesScale) {
  open(256, 240);
  if (!renderer) return;
  const Frame f = testPattern();
  show(f, {0, 0, 256, 240}, 0, 2, 1, 0, 0, velbra::win32::infra::kEffectScanline);
  EXPECT_EQ(renderer->lastProgram(), ScreenProgram::Scanline);
  const Picture p = surface->read();
  int differ = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 256; ++x)
      if (readAt(p, x, y) !=
          pixelAt(f, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)))
        ++differ;
  EXPECT_EQ(differ, 0);
}

// The scanline program's darkening, worked out per pixel, is the exact one row for row: a flat
// grey frame at 3 rows a line gives each row the grey times the row's lift, for the presets'
// exponents 1 (soft), 1.5 (standard) and 2.5 (PAL, its mask passing one channel whole).
TEST_F(ScreenRendererTest, ScanlineRowsMatchTheExactDarkening) {
  const int grey = 180, rows = 672;
  const Frame flat{256, 240, std::vector<std::uint32_t>(256 * 240, rgba(grey, grey, grey))};
  for (const int effect :
       {velbra::win32::infra::kEffectScanlineSoft, velbra::win32::infra::kEffectScanline,
        velbra::win32::infra::kEffectPal}) {
    SCOPED_TRACE(effect);
    open(256, rows);
    if (!renderer) return;
    show(flat, {0, 0, 256, rows}, 0, velbra::win32::platform::kFitStretch, 1, 0, 8, effect);
    const Picture p = surface->read();
    const auto params =
        velbra::win32::infra::scanlineParams(effect, 256, 240, {0, 0, 256, rows}, 224, false);
    const std::vector<float> lift =
        velbra::win32::infra::scanlineRowLift(params, rows, 8.0f / 240, 232.0f / 240);
    const double g = grey / 255.0, guard = params[10] * g;
    int worst = 0, darkest = 255, brightest = 0;
    for (int y = 0; y < rows; ++y) {
      const double want = std::clamp(g * (lift[y * 2] + lift[y * 2 + 1] * guard), 0.0, 1.0) * 255;
      for (int x = 0; x < 256; x += 37) {
        const std::uint8_t* px = p.at(x, y);
        const int got = std::max({px[0], px[1], px[2]});
        worst = std::max(worst, static_cast<int>(std::abs(got - want) + 0.5));
        darkest = std::min(darkest, got), brightest = std::max(brightest, got);
      }
    }
    EXPECT_LE(worst, 1);
    EXPECT_GT(brightest - darkest, 10) << "the rows between lines are darkened";
  }
}

// Which program and sampler draw the picture, for each effect and display setting.
TEST_F(ScreenRendererTest, ProgramAndSamplerFollowEffectAndFilter) {
  struct Case {
    int effect, fit, filter, green;
    bool crtCapable;
    ScreenProgram program;
    bool nearest;
  };
  const Case cases[] = {
      {0, 0, 1, 0, true, ScreenProgram::Plain, true},
      {0, 0, 0, 0, true, ScreenProgram::Plain, false},
      {0, 1, 0, 0, true, ScreenProgram::Plain, true},
      {0, 0, 0, 1, true, ScreenProgram::Green, false},
      {1, 0, 1, 0, true, ScreenProgram::Scanline, false},
      {2, 0, 1, 0, true, ScreenProgram::Scanline, true},
      {3, 1, 1, 0, true, ScreenProgram::Scanline, false},
      {4, 0, 1, 0, true, ScreenProgram::Scanline, true},
      {4, 0, 0, 0, true, ScreenProgram::Scanline, false},
      {5, 0, 0, 0, true, ScreenProgram::Crt, true},
      {6, 0, 0, 1, true, ScreenProgram::Crt, true},
      {5, 0, 1, 0, false, ScreenProgram::Scanline, true},
      {6, 0, 0, 0, false, ScreenProgram::Scanline, false},
  };
  const Frame f = testPattern();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "effect " << c.effect << " fit " << c.fit << " filter "
                                    << c.filter << " crt " << c.crtCapable);
    renderer.reset();
    GlScreenRenderer::Options options;
    options.crtCapable = c.crtCapable;
    open(320, 240, options);
    if (!renderer) return;
    show(f, {0, 0, 320, 240}, 0, c.fit, c.filter, c.green, 0, c.effect);
    EXPECT_EQ(renderer->lastProgram(), c.program);
    EXPECT_EQ(renderer->lastSamplerNearest(), c.nearest);
  }
}

// Hidden screens, frames with no visible line, repeated settings and overlays without pixels.
TEST_F(ScreenRendererTest, DrawRules) {
  open(320, 240);
  if (!renderer) return;
  const Frame f = testPattern();
  // A zero-sized screen draws nothing and asks for nothing.
  renderer->setBounds({0, 0, 0, 240});
  renderer->setPictureVisible(true);
  renderer->uploadFrame(f.pixels.data(), f.width, f.height);  // no device work while hidden
  int before = surface->requests();
  renderer->setEffect(2);
  EXPECT_EQ(surface->requests(), before);
  surface->composite(*renderer);
  EXPECT_EQ(surface->read().at(100, 100)[2], 191) << "content colour stays";
  EXPECT_EQ(renderer->windowScreenRect(), ScreenRect{});

  renderer->setBounds({0, 0, 320, 240});
  EXPECT_EQ(renderer->windowScreenRect(), (ScreenRect{100, 50, 320, 240}));
  renderer->setEffect(0);
  // The same values twice render once.
  before = surface->requests();
  renderer->setDisplay(0, 2, 1, 0, 0);
  renderer->setDisplay(0, 2, 1, 0, 0);
  renderer->setEffect(0);
  renderer->setEffect(0);
  renderer->setPictureVisible(true);
  EXPECT_EQ(surface->requests(), before + 1);

  // A frame no taller than twice the cropped lines is not drawn: the screen stays black.
  const Frame tiny = testPattern(256, 16);
  renderer->setDisplay(0, 2, 1, 0, 8);
  renderer->uploadFrame(tiny.pixels.data(), tiny.width, tiny.height);
  surface->composite(*renderer);
  EXPECT_EQ(readAt(surface->read(), 100, 100), rgba(0, 0, 0));

  // Glass panels are drawn only with an overlay that has pixels, and only over a picture.
  renderer->setDisplay(0, 2, 1, 0, 0);
  renderer->uploadFrame(f.pixels.data(), f.width, f.height);
  std::vector<std::uint8_t> overlay(320 * 240 * 4, 0);
  renderer->uploadOverlay(overlay.data(), 320, 240, {{10, 10, 100, 100}, {400, 400, 10, 10}}, 8);
  surface->composite(*renderer);
  EXPECT_EQ(renderer->glassPanelsDrawn(), 1) << "the panel outside the picture is skipped";
  renderer->uploadOverlay(nullptr, 320, 240, {{10, 10, 100, 100}}, 8);
  surface->composite(*renderer);
  EXPECT_EQ(renderer->glassPanelsDrawn(), 0);
  renderer->setPictureVisible(false);
  renderer->uploadOverlay(overlay.data(), 320, 240, {{10, 10, 100, 100}}, 8);
  surface->composite(*renderer);
  EXPECT_EQ(renderer->glassPanelsDrawn(), 0);
}

// The overlay is blended premultiplied over the picture.
TEST_F(ScreenRendererTest, OverlayBlendsPremultiplied) {
  open(256, 240);
  if (!renderer) return;
  const Frame f = testPattern();
  std::vector<std::uint8_t> overlay(256 * 240 * 4, 0);
  // BGRA: half-transparent red, premultiplied, over pixel (40, 40); opaque blue at (41, 40).
  std::uint8_t* a = &overlay[(40 * 256 + 40) * 4];
  a[0] = 0, a[1] = 0, a[2] = 128, a[3] = 128;
  std::uint8_t* b = &overlay[(40 * 256 + 41) * 4];
  b[0] = 255, b[1] = 0, b[2] = 0, b[3] = 255;
  renderer->uploadOverlay(overlay.data(), 256, 240, {}, 0);
  show(f, {0, 0, 256, 240}, 0, 2, 1, 0, 0, 0);
  const Picture p = surface->read();
  const std::uint32_t under = pixelAt(f, 40, 40);
  const int r = static_cast<int>(under & 0xFF), g = static_cast<int>((under >> 8) & 0xFF);
  EXPECT_NEAR(p.at(40, 40)[0], 128 + r * 127 / 255, 1);
  EXPECT_NEAR(p.at(40, 40)[1], g * 127 / 255, 1);
  EXPECT_EQ(readAt(p, 41, 40), rgba(0, 0, 255));
  EXPECT_EQ(readAt(p, 42, 40), pixelAt(f, 42, 40));
}

// After a graphics reset every object is made again; picture and overlay come back only with
// the next uploads.
TEST_F(ScreenRendererTest, ContextLossRebuildsAndWaitsForNewUploads) {
  open(256, 240);
  if (!renderer) return;
  const Frame f = testPattern();
  std::vector<std::uint8_t> overlay(256 * 240 * 4, 0);
  overlay[(10 * 256 + 10) * 4 + 1] = 255, overlay[(10 * 256 + 10) * 4 + 3] = 255;  // opaque green
  renderer->uploadOverlay(overlay.data(), 256, 240, {}, 0);
  show(f, {0, 0, 256, 240}, 0, 2, 1, 0, 0, 0);
  ASSERT_EQ(readAt(surface->read(), 10, 10), rgba(0, 255, 0));

  renderer->contextLost();
  surface->composite(*renderer);
  EXPECT_EQ(renderer->rebuilds(), 1);
  Picture p = surface->read();
  EXPECT_EQ(readAt(p, 10, 10), rgba(0, 0, 0)) << "no overlay until it is uploaded again";
  EXPECT_EQ(readAt(p, 100, 100), rgba(0, 0, 0)) << "no picture until the next frame";

  renderer->uploadFrame(f.pixels.data(), f.width, f.height);
  renderer->uploadOverlay(overlay.data(), 256, 240, {}, 0);
  surface->composite(*renderer);
  p = surface->read();
  EXPECT_EQ(readAt(p, 100, 100), pixelAt(f, 100, 100));
  EXPECT_EQ(readAt(p, 10, 10), rgba(0, 255, 0));

  // A rebuild that fails stays inside the draw and is tried again.
  renderer->contextLost();
  surface->setFailCurrent(true);
  EXPECT_NO_THROW(surface->composite(*renderer));
  EXPECT_NO_THROW(renderer->uploadFrame(f.pixels.data(), f.width, f.height));
  surface->setFailCurrent(false);
  surface->composite(*renderer);
  EXPECT_EQ(renderer->rebuilds(), 2);
}

// Every program compiles and links; a broken one, or one without its parameter block, fails
// with the text naming it.
TEST_F(ScreenRendererTest, ProgramFailuresNameTheObject) {
  struct Case {
    std::string velbra::win32::infra::ScreenShaderSources::*field;
    const char* from;
    const char* to;
    const char* what;
  };
  using S = velbra::win32::infra::ScreenShaderSources;
  const Case cases[] = {
      {&S::vertex, "gl_Position", "gl_Positon", "顶点着色器"},
      {&S::plain, "color =", "colr =", "像素着色器"},
      {&S::green, "color =", "colr =", "绿屏着色器"},
      {&S::glass, "discard", "discrd", "毛玻璃着色器"},
      {&S::scanline, "color =", "colr =", "扫描线着色器"},
      {&S::crt, "color =", "colr =", "显像管着色器"},
      {&S::crtLinear, "color =", "colr =", "显像管输入着色器"},
      {&S::crtLines, "color =", "colr =", "显像管行滤波着色器"},
      {&S::crtLines, "uniform vec4 lineParams;", "const vec4 lineParams = vec4(256.0);",
       "显像管行滤波常量"},
      {&S::scanlineLines, "color =", "colr =", "扫描线着色器"},
      {&S::scanlineLines, "float blur = scanParams[1].x;", "float blur = 0.5;", nullptr},
      {&S::crt, "uniform vec4 crtParams[4];",
       "const vec4 crtParams[4] = vec4[4](vec4(1.0), vec4(1.0), vec4(1.0), vec4(1.0));",
       "显像管常量缓冲"},
      {&S::scanlineLines, "uniform vec4 scanParams[3];",
       "const vec4 scanParams[3] = vec4[3](vec4(1.0), vec4(1.0), vec4(1.0));", "扫描线常量缓冲"},
      {&S::scanline, "texture(rowTexture, place)", "vec4(0.5)", "扫描线着色器"},
      {&S::glass, "uniform vec4 glassParams[4];",
       "const vec4 glassParams[4] = vec4[4](vec4(1.0), vec4(1.0), vec4(1.0), vec4(1.0));",
       "毛玻璃常量缓冲"},
  };
  renderer.reset();
  surface.reset();
  surface = std::make_unique<EglSurface>(64, 64);
  if (!surface->ok()) GTEST_SKIP() << "no surfaceless EGL context with GL 3.3 core";
  EXPECT_NO_THROW(GlScreenRenderer(*surface, {}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    GlScreenRenderer::Options options;
    std::string& source = options.sources.*c.field;
    const auto at = source.find(c.from);
    ASSERT_NE(at, std::string::npos);
    source.replace(at, std::strlen(c.from), c.to);
    if (!c.what) {
      // Still uses its block through the other elements: builds.
      EXPECT_NO_THROW(GlScreenRenderer(*surface, std::move(options)));
      continue;
    }
    try {
      GlScreenRenderer broken(*surface, std::move(options));
      ADD_FAILURE() << "built";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("无法初始化画面渲染：创建") + c.what + "失败");
    }
  }
  surface->setFailCurrent(true);
  try {
    GlScreenRenderer none(*surface, {});
    ADD_FAILURE() << "built";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "无法初始化画面渲染：创建不出 OpenGL 3.3 设备");
  }
}

}  // namespace
