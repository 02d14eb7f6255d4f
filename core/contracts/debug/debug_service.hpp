#pragma once
// The debug server as the rest of the core sees it: its status.

#include "contracts/debug/debug_connection_records.hpp"

namespace velbra::contracts::debug {

class DebugService {
 public:
  virtual ~DebugService() = default;
  virtual DebugStatusResult status() = 0;
};

}  // namespace velbra::contracts::debug
