#pragma once
// Text to the key presses that type it on a US-layout keyboard, named by KeyboardEvent.code.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velbra::logic::input {

struct KeyStroke {
  std::string code;
  bool shift = false;

  bool operator==(const KeyStroke&) const = default;
};

struct KeyStrokeList {
  std::vector<KeyStroke> strokes;
  std::uint64_t skipped = 0;  // characters with no key, each counted once
};

// Whether the ASCII character has a key; fills the stroke when it has.
bool keyStrokeForCharacter(char character, KeyStroke& stroke);

// CR LF and lone CR or LF type one Enter; non-ASCII characters are skipped and counted.
KeyStrokeList keyStrokesForText(std::string_view text);

}  // namespace velbra::logic::input
