#include "noteedit/file_commands.h"

#include <cstdint>
#include <string>

#include "noteedit/editor_screen.h"
#include "noteedit/editor_state.h"
#include "noteedit/modes.h"
#include "noteedit/note_shift.h"
#include "platform/console.h"
#include "platform/dos_file.h"
#include "shell/prompts.h"
#include "shell/workspace.h"

namespace {

constexpr int kFileNameRow = 15;

enum class Outcome { kDone, kReadFailed, kWriteFailed };

// The common report of a failed file command, after which editing goes on with the
// performance as it was: a full disk or a mistyped name must not cost the user the work.
// The caller's file is already closed: its DosFile went out of scope, which ignores the
// errors of that close.
void ReportAndGoBack(Outcome outcome, const std::string& name) {
  ShowCursor();
  ClearScreen();
  CurrentFileName = name;
  ReportFailure(outcome == Outcome::kReadFailed ? Failure::kRead : Failure::kWrite);
  HideCursor();
  DrawFixedScreen();
  ShowNoteFileName();
}

// A failed save leaves an earlier file of that name exactly as it was. The replacement is
// committed only by a Close after a complete write; on every other path `file` goes out of
// scope unclosed and its destructor throws the replacement away (a Close would commit it).
Outcome SaveNotesFrom(const std::string& name, int first, int count) {
  DosFile file;
  if (!file.CreateReplacing(name, DosFile::Replacement::kSameFile)) return Outcome::kWriteFailed;
  size_t moved = 0;
  const size_t wanted = static_cast<size_t>(count);
  if (!file.Write(&Note(first), wanted, moved) || moved != wanted) return Outcome::kWriteFailed;
  return file.Close() ? Outcome::kDone : Outcome::kWriteFailed;
}

// The tail moved up for an insert of `count` notes goes back down.
void CloseGap(int count) {
  NoteCount += count;
  ShiftTailDown(Cursor + count, count);
  NoteCount -= count;
}

// The file goes in before the note at the cursor and becomes the block; a file larger than
// the room left is not read at all. A failure leaves the performance as it was: the tail
// moved up for the file goes back, and nothing else has changed yet.
Outcome InsertFile(const std::string& name) {
  DosFile file;
  if (!file.OpenRead(name)) return Outcome::kReadFailed;
  uint64_t size = 0;
  if (!file.Size(size)) return Outcome::kReadFailed;
  if (size > static_cast<uint64_t>(kMaxNoteCount - NoteCount)) {
    return file.Close() ? Outcome::kDone : Outcome::kWriteFailed;
  }
  const int count = static_cast<int>(size);
  ShiftTailUp(Cursor, count);
  size_t moved = 0;
  if (!file.Read(&Note(Cursor), size, moved) || moved != size) {
    CloseGap(count);
    return Outcome::kReadFailed;
  }
  if (!file.Close()) {
    CloseGap(count);
    return Outcome::kWriteFailed;
  }
  NoteCount += count;
  BlockStart = Cursor;
  BlockEnd = Cursor + count - 1;
  ClampNoteCodes(BlockStart, BlockEnd);
  ConfirmTone(Cursor);
  return Outcome::kDone;
}

}  // namespace

void ReadCommandFileName() {
  GoTo(1, kFileNameRow);
  ClearToEndOfLine();
  CommandFileName.clear();
  do {
    // ReadKey waits for the next key without keeping a processor busy.
    KeyHeld = ReadKey();
    switch (KeyHeld) {
      case 0:
        // The scan code of an extended key ends up as the key held, and does nothing else.
        KeyHeld = ReadKey();
        break;
      case 7:
      case 10:
      case 13:
        break;
      case 8:
        if (!CommandFileName.empty()) {
          CommandFileName.pop_back();
          Write("\b \b");
        }
        break;
      default:
        // ESC included: it is a character of the name and does not end the editor.
        if (CommandFileName.size() < kFileNameLength) {
          CommandFileName.push_back(static_cast<char>(KeyHeld));
          WriteChar(KeyHeld);
        }
        break;
    }
  } while (KeyHeld != 13);
}

void ShowNoteFileName() {
  GoTo(1, kFileNameRow);
  ClearToEndOfLine();
  Write(NoteFileName);
}

void SaveNotes() {
  if (SaveNotesFrom(NoteFileName, 1, NoteCount) != Outcome::kDone) {
    ReportAndGoBack(Outcome::kWriteFailed, NoteFileName);
  }
}

void WriteBlock() {
  if (!BlockMarked()) return;
  ReadCommandFileName();
  if (!CommandFileName.empty()) {
    if (SaveNotesFrom(CommandFileName, BlockStart, BlockEnd - BlockStart + 1) != Outcome::kDone) {
      // TAB still saves where it did: the report names the typed file.
      ReportAndGoBack(Outcome::kWriteFailed, CommandFileName);
      return;
    }
    ConfirmTone(Cursor);
  }
  ShowNoteFileName();
}

void ReadFileIn() {
  ReadCommandFileName();
  if (!CommandFileName.empty()) {
    Outcome outcome = InsertFile(CommandFileName);
    if (outcome != Outcome::kDone) {
      ReportAndGoBack(outcome, CommandFileName);
      return;
    }
  }
  ShowNoteFileName();
}
