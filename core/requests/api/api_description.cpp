#include "requests/api/api_description.hpp"

namespace velbra::requests::api {

std::vector<std::string> methodErrors(std::initializer_list<const char*> codes) {
  std::vector<std::string> out;
  out.insert(out.end(), codes.begin(), codes.end());
  return out;
}

}  // namespace velbra::requests::api
