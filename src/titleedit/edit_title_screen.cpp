#include "platform/console.h"
#include "platform/dos_file.h"
#include "shell/commands.h"
#include "shell/prompts.h"
#include "shell/workspace_file.h"
#include "titleedit/boxdraw.h"
#include "titleedit/picture.h"
#include "titleedit/status_line.h"
#include "titleedit/title_state.h"

namespace {

constexpr uint8_t kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27;

// The screen is cleared first so that the report stands at the top of an empty screen.
void ReportTitleFailure(Failure failure) {
  ClearScreen();
  CurrentFileName = TitleFileName;
  ReportFailure(failure);
}

// Fills the picture from TitleFileName. A file that cannot be opened leaves it blank without
// a word: that is how a new title screen is begun. False after a reported failure.
bool LoadPicture() {
  BlankPicture();
  size_t moved = 0;
  LoadOutcome outcome = ReadIntoWorkspace(TitleFileName, 1, kTitleScreenSize, moved);
  if (outcome == LoadOutcome::kCannotOpen) return true;
  if (outcome == LoadOutcome::kLoaded && moved < kTitleScreenSize) {
    outcome = LoadOutcome::kReadError;
  }
  if (outcome != LoadOutcome::kLoaded) {
    ReportTitleFailure(outcome == LoadOutcome::kCloseError ? Failure::kWrite : Failure::kRead);
    return false;
  }
  return true;
}

// Writes the 1920 cells to TitleFileName. The file is replaced only once every byte is
// written and closed, so a failed save leaves the last good file as it was. After the
// report of a failure the picture comes back as it was, and editing goes on: a full disk
// must not cost the user the picture.
void SavePicture() {
  {
    DosFile file;
    size_t moved = 0;
    bool written = file.CreateReplacing(TitleFileName, DosFile::Replacement::kSameFile) &&
                   file.Write(&Workspace[1], kTitleScreenSize, moved) && moved == kTitleScreenSize;
    // On a failure the file goes out of scope unclosed, which throws the new copy away.
    if (written && file.Close()) return;
  }
  ReportTitleFailure(Failure::kWrite);
  RedrawPicture();
}

// A typed code goes into the cell under the cursor; the cursor moves on, except in the last
// cell, where the next code overwrites this one.
void TypeCode(uint8_t code) {
  CellPlace& cursor = TitleCursor;
  StoreCell(cursor.column, cursor.row, code);
  if (cursor.column < kPictureColumns) {
    ++cursor.column;
  } else if (cursor.row < kPictureRows) {
    cursor.column = 1;
    ++cursor.row;
  }
}

void Backspace() {
  CellPlace& cursor = TitleCursor;
  if (cursor.column > 1) --cursor.column;
  StoreCell(cursor.column, cursor.row, ' ');
}

void Enter() {
  CellPlace& cursor = TitleCursor;
  if (cursor.row == kPictureRows) {
    ShiftPicture(ShiftDirection::Up);
  } else {
    ++cursor.row;
  }
  cursor.column = 1;
}

// Del rings and asks for a second Del. Whatever else comes cancels and is dropped, an
// extended key together with its scan code. True when that key was ESC, which also ends the
// editor.
bool ClearRequest() {
  Bell();
  uint8_t key = ReadKey();
  if (key != 0) return key == kEsc;
  if (ReadKey() == kScanDel) {
    BlankPicture();
    RedrawPicture();
    TitleCursor = {1, 1};
  }
  return false;
}

// At the edges the cursor keys move the picture under the cursor instead of the cursor.
void ExtendedKey(uint8_t scan_code) {
  CellPlace& cursor = TitleCursor;
  switch (scan_code) {
    case kScanHome:
      cursor.column = 1;
      break;
    case kScanPgUp:
      cursor.column = kPictureColumns;
      break;
    case kScanUp:
      if (cursor.row > 1) {
        --cursor.row;
      } else {
        ShiftPicture(ShiftDirection::Down);
      }
      break;
    case kScanDown:
      if (cursor.row < kPictureRows) {
        ++cursor.row;
      } else {
        ShiftPicture(ShiftDirection::Up);
      }
      break;
    case kScanLeft:
      if (cursor.column > 1) {
        --cursor.column;
      } else {
        ShiftPicture(ShiftDirection::Right);
      }
      break;
    case kScanRight:
      if (cursor.column < kPictureColumns) {
        ++cursor.column;
      } else {
        ShiftPicture(ShiftDirection::Left);
      }
      break;
    case kScanEnd:
      ShiftRow(cursor.row, ShiftDirection::Left);
      break;
    case kScanPgDn:
      ShiftRow(cursor.row, ShiftDirection::Right);
      break;
    case kScanIns:
      RunBoxdraw();
      break;
    default:
      break;
  }
}

}  // namespace

void EditTitleScreen() {
  ClearScreen();
  WriteLine("Type in filename of title screen (e.g. c:\\tunmil\\lied.scn)");
  WriteLine("Press ENTER to load \"screen\" from !!!!!!!!.SCN");
  TitleFileName = ReadFileName(kDefaultTitleFileName);
  if (!LoadPicture()) return;
  RedrawPicture();
  TitleCursor = {1, 1};

  for (;;) {
    ShowCoordinates();
    KeyInput input = ReadText();
    // Pasted text is typed in whatever its codes (a pasted picture may hold the glyphs of
    // 13 and 27); its line breaks are ENTER, so it goes in row by row.
    if (input.kind == KeyKind::kPastedChar) {
      TypeCode(input.code);
      continue;
    }
    if (input.kind == KeyKind::kPastedEnter) {
      Enter();
      continue;
    }
    if (input.kind == KeyKind::kUnmappable) {
      Bell();  // a character that no cell can show
      continue;
    }
    uint8_t key = input.code;
    if (key == 0) {
      uint8_t scan_code = ReadKey();
      if (scan_code != kScanDel) {
        ExtendedKey(scan_code);
      } else if (ClearRequest()) {
        return;
      }
      continue;
    }
    switch (key) {
      case kEsc:
        return;  // nothing saved, nothing asked
      case kBackspace:
        Backspace();
        break;
      case kTab:
        SavePicture();  // the loop puts the cursor back where it was
        break;
      case kEnter:
        Enter();
        break;
      case 7:   // Ctrl+G and
      case 10:  // Ctrl+J are ignored
        break;
      default:
        TypeCode(key);
        break;
    }
  }
}
