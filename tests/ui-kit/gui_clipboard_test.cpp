// The clipboard against a real X server (run under xvfb-run), with xclip on the other side.
#include "lumet/ui/clipboard.hpp"

#include "gui_support.hpp"

#include <thread>
#include <optional>
#include <SDL.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <vector>

extern char** environ;

namespace ui_kit_gui_clipboard_test {
namespace {

namespace {

// Runs xclip with the arguments, feeding it input and pumping SDL's events meanwhile (our
// process owns the selection and must answer xclip's requests). Returns its output.
std::string runXclip(std::vector<std::string> args, const std::string& input = {},
                     int* exitCode = nullptr) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> argv;
  args.insert(args.begin(), "xclip");
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "xclip", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    return "<xclip did not start>";
  }
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) input.size();
  close(in[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  std::string result;
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    SDL_PumpEvents();
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<std::size_t>(n));
    if (waitpid(pid, &status, WNOHANG) == pid) {
      while ((n = read(out[0], buf, sizeof buf)) > 0)
        result.append(buf, static_cast<std::size_t>(n));
      break;
    }
    SDL_Delay(5);
  }
  close(out[0]);
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace

TEST(GuiClipboard, WrittenTextIsReadByOtherPrograms) {
  const std::string text = "Velbra 文本 \xF0\x9F\x98\x80";  // outside the BMP too
  ASSERT_TRUE(lumet::ui::setClipboardText(text));
  // On a loaded CI machine xclip's first conversion was once refused ("target STRING not
  // available") with the selection ours: a paste is asked for again, as a user would.
  std::string read;
  for (int attempt = 0; attempt < 20 && read != text; ++attempt) {
    read = runXclip({"-selection", "clipboard", "-o"});
  }
  EXPECT_EQ(read, text);
  // Our own read gives it back unchanged.
  EXPECT_EQ(lumet::ui::clipboardText(), text);
}

TEST(GuiClipboard, TextFromOtherProgramsIsRead) {
  runXclip({"-selection", "clipboard", "-i"}, "文本 from xclip");
  // xclip takes the selection from a process of its own, which may not have it yet.
  std::optional<std::string> read;
  const auto limit = std::chrono::steady_clock::now() + velbra::uitest::kGuiPatience;
  while ((read = lumet::ui::clipboardText()) != "文本 from xclip" &&
         std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(read, "文本 from xclip");
}

TEST(GuiClipboard, EmptyTextReadsAsAbsent) {
  ASSERT_TRUE(lumet::ui::setClipboardText(""));
  EXPECT_FALSE(lumet::ui::clipboardText().has_value());
}

TEST(GuiClipboard, NoTextOnTheClipboardReadsAsAbsent) {
  // Only a picture on the clipboard: no text target to convert.
  runXclip({"-selection", "clipboard", "-t", "image/png", "-i"},
           std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_FALSE(lumet::ui::clipboardText().has_value());
}

}  // namespace
}  // namespace ui_kit_gui_clipboard_test
