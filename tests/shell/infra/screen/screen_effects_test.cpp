// The CPU side of the effects: the CRT model's geometry and the parameter blocks.
#include "velbra/shell/infra/screen/screen_effects.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace velbra::win32::infra;

// The backward projection undoes the forward one across the screen (to the tilt's small
// asymmetry, which the model's forward step leaves out), and the point the fitting
// starts from lies at about -0.000887 in both coordinates.
TEST(CrtGeometry, ForwardAndBackwardProjectionsMeet) {
  for (double x = -0.6; x <= 0.6; x += 0.15) {
    for (double y = -0.5; y <= 0.5; y += 0.125) {
      const CrtPoint flat = crtForwardTransform({x, y});
      const CrtPoint back = crtBackwardTransform(flat);
      EXPECT_NEAR(back.x, x, 2e-4) << x << "," << y;
      EXPECT_NEAR(back.y, y, 2e-4) << x << "," << y;
    }
  }
  const double c = -2.0 * 0.001 / (1.0 + 2.0 / 1.6 * 1.001 * 1.001);
  const CrtPoint g = crtBackwardTransform({c, c});
  EXPECT_NEAR(g.x, -0.000887, 0.0000005);
  EXPECT_DOUBLE_EQ(g.x, g.y);
  // The centre of the curved screen projects near the centre of the view, with the tilt's shift.
  const CrtPoint centre = crtForwardTransform({0, 0});
  EXPECT_NEAR(centre.x, 0.0, 1e-5);
  // Curvature pulls the edge in: half the width lands short of 0.5.
  EXPECT_LT(crtForwardTransform({0.5, 0}).x, 0.5);
  EXPECT_GT(crtForwardTransform({0.5, 0}).x, 0.45);
}

// The stretch makes the wider axis of the curved picture span exactly the view.
TEST(CrtGeometry, MaxScaleFillsTheView) {
  for (const double ay : {0.75, 0.875, 1.0, 224.0 / 292.57142857142856}) {
    SCOPED_TRACE(ay);
    const CrtStretch s = crtMaxScale(1.0, ay);
    const double c = -2.0 * 0.001 / (1.0 + 2.0 / 1.6 * 1.001 * 1.001);
    const double g = crtBackwardTransform({c, c}).x;
    const double loX = crtForwardTransform({-0.5, g}).x, hiX = crtForwardTransform({0.5, g}).x;
    const double loY = crtForwardTransform({g, -ay / 2}).y / ay,
                 hiY = crtForwardTransform({g, ay / 2}).y / ay;
    EXPECT_DOUBLE_EQ(s.x, (hiX + loX) / 2);
    EXPECT_DOUBLE_EQ(s.y, (hiY + loY) * ay / 2);
    EXPECT_DOUBLE_EQ(s.scale, std::max(hiY - loY, hiX - loX));
    EXPECT_GT(s.scale, 0.9);
    EXPECT_LT(s.scale, 1.0);
    EXPECT_LT(std::abs(s.x), 0.002);
    EXPECT_LT(std::abs(s.y), 0.002);
  }
}

TEST(ScreenEffects, ScanlineParamsFadeFromOneToThreeTimes) {
  struct Case {
    int effect;
    double pictureHeight;
    float fade;
    float brightness;
    float strength;
  };
  const Case cases[] = {
      {2, 224, 0.0f, 1.0f, 0.6f},   {2, 448, 0.5f, 1.115f, 0.6f}, {2, 672, 1.0f, 1.23f, 0.6f},
      {2, 1000, 1.0f, 1.23f, 0.6f}, {1, 672, 1.0f, 1.2f, 0.45f},  {3, 672, 1.0f, 1.4f, 0.55f},
      {4, 448, 0.5f, 1.2f, 0.65f},  {5, 672, 1.0f, 1.23f, 0.6f},  {6, 100, 0.0f, 1.0f, 0.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.effect << " at " << c.pictureHeight);
    const ParamBlock3 p =
        scanlineParams(c.effect, 256, 240, {0, 0, 597, c.pictureHeight}, 224, true);
    EXPECT_EQ(p[0], 256.0f);
    EXPECT_EQ(p[1], 240.0f);
    EXPECT_FLOAT_EQ(p[2], c.strength);
    EXPECT_FLOAT_EQ(p[7], c.fade);
    EXPECT_FLOAT_EQ(p[5], c.brightness);
    EXPECT_EQ(p[6], 1.0f);
    EXPECT_EQ(p[8], 597.0f);
    EXPECT_EQ(p[11], 0.0f);
  }
}

TEST(ScreenEffects, CrtAndGlassParams) {
  const ParamBlock4 crt =
      crtParams(kEffectCrt, 256, 240, {21, 16, 597, 448}, 224, 8.0f / 240, 232.0f / 240, false);
  EXPECT_FLOAT_EQ(crt[2], 224.0f / 448.0f);
  EXPECT_EQ(crt[3], 597.0f);
  EXPECT_FLOAT_EQ(crt[5], 224.0f / 240);
  EXPECT_EQ(crt[6], 1.0f);  // 224 lines: no interlace
  EXPECT_EQ(crt[7], 1.0f);
  EXPECT_FLOAT_EQ(crt[9], 448.0f / 597.0f);
  const CrtStretch s = crtMaxScale(1.0, 448.0 / 597.0);
  EXPECT_FLOAT_EQ(crt[10], static_cast<float>(s.x));
  EXPECT_FLOAT_EQ(crt[12], static_cast<float>(s.scale));
  EXPECT_EQ(crtParams(kEffectCrtFlat, 640, 480, {0, 0, 640, 480}, 400, 0, 1, true)[6], 2.0f);
  EXPECT_EQ(crtParams(kEffectCrtFlat, 640, 480, {0, 0, 640, 480}, 400, 0, 1, true)[7], 0.0f);
  EXPECT_EQ(crtParams(kEffectCrtFlat, 640, 480, {0, 0, 640, 480}, 400, 0, 1, true)[13], 1.0f);

  const ParamBlock4 glass =
      glassParams({100, 200, 300, 40}, {20, 10, 600, 450}, 0.0f, 1.0f, 24, false);
  EXPECT_FLOAT_EQ(glass[0], 5.0f / 600);
  EXPECT_FLOAT_EQ(glass[1], 5.0f / 450);
  EXPECT_EQ(glass[6], 250.0f);
  EXPECT_EQ(glass[7], 220.0f);
  EXPECT_EQ(glass[10], 20.0f) << "the radius is at most half the smaller side";
  EXPECT_EQ(glass[8], 130.0f);
  EXPECT_EQ(glass[9], 0.0f);
  // With cropped lines the texture reaches above and below the picture.
  const ParamBlock4 cropped =
      glassParams({0, 0, 10, 10}, {0, 16, 512, 448}, 8.0f / 240, 232.0f / 240, 4, true);
  EXPECT_NEAR(cropped[5], 448.0 / (224.0 / 240), 0.01);
  EXPECT_NEAR(cropped[3], 16.0 - 448.0 / (224.0 / 240) * (8.0 / 240), 0.01);
  EXPECT_EQ(cropped[12], 1.0f);
}

// The scanline program's row table: the rows at a line's centre keep the lifted colour, those on
// a boundary between lines are darkened by the preset's strength, and at 1x (no fade) nothing is.
TEST(ScreenEffects, ScanlineRowsDarkenBetweenLines) {
  struct Case {
    int effect;
    double pictureHeight;
    float darkest;  // brightness x dark on the rows a sixth of a line from a boundary
  };
  // At 3 rows a line the rows lie a sixth of a line either side of each boundary, where the
  // darkening's cosine term is 0.75.
  const Case cases[] = {{2, 672, 1.23f * 0.6f * std::pow(0.75f, 1.5f)},
                        {1, 672, 1.2f * 0.45f * 0.75f},
                        {2, 224, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.effect << " at " << c.pictureHeight);
    const ParamBlock3 p =
        scanlineParams(c.effect, 256, 240, {0, 0, 597, c.pictureHeight}, 224, false);
    const int rows = static_cast<int>(c.pictureHeight);
    const std::vector<float> lift = scanlineRowLift(p, rows, 8.0f / 240, 232.0f / 240);
    ASSERT_EQ(lift.size(), static_cast<std::size_t>(rows) * 2);
    float most = 0;
    for (int row = 0; row < rows; ++row) {
      // Lifted where not darkened and where darkened: together the whole brightness.
      EXPECT_NEAR(lift[row * 2] + lift[row * 2 + 1], p[5], 1e-5) << row;
      most = std::max(most, lift[row * 2 + 1]);
    }
    EXPECT_NEAR(most, c.darkest, 0.01f);
    if (rows == 672) {
      EXPECT_LT(lift[1 * 2 + 1], 0.001f) << "the first line's centre, 1.5 rows down";
      EXPECT_NEAR(lift[3 * 2 + 1], c.darkest, 0.001f) << "just past its lower edge, 3 rows down";
    }
  }
  EXPECT_TRUE(
      scanlineRowLift(scanlineParams(2, 256, 240, {0, 0, 1, 1}, 224, false), 0, 0, 1).empty());
}

// The table the program reads holds the lift as two bytes a weight: read back, each row's
// weights are the exact ones (the darkened part times the luma guard) within 2 / 65535, for every
// preset at 2x and 3x, and at 1x the plain picture's weight 1 (no level changes).
TEST(ScreenEffects, ScanlineRowTableHoldsTheLiftInTwoBytes) {
  for (const int effect : {1, 2, 3, 4}) {
    for (const double height : {224.0, 448.0, 672.0}) {
      SCOPED_TRACE(testing::Message() << effect << " at " << height);
      const ParamBlock3 p = scanlineParams(effect, 256, 240, {0, 0, 597, height}, 224, false);
      const int rows = static_cast<int>(height);
      const std::vector<float> lift = scanlineRowLift(p, rows, 8.0f / 240, 232.0f / 240);
      const std::vector<std::uint8_t> table = scanlineRowTable(p, rows, 8.0f / 240, 232.0f / 240);
      ASSERT_EQ(table.size(), static_cast<std::size_t>(rows) * 4);
      double worst = 0;
      for (int row = 0; row < rows; ++row) {
        const std::uint8_t* texel = &table[static_cast<std::size_t>(row) * 4];
        worst = std::max(worst, std::abs(scanlineRowWeight(texel) - lift[row * 2]));
        worst = std::max(worst, std::abs(scanlineRowWeight(texel + 2) - lift[row * 2 + 1] * p[10]));
      }
      EXPECT_LE(worst, 2.0 / 65535);
      if (rows == 224) {
        EXPECT_EQ(table[0], 0x80) << "weight 1";
        EXPECT_LT(std::abs(scanlineRowWeight(&table[0]) * 255 - 255), 0.01);
      }
    }
  }
}

// The CRT's beam table: each row's two cubics give the weights at the row's distance and at one
// minus it within half a level of 255 of the exact ones once through the program's output curve
// (the square root's steepness makes dim weights the hard ones), and read at the row nearest a
// distance the way the program reads it, within two levels (0.008) of the weight there, for the
// filter widths of 1x to 4x.
TEST(ScreenEffects, CrtBeamTableMatchesTheBeamsAtItsNearestRow) {
  const int n = kCrtBeamTableSize;
  const auto shown = [](double m) {  // the program's output curve
    return std::sqrt(m) +
           1.056805 * (std::sqrt(std::max(1.0 - (m - 1.0) * (m - 1.0), 0.0)) - std::sqrt(m));
  };
  for (const double width : {1.0, 0.5, 224.0 / 672.0, 0.25}) {
    SCOPED_TRACE(width);
    const std::vector<float> table = crtBeamPolynomials(width, n);
    ASSERT_EQ(table.size(), static_cast<std::size_t>(n) * 8);
    double worstShown = 0, worst = 0, largest = 0;
    for (int row = 0; row < n; row += 5) {
      const double d = static_cast<double>(row) / (n - 1);
      for (int half = 0; half < 2; ++half) {
        const float* cubic = &table[static_cast<std::size_t>(row) * 8 + half * 4];
        for (double c = 0; c <= 1.0; c += 0.0173) {
          const double exact = crtBeamWeight(c, half ? 1.0 - d : d, width);
          worstShown = std::max(
              worstShown, std::abs(shown(c * crtBeamFromPolynomial(cubic, c)) - shown(c * exact)));
        }
      }
    }
    for (double c = 0; c <= 1.0; c += 0.0173) {
      for (double d = 0; d <= 1.0; d += 0.0131) {
        // The shader's coordinate, (d (n - 1) + 0.5) / n, lands in the row nearest d (n - 1).
        const auto row = static_cast<int>(std::floor((d * (n - 1) + 0.5) / n * n));
        const double exact = crtBeamWeight(c, d, width);
        const float* cubics = &table[static_cast<std::size_t>(row) * 8];
        worst = std::max(worst, std::abs(crtBeamFromPolynomial(cubics, c) - exact));
        worst = std::max(
            worst, std::abs(crtBeamFromPolynomial(cubics + 4, c) - crtBeamWeight(c, 1 - d, width)));
        largest = std::max(largest, exact);
      }
    }
    EXPECT_LT(worstShown * 255, 0.5);
    EXPECT_LT(worst, 8e-3);
    EXPECT_GT(largest, 0.5) << "a line's centre is lit";
    EXPECT_LT(crtBeamWeight(0.0, 1.0, width), 0.01) << "and the next line's is dark";
  }
}

}  // namespace
