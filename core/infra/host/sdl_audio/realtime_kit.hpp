#pragma once
// A real-time priority for one of this process's threads from the desktop's RealtimeKit
// (org.freedesktop.RealtimeKit1 on the system bus), which sound servers and their clients use
// where an ordinary user may not set one: it grants a modest round-robin priority to a process
// that has limited its real-time CPU time (RLIMIT_RTTIME) to at most rtkit's own limit.

#include <sys/types.h>

namespace velbra::platform {

// Asks rtkit to run thread `tid` of this process round-robin at `priority` (lowered to rtkit's
// most). First sets RLIMIT_RTTIME to rtkit's limit where the process's is higher, as rtkit
// requires; a thread that blocks at each turn never comes near it. Blocks for the bus's answer
// (at most about a second): call it off a thread that must keep a deadline. Whether rtkit
// granted it; false without a system bus or rtkit, nothing else changed then.
bool askRealtimeKit(pid_t tid, int priority);

// For the calling thread at the start of its work: the real-time class directly where the
// system lets it (root, RLIMIT_RTPRIO), else rtkit's grant asked for on a helper thread, the
// caller never waiting for it. Once rtkit has refused, it is not asked again.
void raiseThreadToRealTime(int priority);

}  // namespace velbra::platform
