#pragma once
// Handing control from one copy of the program to another: start a program from its own folder,
// wait for a process to end.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velbra::win32::platform {

// Starts the program at `program` (no PATH search) with `arguments`, in the program's folder, and
// does not wait for it. True when the process was created.
bool startProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// True when process `pid` no longer runs at the end of the call (also when it never existed or
// cannot be watched); false when it still runs after `timeoutMs`.
bool waitForProcessExit(std::uint32_t pid, std::uint32_t timeoutMs);

std::uint32_t currentProcessId();

}  // namespace velbra::win32::platform
