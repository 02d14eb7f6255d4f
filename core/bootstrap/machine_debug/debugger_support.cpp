#include "bootstrap/machine_debug/debugger_support.hpp"

#include "shared/core_error.hpp"

namespace velbra::bootstrap {

void throwNoSuchSpace(std::string_view name) {
  throw shared::CoreError("hardware.unknownSpace", "没有这个内存空间：" + std::string(name));
}

void checkSpaceRange(std::string_view name, std::uint64_t size, std::uint64_t offset,
                     std::uint64_t length) {
  if (offset > size || size - offset < length) {
    throw shared::CoreError("hardware.spaceOutOfRange",
                            "空间 " + std::string(name) + " 的大小是 " + std::to_string(size) +
                                " 字节，访问 " + std::to_string(offset) + " 起的 " +
                                std::to_string(length) + " 字节超出范围");
  }
}

contracts::hardware::StateField makeStateField(std::string name, std::uint64_t value,
                                               std::string description) {
  return {std::move(name), value, std::move(description)};
}

}  // namespace velbra::bootstrap
