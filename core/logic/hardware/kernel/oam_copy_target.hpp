#pragma once
// Where a sprite DMA's writes to $2004 land when the copy is made all at once: the picture
// unit behind the board's $2004 (see Dma2a03's copy at once).

#include <cstdint>
#include <span>

#include "contracts/hardware/scheduler.hpp"

namespace velbra::logic::hardware {

class OamCopyTarget {
 public:
  // True when $2004 writes at any times from now to `last` would each store their byte in OAM
  // and step the OAM address, and nothing the unit does in between reads OAM: written at once
  // now, they leave it as written one by one.
  virtual bool takesOamCopyAtOnce(contracts::hardware::MasterTime last) = 0;
  // What those writes do, the last one at `last`.
  virtual void writeOamCopy(std::span<const std::uint8_t> bytes,
                            contracts::hardware::MasterTime last) = 0;

 protected:
  ~OamCopyTarget() = default;
};

}  // namespace velbra::logic::hardware
