#include "logic/filemanager/file_system_errors.hpp"

#include "logic/filemanager/text_helpers.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::filemanager {

void raise(std::string_view code, std::string message) {
  throw shared::CoreError(code, std::move(message));
}

void raiseNotFound(const std::string& name) {
  raise(errc::kEntryNotFound, std::string(msg::kNotFoundPrefix) + name);
}

void NameLookup::offer(std::size_t entry, std::string_view name) {
  if (name == wanted_) {
    if (exact_ == kNone) exact_ = entry;
  } else if (equalsIgnoreCase(name, wanted_)) {
    if (folded_ == kNone) {
      folded_ = entry;
    } else if (folded_ != entry) {
      ambiguous_ = true;
    }
  }
}

std::size_t NameLookup::result() const {
  if (exact_ != kNone) return exact_;
  if (ambiguous_) {
    raise(errc::kEntryNotFound, "有几个条目的名称与 " + std::string(wanted_) +
                                    " 只差字母大小写，请按列表里的写法给出名称");
  }
  return folded_;
}

}  // namespace velbra::logic::filemanager
