#include "bootstrap/host/module_registry.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <stdexcept>

namespace velbra::bootstrap {

std::string serviceTypeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  if (status != 0 || demangled == nullptr) return type.name();
  std::string name(demangled);
  std::free(demangled);
  return name;
}

void throwServiceAlreadyProvided(const std::type_info& type) {
  throw std::logic_error("服务重复登记：" + serviceTypeName(type));
}

void throwServiceNotProvided(const std::type_info& type) {
  throw std::logic_error("服务尚未登记：" + serviceTypeName(type));
}

}  // namespace velbra::bootstrap
