#pragma once
// Small measures the controls share: the host's scale and one device pixel in DIPs.
#include "lumet/ui/host.hpp"
#include "lumet/ui/widget.hpp"

#include <algorithm>
#include <cmath>

namespace lumet::ui::detail {

// 1 when detached or when the host reports no positive scale.
inline double hostScale(const Widget& w) {
    const double s = w.host() ? w.host()->scale() : 1.0;
    return s > 0 ? s : 1.0;
}

// max(floor(s), 1) / s: the width of one device pixel.
inline double devicePixel(double scale) {
    if (!(scale > 0)) scale = 1.0;
    return std::max(std::floor(scale), 1.0) / scale;
}

inline double devicePixel(const Widget& w) { return devicePixel(hostScale(w)); }

// Halves away from zero, as std::round.
inline double roundTo(double v, double scale) { return std::round(v * scale) / scale; }

inline Color scaleAlpha(Color c, double factor) {
    const double a = static_cast<double>(alphaOf(c)) * std::clamp(factor, 0.0, 1.0);
    return (static_cast<Color>(std::lround(a)) << 24) | (c & 0x00FFFFFFu);
}

inline TextStyle textStyle(double size, int weight, Color color) {
    TextStyle s;
    s.size = size;
    s.weight = weight;
    s.color = color;
    return s;
}

}  // namespace lumet::ui::detail
