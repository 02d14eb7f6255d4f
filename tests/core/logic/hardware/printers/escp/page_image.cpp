#include "page_image.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velbra::printertest {

bool pagePixel(const contracts::hardware::PrinterPage& page, int x, int y) {
  if (x < 0 || y < 0 || x >= page.width || y >= page.height) return false;
  const std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(page.width / 8) +
                            static_cast<std::size_t>(x / 8);
  if (index >= page.bits.size()) return false;
  return (page.bits[index] & (0x80 >> (x % 8))) != 0;
}

Picture crop(const contracts::hardware::PrinterPage& page, int x, int y, int width, int height,
             int factor) {
  const int outWidth = width / factor;
  const int outHeight = height / factor;
  Picture picture{outWidth, outHeight,
                  std::vector<std::uint8_t>(static_cast<std::size_t>(outWidth * outHeight))};
  for (int row = 0; row < outHeight * factor; ++row) {
    for (int col = 0; col < outWidth * factor; ++col) {
      if (pagePixel(page, x + col, y + row)) {
        picture.pixels[static_cast<std::size_t>((row / factor) * outWidth + col / factor)] = 1;
      }
    }
  }
  return picture;
}

Picture reduce(const contracts::hardware::PrinterPage& page, int factor) {
  const int width = (page.width + factor - 1) / factor;
  const int height = (page.height + factor - 1) / factor;
  Picture picture{width, height,
                  std::vector<std::uint8_t>(static_cast<std::size_t>(width * height))};
  const int stride = page.width / 8;
  for (int y = 0; y < page.height; ++y) {
    for (int byte = 0; byte < stride; ++byte) {
      const std::uint8_t bits = page.bits[static_cast<std::size_t>(y * stride + byte)];
      if (bits == 0) continue;
      for (int bit = 0; bit < 8; ++bit) {
        if ((bits & (0x80 >> bit)) == 0) continue;
        const int x = byte * 8 + bit;
        picture.pixels[static_cast<std::size_t>((y / factor) * width + x / factor)] = 1;
      }
    }
  }
  return picture;
}

std::string toPbm(const Picture& picture) {
  std::ostringstream out;
  out << "P4\n" << picture.width << ' ' << picture.height << '\n';
  const int rowBytes = (picture.width + 7) / 8;
  std::string row(static_cast<std::size_t>(rowBytes), '\0');
  for (int y = 0; y < picture.height; ++y) {
    std::fill(row.begin(), row.end(), '\0');
    for (int x = 0; x < picture.width; ++x) {
      if (picture.at(x, y))
        row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    }
    out << row;
  }
  return out.str();
}

namespace {

bool readPbm(const std::string& path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string magic;
  in >> magic >> picture.width >> picture.height;
  if (magic != "P4" || picture.width <= 0 || picture.height <= 0) return false;
  in.get();
  const int rowBytes = (picture.width + 7) / 8;
  picture.pixels.assign(static_cast<std::size_t>(picture.width * picture.height), 0);
  std::string row(static_cast<std::size_t>(rowBytes), '\0');
  for (int y = 0; y < picture.height; ++y) {
    if (!in.read(row.data(), rowBytes)) return false;
    for (int x = 0; x < picture.width; ++x) {
      picture.pixels[static_cast<std::size_t>(y * picture.width + x)] =
          (static_cast<std::uint8_t>(row[static_cast<std::size_t>(x / 8)]) >> (7 - x % 8)) & 1;
    }
  }
  return true;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace

::testing::AssertionResult matchesGolden(const Picture& picture, const std::string& name) {
  const std::string actual = ::testing::TempDir() + name + ".actual.pbm";
  const std::string golden = std::string(VELBRA_PRINTER_GOLDEN_DIR) + "/" + name + ".pbm";
  const char* update = std::getenv("VELBRA_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    writeFile(golden, toPbm(picture));
    return ::testing::AssertionSuccess() << "wrote " << golden;
  }
  Picture expected;
  if (!readPbm(golden, expected)) {
    writeFile(actual, toPbm(picture));
    return ::testing::AssertionFailure() << "golden picture " << golden << " missing or unreadable";
  }
  if (expected.width != picture.width || expected.height != picture.height) {
    writeFile(actual, toPbm(picture));
    return ::testing::AssertionFailure()
           << name << ": expected " << expected.width << "x" << expected.height << ", got "
           << picture.width << "x" << picture.height;
  }
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (expected.at(x, y) != picture.at(x, y)) {
        writeFile(actual, toPbm(picture));
        return ::testing::AssertionFailure()
               << name << ": first difference at (" << x << ", " << y << "): expected "
               << (expected.at(x, y) ? "ink" : "blank") << ", got "
               << (picture.at(x, y) ? "ink" : "blank") << "; picture left in " << actual;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace velbra::printertest
