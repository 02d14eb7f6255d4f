#include "contracts/mappers/match_rule.hpp"

namespace velbra::contracts::mappers {

bool MatchRule::matches(const CartridgeImage& image) const noexcept {
  if (image.mapper != mapper) return false;
  if (variant && *variant != image.variant) return false;
  if (prgSize && *prgSize != image.prgSize) return false;
  if (chrSize && *chrSize != image.chrSize) return false;
  if (chr && *chr != (image.chrSize != 0)) return false;
  if (crc32Prg && *crc32Prg != image.crc32Prg) return false;
  if (crc32All && *crc32All != image.crc32All) return false;
  return true;
}

int MatchRule::specificity() const noexcept {
  return 1 + int{variant.has_value()} + int{prgSize.has_value()} + int{chrSize.has_value()} +
         int{chr.has_value()} + int{crc32Prg.has_value()} + int{crc32All.has_value()};
}

}  // namespace velbra::contracts::mappers
