#pragma once
// One part's section of a saved machine state, for boards that keep a list of sections in
// their save order. Loading reads the section back or throws "hardware.stateCorrupt".

#include "contracts/hardware/state_stream.hpp"

namespace velbra::contracts::hardware {

class StateSection {
 public:
  virtual ~StateSection() = default;
  virtual void saveState(StateBytes& out) const = 0;
  virtual void loadState(StateReader& in) = 0;

 protected:
  StateSection() = default;
  StateSection(const StateSection&) = default;
  StateSection& operator=(const StateSection&) = default;
};

// The section of any part with saveState/loadState members of that shape.
template <typename Part>
class StateSectionOf final : public StateSection {
 public:
  explicit StateSectionOf(Part& part) : part_(&part) {}
  void saveState(StateBytes& out) const override { part_->saveState(out); }
  void loadState(StateReader& in) override { part_->loadState(in); }

 private:
  Part* part_;
};

}  // namespace velbra::contracts::hardware
