// The driver starts the program as a terminal does, however the test itself was started: from a
// script's background job SIGINT comes ignored, and a thread may have SIGTERM blocked. Inherited,
// either kept the program from ever seeing the signal a case sends it.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <string>

#include "program_driver.hpp"

namespace velbra::programtest::driver_signals {
namespace {

// The test process's own SIGINT ignored and SIGTERM blocked while it lives.
class LaunchedFromABackgroundJob {
 public:
  LaunchedFromABackgroundJob() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &savedInt_);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &savedMask_);
  }
  ~LaunchedFromABackgroundJob() {
    pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
    sigaction(SIGINT, &savedInt_, nullptr);
  }
  LaunchedFromABackgroundJob(const LaunchedFromABackgroundJob&) = delete;
  LaunchedFromABackgroundJob& operator=(const LaunchedFromABackgroundJob&) = delete;

 private:
  struct sigaction savedInt_ {};
  sigset_t savedMask_{};
};

TEST(ProgramDriver, TheStartedProgramTakesTheSignalsACaseSends) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
    UserHome home;
    std::optional<ProgramProcess> program;
    {
      const LaunchedFromABackgroundJob launched;
      program.emplace(home, std::vector<std::string>{"60"}, std::filesystem::path{}, EnvChanges{},
                      "/bin/sleep");
    }
    ASSERT_TRUE(program->started());
    const std::string state = program->signalState();
    ASSERT_EQ(kill(program->pid(), sig), 0);
    const auto code = program->waitForExit();
    ASSERT_TRUE(code) << "the signal did not end it; its signals: " << state;
    EXPECT_EQ(*code, 128 + sig);
  }
}

}  // namespace
}  // namespace velbra::programtest::driver_signals
