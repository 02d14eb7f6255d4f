#pragma once
// Where the shell reports failures nobody else will show: one line each in the daily error log.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace velbra::win32::contracts {

struct ErrorEntry {
  std::optional<std::string> module;  // absent for the shell's own reports
  std::string code;                   // such as "shell.mainError" or "core.internal"
  std::string message;                // the Chinese full-sentence message
  nlohmann::json context;             // extra facts, usually an object
};

class ErrorLogger {
 public:
  virtual ~ErrorLogger() = default;

  virtual void report(const ErrorEntry& entry) = 0;
};

}  // namespace velbra::win32::contracts
