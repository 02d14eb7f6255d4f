#pragma once
// The built-in plug-in packages this build made, by SHA-256 (lower-case hex); the source is
// generated from the packages at build time.

#include <set>
#include <string>

namespace velbra::requests::mappers {

const std::set<std::string, std::less<>>& shippedPluginDigests();

}  // namespace velbra::requests::mappers
