#pragma once
// The CPU side of the screen effects: the scanline presets, the values written into the
// shaders' parameter blocks, and the CRT model's screen-fitting step (the published CRT-Geom
// geometry: a sphere of radius 2 seen from 1.6, slightly tilted), in double precision.

#include <array>
#include <cstdint>
#include <vector>

namespace velbra::win32::infra {

// The TV effects of the display.tvEffect preference.
inline constexpr int kEffectNone = 0;
inline constexpr int kEffectScanlineSoft = 1;
inline constexpr int kEffectScanline = 2;
inline constexpr int kEffectNtsc = 3;
inline constexpr int kEffectPal = 4;
inline constexpr int kEffectCrt = 5;
inline constexpr int kEffectCrtFlat = 6;

struct ScanlinePreset {
  float strength;
  float exponent;
  float blur;
  float mask;
  float lumaGuard;
  float brightness;
};

// Effects 1, 3 and 4 have their own rows; every other effect uses the standard scanlines'.
const ScanlinePreset& scanlinePreset(int effect);

struct CrtPoint {
  double x = 0;
  double y = 0;
};

// Projects a point of the curved screen onto the flat view.
CrtPoint crtForwardTransform(CrtPoint p);
// The shader's way back: a point of the flat view onto the curved screen (before the division
// by the aspect).
CrtPoint crtBackwardTransform(CrtPoint xy);

struct CrtStretch {
  double x = 0;
  double y = 0;
  double scale = 0;
};

// The offset and scale that make the curved picture fill the view for an aspect (ax, ay).
CrtStretch crtMaxScale(double ax, double ay);

// A picture rectangle in window pixels, as the renderer fits it.
struct EffectRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

using ParamBlock3 = std::array<float, 12>;
using ParamBlock4 = std::array<float, 16>;

// scanParams: frame size, preset, the fade from 1x (none) to 3x the source lines (full).
ParamBlock3 scanlineParams(int effect, int frameWidth, int frameHeight, const EffectRect& picture,
                           int visibleLines, bool green);
// The rows the scanline program works out, exactly: for each of `rows` picture rows from the
// top, spread evenly over the frame's v from vTop to vBottom, the brightness where the row is not
// darkened and where it is, b (1 - dark) and b dark (two floats a row), from scanParams.
std::vector<float> scanlineRowLift(const ParamBlock3& scanParams, int rows, float vTop,
                                   float vBottom);
// The scanline program's row table: per row of scanlineRowLift, b (1 - dark) and b dark guard,
// each as the high and low byte of half its value (RGBA8, one texel a row): an 8-bit texture
// costs llvmpipe least to read, and two bytes keep a weight within 2 / 65535 of the exact one.
std::vector<std::uint8_t> scanlineRowTable(const ParamBlock3& scanParams, int rows, float vTop,
                                           float vBottom);
// One weight of it from its two bytes, as the program reads it.
double scanlineRowWeight(const std::uint8_t* halves);
// The CRT program's beam weights: for each of `size` distances d from a line (0 to 1 at the first
// and last row), the cubic in u = c^4 whose square is the weight of a channel's value c at d, and
// then the one at 1 - d (the next line's); eight floats a row. The program reads the row nearest
// its distance (steps of 1/255) and works the weights out of them: a table of values and
// distances cost it six reads a pixel, this two. Fitted to the square root's relative error, the
// weights keep the picture within half a level of the exact beams.
inline constexpr int kCrtBeamTableSize = 256;
// From two and a half window rows a line the CRT effects are drawn at this many rows a source
// line, and columns for every four frame pixels, and scaled up: five columns for four pixels
// still carry the frame's detail through the line filter and the dot mask, and cost a sixth
// less than six.
inline constexpr int kCrtRowsPerLine = 2;
inline constexpr int kCrtColumnsPerFourPixels = 5;
std::vector<float> crtBeamPolynomials(double filterWidth, int size);
// A channel's weight from one row's four coefficients, as the program works it out.
double crtBeamFromPolynomial(const float* coefficients, double c);
// The exact weight of a channel's value c at the distance d from the line, in source lines.
double crtBeamWeight(double c, double d, double filterWidth);
// crtParams for effect 5 (curved) or 6 (flat).
ParamBlock4 crtParams(int effect, int frameWidth, int frameHeight, const EffectRect& picture,
                      int visibleLines, float vTop, float vBottom, bool green);
// glassParams of one panel over the picture, rectangles in window pixels.
ParamBlock4 glassParams(const EffectRect& panel, const EffectRect& picture, float vTop,
                        float vBottom, double cornerRadius, bool green);

}  // namespace velbra::win32::infra
