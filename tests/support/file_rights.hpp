#pragma once
// While it lives, the calling thread meets files as a user without special rights does, also
// when the tests run as root: the permission bits apply (the DAC override capabilities are out
// of its effective set, and come back after).

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velbra::testsupport {

class WithoutFileRights {
 public:
  WithoutFileRights() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutFileRights() {
    if (active_) ::syscall(SYS_capset, &header_, saved_);
  }
  WithoutFileRights(const WithoutFileRights&) = delete;
  WithoutFileRights& operator=(const WithoutFileRights&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool active_ = false;
};

}  // namespace velbra::testsupport
