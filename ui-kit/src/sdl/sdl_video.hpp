#pragma once
// Toolkit-internal: the SDL video subsystem on X11, started on first need.
namespace lumet::ui {

// True when SDL's video (and events) subsystem is running.
bool ensureSdlVideo();

}  // namespace lumet::ui
