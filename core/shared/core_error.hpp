#pragma once
// The one failure type of the core: a dotted error code and a message for the user.

#include <stdexcept>
#include <string>
#include <string_view>

namespace velbra::shared {

class CoreError : public std::runtime_error {
 public:
  CoreError(std::string_view code, std::string message);

  const std::string& code() const noexcept { return code_; }

 private:
  std::string code_;
};

// Raised by parameter readers; the message names the JSON path of the offending value.
class SchemaError : public CoreError {
 public:
  explicit SchemaError(std::string message);
};

}  // namespace velbra::shared
