#pragma once
// Which build of the program is running: what is remembered between starts about work whose
// outcome depends on the program's own code stays valid only for the build that did it.

#include <string>

namespace velbra::platform {

// The linker's build id of the running executable, in lower-case hex; empty when it has none.
std::string programBuildId();

}  // namespace velbra::platform
