#pragma once

// shell/: the program's frame: start-up, the menu, the instructions, the Workspace and its
// files, the prompts and failure reports. It may include platform/; no other room.

#include <array>
#include <cstdint>
#include <string_view>

#include "shell/slot_length.h"

// A performance is one NoteCode byte per Slot (1/32 s): octave x 12 + semitone, 0..143,
// middle C = 48. 143 is far above hearing and serves as the rest.
constexpr uint8_t kHighestNoteCode = 143;
constexpr uint8_t kEndMark = 144;

// The Workspace is addressed by positions 1..62516 as the program text uses them.
constexpr int kWorkspaceSize = 62515;
constexpr int kTitleScreenSize = 1920;
constexpr int kCreditLinePosition = 1921;
constexpr int kTitleTextEndPosition = 2000;
constexpr int kNoteAreaStart = 2002;
constexpr int kMaxOutputNotes = kWorkspaceSize - kNoteAreaStart + 1;  // 60514

// Position 0 is unused; position 62516 only ever receives an EndMark after a full NoteArea.
extern uint8_t Workspace[kWorkspaceSize + 2];

// The tone in whole hertz of every NoteCode.
extern const std::array<uint16_t, 144> FrequencyTable;

// Shown on row 25 by the self-playing program and the generated Pascal and C programs.
extern const std::string_view CreditLine;
constexpr size_t kCreditLineLength = 79;

// Every byte above 143 in positions first..last becomes 143.
void ClampNoteCodes(int first, int last);

// The octave character of a NoteCode: "0".."9", ":" for octave 10, ";" for octave 11.
constexpr char OctaveChar(uint8_t code) { return static_cast<char>('0' + code / 12); }
