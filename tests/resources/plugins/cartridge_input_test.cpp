// Boards that read host input themselves, which a test cartridge cannot press: the packaged
// plug-in's chip gets key events directly and the board's port is read back.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bare_board.hpp"
#include "contracts/hardware/input.hpp"

namespace velbra::test::cartridge_input {
namespace {

namespace hw = contracts::hardware;
using bare_board::imageOf;
using Board = bare_board::PackagedBoard;

void key(Board& board, const char* code, bool down) {
  const hw::InputEvent event = hw::KeyInput{code, down};
  board.chip.input(&event);
}

// Karaoke Studio (188): the microphone's A and B buttons read 0 while pressed, its ADC bit 1
// while it hears something; bits 7-3 stay the address's high byte.
TEST(CartridgeInput, KaraokeMicrophonePort) {
  struct Case {
    const char* held;
    std::uint8_t low3;
  };
  const Case cases[] = {{nullptr, 0b011}, {"KeyA", 0b010}, {"KeyS", 0b001}, {"KeyM", 0b111}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held != nullptr ? c.held : "nothing");
    Board board("bandai-188", imageOf(188, 131072, 0));
    if (c.held != nullptr) key(board, c.held, true);
    EXPECT_EQ(board.cpu(0x6000), 0x60 | c.low3);
    EXPECT_EQ(board.cpu(0x7A55), 0x78 | c.low3);
    if (c.held != nullptr) key(board, c.held, false);
    EXPECT_EQ(board.cpu(0x6000), 0x63);
    EXPECT_FALSE(board.chip.scriptError().has_value());
  }
}

}  // namespace
}  // namespace velbra::test::cartridge_input
