#pragma once
// One answer to a request, as every reply function in the shell receives it, and the two
// builders every reply the shell makes itself goes through.

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace velbra::win32::contracts {

struct CoreReply {
  bool ok = false;
  nlohmann::json result;  // the method's result; null on failure
  std::string code;       // dotted error code such as "core.unavailable"; empty on success
  std::string message;    // the user's message, in Chinese; empty on success
};

// The two ways the shell builds a reply of its own.
inline CoreReply successReply(nlohmann::json result) {
  return CoreReply{true, std::move(result), {}, {}};
}

inline CoreReply errorReply(std::string code, std::string message) {
  return CoreReply{false, nullptr, std::move(code), std::move(message)};
}

}  // namespace velbra::win32::contracts
