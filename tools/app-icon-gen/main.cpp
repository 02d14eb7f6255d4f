// app-icon-gen: draws the application icon at its sizes into PNG files at build time
// (velbra-icon-SIZE.png in the given folder). The drawing is our own: a rounded square in a
// blue-violet gradient carrying a white "V" whose notch holds two red buttons, as on a pad.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 256};

void roundedSquare(cairo_t* cr, double x, double y, double side, double radius) {
  const double k = M_PI / 180.0;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + side - radius, y + radius, radius, -90 * k, 0);
  cairo_arc(cr, x + side - radius, y + side - radius, radius, 0, 90 * k);
  cairo_arc(cr, x + radius, y + side - radius, radius, 90 * k, 180 * k);
  cairo_arc(cr, x + radius, y + radius, radius, 180 * k, 270 * k);
  cairo_close_path(cr);
}

bool drawIcon(int size, const std::string& path) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  const double s = size;
  // Small sizes fill the whole square and take a bolder letter so that it still reads at 16 px.
  const double inset = size <= 24 ? 0.0 : s * 0.0625;
  const double side = s - 2 * inset;
  roundedSquare(cr, inset, inset, side, side * 0.22);
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, inset, 0, inset + side);
  cairo_pattern_add_color_stop_rgb(fill, 0.0, 0x5E / 255.0, 0x72 / 255.0, 0xFF / 255.0);
  cairo_pattern_add_color_stop_rgb(fill, 1.0, 0x3B / 255.0, 0x2A / 255.0, 0xB5 / 255.0);
  cairo_set_source(cr, fill);
  cairo_fill(cr);
  cairo_pattern_destroy(fill);

  // The letter, in the square's own unit coordinates.
  const double bold = size <= 24 ? 0.05 : 0.0;
  auto px = [&](double u) { return inset + u * side; };
  cairo_move_to(cr, px(0.16 - bold), px(0.22));
  cairo_line_to(cr, px(0.36 + bold), px(0.22));
  cairo_line_to(cr, px(0.50), px(0.56 - bold));
  cairo_line_to(cr, px(0.64 - bold), px(0.22));
  cairo_line_to(cr, px(0.84 + bold), px(0.22));
  cairo_line_to(cr, px(0.59 + bold / 2), px(0.80));
  cairo_line_to(cr, px(0.41 - bold / 2), px(0.80));
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
  cairo_fill(cr);

  // Two buttons above the notch; too small to show below 32 px.
  if (size >= 32) {
    cairo_set_source_rgb(cr, 0xFF / 255.0, 0x4D / 255.0, 0x5E / 255.0);
    cairo_arc(cr, px(0.43), px(0.27), side * 0.055, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, px(0.57), px(0.27), side * 0.055, 0, 2 * M_PI);
    cairo_fill(cr);
  }

  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: app-icon-gen OUTPUT_FOLDER\n");
    return 2;
  }
  for (const int size : kSizes) {
    const std::string path = std::string(argv[1]) + "/velbra-icon-" + std::to_string(size) + ".png";
    if (!drawIcon(size, path)) {
      std::fprintf(stderr, "app-icon-gen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
