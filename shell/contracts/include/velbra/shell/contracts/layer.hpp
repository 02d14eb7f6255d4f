#pragma once
// The shell's contracts layer: the interfaces and records shared by the shell's layers (models,
// requests, modules).
// It sees the UI toolkit and nothing else of the shell or the core.

namespace velbra::win32::contracts {}
