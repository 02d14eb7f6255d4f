#pragma once
// Failures nobody else reports (exceptions that escaped a handler, trouble on the simulation
// thread or in a service's own thread) are recorded here for later diagnosis. Recording never
// blocks on the disk and never throws.

#include <nlohmann/json.hpp>
#include <string>

namespace velbra::platform {

struct ErrorLogEntry {
  std::string module;  // empty when unknown
  std::string code;
  std::string message;
  nlohmann::json context;  // null when there are no details
};

class ErrorLog {
 public:
  virtual ~ErrorLog() = default;
  virtual void record(const ErrorLogEntry& entry) noexcept = 0;
};

}  // namespace velbra::platform
