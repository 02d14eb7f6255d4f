#include "velbra/shell/infra/screen/screen_effects.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace velbra::win32::infra {

namespace {

constexpr ScanlinePreset kPresets[4] = {
    {0.45f, 1.0f, 0.5f, 0.0f, 0.5f, 1.2f},  // soft scanlines
    {0.6f, 1.5f, 0.0f, 0.0f, 0.5f, 1.23f},  // standard scanlines
    {0.55f, 1.5f, 1.0f, 0.2f, 0.5f, 1.4f},  // NTSC television
    {0.65f, 2.5f, 0.0f, 0.2f, 0.4f, 1.4f},  // PAL television
};

// The CRT model: sphere radius, viewing distance, tilt sine and cosine (both axes alike).
constexpr double kRadius = 2.0;
constexpr double kDistance = 1.6;
constexpr double kTiltSin = 0.001;
constexpr double kTiltCos = 1.001;

}  // namespace

CrtPoint crtBackwardTransform(CrtPoint xy) {
  const double d2 = kDistance * kDistance;
  const double qa = xy.x * xy.x + xy.y * xy.y + d2;
  const double qb =
      2.0 * (kRadius * (xy.x * kTiltSin + xy.y * kTiltSin - kDistance * kTiltCos * kTiltCos) - d2);
  const double qc = d2 + 2.0 * kRadius * kDistance * kTiltCos * kTiltCos;
  const double t = (-qb - std::sqrt(qb * qb - 4.0 * qa * qc)) / (2.0 * qa);
  const CrtPoint pt{(t * xy.x + kRadius * kTiltSin) / kRadius,
                    (t * xy.y + kRadius * kTiltSin) / kRadius};
  const double tn = kTiltSin / kTiltCos;
  const CrtPoint pc{pt.x / kTiltCos, pt.y / kTiltCos};
  const double ka = tn * tn * 2.0 + 1.0;
  const double kb = -2.0 * (pc.x * tn + pc.y * tn);
  const double kc = pc.x * pc.x + pc.y * pc.y - 1.0;
  const double a = (-kb + std::sqrt(kb * kb - 4.0 * ka * kc)) / (2.0 * ka);
  const CrtPoint uvs{(pt.x - a * kTiltSin) / kTiltCos, (pt.y - a * kTiltSin) / kTiltCos};
  const double r = std::max(kRadius * std::acos(a), 0.00001);
  const double k = r / std::sin(r / kRadius);
  return {uvs.x * k, uvs.y * k};
}

const ScanlinePreset& scanlinePreset(int effect) {
  switch (effect) {
    case kEffectScanlineSoft:
      return kPresets[0];
    case kEffectNtsc:
      return kPresets[2];
    case kEffectPal:
      return kPresets[3];
    default:
      return kPresets[1];
  }
}

CrtPoint crtForwardTransform(CrtPoint p) {
  const double r = std::max(std::hypot(p.x, p.y), 0.00001);
  const double s = std::sin(r / 2.0) / r;
  const CrtPoint q{p.x * s, p.y * s};
  const double x = 1.0 - std::cos(r / 2.0);
  const double d = 0.8 + x * kTiltCos * kTiltCos + kTiltSin * q.x + kTiltSin * q.y;
  return {kDistance * (q.x * kTiltCos - x * kTiltSin) / d,
          kDistance * (q.y * kTiltCos - x * kTiltSin) / d};
}

CrtStretch crtMaxScale(double ax, double ay) {
  const double c = -kRadius * kTiltSin / (1.0 + kRadius / kDistance * kTiltCos * kTiltCos);
  const double g = crtBackwardTransform({c, c}).x;
  const double loX = crtForwardTransform({-ax / 2.0, g}).x / ax;
  const double hiX = crtForwardTransform({ax / 2.0, g}).x / ax;
  const double loY = crtForwardTransform({g, -ay / 2.0}).y / ay;
  const double hiY = crtForwardTransform({g, ay / 2.0}).y / ay;
  return {(hiX + loX) * ax / 2.0, (hiY + loY) * ay / 2.0, std::max(hiY - loY, hiX - loX)};
}

ParamBlock3 scanlineParams(int effect, int frameWidth, int frameHeight, const EffectRect& picture,
                           int visibleLines, bool green) {
  const ScanlinePreset& p = scanlinePreset(effect);
  const float fade =
      std::clamp(static_cast<float>((picture.height / visibleLines - 1.0) * 0.5), 0.0f, 1.0f);
  const float brightness = (p.brightness - 1.0f) * fade + 1.0f;
  return {static_cast<float>(frameWidth),
          static_cast<float>(frameHeight),
          p.strength,
          p.exponent,
          p.blur,
          brightness,
          green ? 1.0f : 0.0f,
          fade,
          static_cast<float>(picture.width),
          p.mask,
          p.lumaGuard,
          0.0f};
}

std::vector<float> scanlineRowLift(const ParamBlock3& scanParams, int rows, float vTop,
                                   float vBottom) {
  const double frameHeight = scanParams[1], strength = scanParams[2], exponent = scanParams[3];
  const double brightness = scanParams[5], fade = scanParams[7];
  std::vector<float> lift(static_cast<std::size_t>(std::max(rows, 0)) * 2);
  for (int row = 0; row < rows; ++row) {
    const double v = vTop + (row + 0.5) / rows * (vBottom - vTop);
    // 1 on the boundary between two source lines, 0 at a line's centre.
    const double s =
        std::max(std::cos(2.0 * std::numbers::pi * v * frameHeight) * 0.5 + 0.5, 0.0001);
    const double dark = std::pow(s, exponent) * strength * fade;
    lift[static_cast<std::size_t>(row) * 2] = static_cast<float>(brightness * (1.0 - dark));
    lift[static_cast<std::size_t>(row) * 2 + 1] = static_cast<float>(brightness * dark);
  }
  return lift;
}

std::vector<std::uint8_t> scanlineRowTable(const ParamBlock3& scanParams, int rows, float vTop,
                                           float vBottom) {
  const std::vector<float> lift = scanlineRowLift(scanParams, rows, vTop, vBottom);
  const double guard = scanParams[10];
  std::vector<std::uint8_t> table(lift.size() * 2);
  const auto put = [&](std::size_t at, double value) {
    const auto q =
        static_cast<unsigned>(std::clamp(std::lround(value / 2.0 * 65535.0), 0L, 65535L));
    table[at] = static_cast<std::uint8_t>(q >> 8);
    table[at + 1] = static_cast<std::uint8_t>(q & 0xFF);
  };
  for (std::size_t row = 0; row < lift.size() / 2; ++row) {
    put(row * 4, lift[row * 2]);
    put(row * 4 + 2, lift[row * 2 + 1] * guard);
  }
  return table;
}

double scanlineRowWeight(const std::uint8_t* halves) {
  return 2.0 * (halves[0] * 256 + halves[1]) / 65535.0;
}

double crtBeamWeight(double c, double d, double filterWidth) {
  // A line's beam profile for a colour: exp(-(s / 0.3 / sqrt(wid / 2))^wid), wid = 2 + 2c^4,
  // three beams a third of the filter width apart.
  const double wid = 2.0 + 2.0 * c * c * c * c;
  const double offset = wid * (-0.5 * std::log2(0.5 * wid) - std::log2(0.3));
  const double scale = 1.4 / 3.0 / (0.6 + 0.2 * wid);
  const auto beam = [&](double s) {
    return std::exp(-std::exp2(wid * std::log2(std::max(std::abs(s), 1e-20)) + offset));
  };
  return scale * (beam(d) + beam(d + filterWidth / 3.0) + beam(d - filterWidth / 3.0));
}

std::vector<float> crtBeamPolynomials(double filterWidth, int size) {
  std::vector<float> table(static_cast<std::size_t>(std::max(size, 0)) * 8);
  if (size < 2) return table;
  // Weighted least squares over the channel's values: each sample weighs 1 / q^2, so the fit
  // holds q to a relative error and a dim beam's weight is as good as a bright one's.
  constexpr int kSamples = 65;
  const auto fit = [&](double d, float* out) {
    double a[4][5] = {};
    for (int k = 0; k < kSamples; ++k) {
      const double c = static_cast<double>(k) / (kSamples - 1), u = c * c * c * c;
      const double q = std::sqrt(std::max(crtBeamWeight(c, d, filterWidth), 1e-30));
      const double weight = 1.0 / (q * q);
      double powers[4] = {1.0, u, u * u, u * u * u};
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) a[i][j] += weight * powers[i] * powers[j];
        a[i][4] += weight * powers[i] * q;
      }
    }
    for (int i = 0; i < 4; ++i) {  // Gauss-Jordan with partial pivoting
      int pivot = i;
      for (int r = i + 1; r < 4; ++r)
        if (std::abs(a[r][i]) > std::abs(a[pivot][i])) pivot = r;
      std::swap(a[i], a[pivot]);
      for (int r = 0; r < 4; ++r) {
        if (r == i) continue;
        const double f = a[r][i] / a[i][i];
        for (int j = i; j < 5; ++j) a[r][j] -= f * a[i][j];
      }
    }
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(a[i][4] / a[i][i]);
  };
  for (int si = 0; si < size; ++si) {
    const double d = static_cast<double>(si) / (size - 1);
    fit(d, &table[static_cast<std::size_t>(si) * 8]);
    fit(1.0 - d, &table[static_cast<std::size_t>(si) * 8 + 4]);
  }
  return table;
}

double crtBeamFromPolynomial(const float* coefficients, double c) {
  const double u = c * c * c * c;
  const double q =
      coefficients[0] + u * (coefficients[1] + u * (coefficients[2] + u * coefficients[3]));
  return q * q;
}

ParamBlock4 crtParams(int effect, int frameWidth, int frameHeight, const EffectRect& picture,
                      int visibleLines, float vTop, float vBottom, bool green) {
  const double aspectY = picture.height / picture.width;
  const CrtStretch s = crtMaxScale(1.0, aspectY);
  const float interlace = static_cast<float>(std::clamp(visibleLines / 200, 1, 2));
  return {static_cast<float>(frameWidth),
          static_cast<float>(frameHeight),
          static_cast<float>(visibleLines / picture.height),
          static_cast<float>(picture.width),
          vTop,
          vBottom - vTop,
          interlace,
          effect == kEffectCrt ? 1.0f : 0.0f,
          1.0f,
          static_cast<float>(aspectY),
          static_cast<float>(s.x),
          static_cast<float>(s.y),
          static_cast<float>(s.scale),
          green ? 1.0f : 0.0f,
          0.0f,
          0.0f};
}

ParamBlock4 glassParams(const EffectRect& panel, const EffectRect& picture, float vTop,
                        float vBottom, double cornerRadius, bool green) {
  const double span = vBottom - vTop;
  const double r = std::min(std::min(panel.width, panel.height) / 2.0, cornerRadius);
  return {static_cast<float>(5.0 / picture.width),
          static_cast<float>(5.0 / picture.height * span),
          static_cast<float>(picture.x),
          static_cast<float>(picture.y - picture.height / span * vTop),
          static_cast<float>(picture.width),
          static_cast<float>(picture.height / span),
          static_cast<float>(panel.x + panel.width / 2.0),
          static_cast<float>(panel.y + panel.height / 2.0),
          static_cast<float>(panel.width / 2.0 - r),
          static_cast<float>(panel.height / 2.0 - r),
          static_cast<float>(r),
          0.0f,
          green ? 1.0f : 0.0f,
          0.0f,
          0.0f,
          0.0f};
}

}  // namespace velbra::win32::infra
