#pragma once
// The "ppu" state module of a 2C02 on a 312-line learning machine.

#include <cstdint>
#include <vector>

#include "contracts/hardware/state_field.hpp"
#include "logic/hardware/ppu2c02/ppu2c02.hpp"

namespace velbra::bootstrap {

std::vector<contracts::hardware::StateField> palPictureState(const logic::hardware::Ppu2c02& ppu);

}  // namespace velbra::bootstrap
