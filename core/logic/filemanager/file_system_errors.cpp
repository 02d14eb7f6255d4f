#include "logic/filemanager/file_system_errors.hpp"

#include "shared/core_error.hpp"

namespace velbra::logic::filemanager {

void raise(std::string_view code, std::string message) {
  throw shared::CoreError(code, std::move(message));
}

void raiseNotFound(const std::string& name) {
  raise(errc::kEntryNotFound, std::string(msg::kNotFoundPrefix) + name);
}

}  // namespace velbra::logic::filemanager
