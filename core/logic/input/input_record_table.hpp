#pragma once
// The input module's reply records and event payloads, each described once: the bindings file
// and the binding requests, the keyboard's and the typist's events and the input methods'
// results are all written from these, and the API description takes their schemas from here.

#include "contracts/input/pad_bindings.hpp"
#include "logic/input/text_typist.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::logic::input {

// The Family BASIC keyboard: the answer of its two methods and the payload when it changes.
struct FamilyKeyboardState {
  bool connected = false;
};

// Whether a typing request started.
struct TypingStart {
  bool active = false;
};

// Both players' bindings: the answer of the binding methods and the payload when they change.
struct PadSlotsRecord {
  contracts::input::PadSlots slots;
};

struct InputRecordTable : shared::schema::RecordTable {
  InputRecordTable();

  // Named schemas of the document.
  Of<contracts::input::PadKeyBinding> keyBinding;
  Of<contracts::input::PadGamepadBinding> gamepadBinding;
  Of<contracts::input::PadGamepadAssignment> gamepadAssignment;
  Of<contracts::input::PadSlot> slot;

  // Method results and event payloads.
  Of<PadSlotsRecord> slots;
  Of<FamilyKeyboardState> familyKeyboard;
  Of<TypingStart> typing;
  Of<TypingReport> typingFinished;
};

// Built on first use; shared by every thread afterwards.
const InputRecordTable& inputRecords();

}  // namespace velbra::logic::input
