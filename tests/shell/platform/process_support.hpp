#pragma once
// Starting the tests' helper programs as real processes.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velbra::shell_platform_test {

class Child {
 public:
  // Starts `program` with `arguments` in `folder` (the test's own folder when empty); its
  // standard output is read through a pipe.
  Child(const std::string& program, const std::vector<std::string>& arguments,
        const std::filesystem::path& folder = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // Waits until the output holds `text`; false when the process ended first or the limit passed.
  bool waitForOutput(const std::string& text,
                     std::chrono::milliseconds limit = std::chrono::seconds(30));
  const std::string& output() const { return output_; }
  // The exit code once the process has ended within `limit`; -1 for a signal.
  std::optional<int> waitExit(std::chrono::milliseconds limit = std::chrono::seconds(60));
  void signal(int number);

 private:
  void readAvailable(int timeoutMs);
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
  std::optional<int> exit_;
};

}  // namespace velbra::shell_platform_test
