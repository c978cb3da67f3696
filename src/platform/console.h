#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/devices.h"

// The console, video BIOS and speaker services the program uses, as free functions over
// Machine(). Program logic calls these and nothing below them.

// Shows the screen on the real terminal; reading the keyboard does this by itself.
void Present();

void ClearScreen();
void ClearToEndOfLine();
void GoTo(int column, int row);
int WhereColumn();
int WhereRow();
void Write(std::string_view text);
void WriteChar(uint8_t code);
// Puts a code into a cell without interpreting it (7, 8, 10 and 13 show as glyphs) and
// without moving the cursor.
void PokeCell(int column, int row, uint8_t code);
// Writes the text and CR LF.
void WriteLine(std::string_view text = {});
// Decimal, right-aligned in width characters (no padding for width 0).
void WriteNumber(uint32_t value, int width = 0);
void Bell();

// Keys only: pasted text and characters that code page 437 lacks are passed over.
uint8_t ReadKey();
bool KeyPressed();
// A key or a piece of text (KeyKind in devices.h), for the places that take text.
KeyInput ReadText();
// Reads one line with echo and backspace until ENTER, then moves to the next line. It takes
// at most `keep` characters, and none past the row's last column: one more rings the bell. Takes pasted text; a character
// that a name cannot hold (one code page 437 lacks, or a pasted glyph of a command key)
// rings the bell and is left out.
std::string ReadLine(size_t keep);
// Waits for ENTER; anything typed before it is passed over.
void WaitForEnter();

uint16_t ReadCursorShape();
void SetCursorShape(uint16_t shape);
void HideCursor();
void ShowCursor();

// A request of 18 Hz or less leaves the speaker as it is, as on the PC. `at_ns` is the time
// on the clock the call is meant to sound at (a slot's scheduled start), or kSoundNow.
void SpeakerTone(uint16_t freq_hz, int64_t at_ns = kSoundNow);
void SpeakerOff(int64_t at_ns = kSoundNow);
// How late a call may be made and still sound at its time.
int64_t SpeakerLatencyNs();
// How far ahead of its time a call may be made (and music is): the speaker holds it till then.
int64_t SpeakerLeadNs();

// The monotonic clock, in nanoseconds, and a sleep until a deadline on it.
int64_t ClockNs();
void SleepUntilNs(int64_t deadline_ns);
// The finest step of that clock, in nanoseconds.
int64_t ClockResolutionNs();
