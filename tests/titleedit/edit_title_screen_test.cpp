#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>

#include "shell/commands.h"
#include "shell/prompts.h"
#include "support/fake_pc.h"
#include "titleedit/title_state.h"
#include "titleedit/title_test_support.h"

namespace {

const std::string kStatusLegend =
    "  462879-move csr 1-shll 3-shlr INS-bxmd DELx2-clrscn TAB-save ESC-quit";

// A picture in which every cell differs from its neighbours, so a shift shows in every cell.
std::string Patterned() {
  std::string picture;
  for (int row = 1; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column) {
      picture.push_back(static_cast<char>(33 + (row * 7 + column * 3) % 90));
    }
  }
  return picture;
}

int FilesInFolder() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("."),
                                        std::filesystem::directory_iterator()));
}

// Runs the editor on t.scn (made from `picture` unless that is empty) with the keys and a
// closing ESC; every key must be used.
struct Editor {
  explicit Editor(const std::string& picture = {}) {
    if (!picture.empty()) WriteWholeFile("t.scn", picture);
  }

  void Run(std::string_view keys, bool closing_esc = true) {
    pc.keyboard.TypeLine("t.scn");
    pc.keyboard.Type(keys);
    if (closing_esc) pc.keyboard.Type("\x1b");
    EditTitleScreen();
    EXPECT_EQ(pc.keyboard.Left(), 0u);
  }

  // For keys that the test queues itself (pastes): the file name first, then the test's
  // keys, then RunQueued with its closing ESC.
  void TypeFileName() { pc.keyboard.TypeLine("t.scn"); }
  void RunQueued() {
    pc.keyboard.Type("\x1b");
    EditTitleScreen();
    EXPECT_EQ(pc.keyboard.Left(), 0u);
  }

  // Runs until the keys run out, to look at the editor in the middle of its work.
  void RunUnfinished(std::string_view keys) {
    pc.keyboard.TypeLine("t.scn");
    pc.keyboard.Type(keys);
    EXPECT_THROW(EditTitleScreen(), KeysExhausted);
  }

  // The picture is the same in the Workspace and on screen rows 1..24.
  std::string Shown() {
    std::string picture = Picture();
    EXPECT_EQ(ScreenPicture(pc), picture);
    return picture;
  }

  std::pair<int, int> CursorAt() {
    EXPECT_EQ(pc.screen().Column(), TitleCursor.column);
    EXPECT_EQ(pc.screen().Row(), TitleCursor.row);
    return {TitleCursor.column, TitleCursor.row};
  }

  FakePc pc;
};

}  // namespace

TEST(TitleEditor, AsksForTheFileAndStartsBlankWhenItCannotBeOpened) {
  Editor editor;
  editor.pc.keyboard.TypeLine("");
  editor.pc.keyboard.Type("\x1b");
  Workspace[1] = 'x';
  Workspace[1921] = 'y';
  EditTitleScreen();
  EXPECT_EQ(TitleFileName, "!!!!!!!!.SCN");
  EXPECT_EQ(editor.Shown(), std::string(1920, ' '));
  EXPECT_EQ(Workspace[1921], 'y');  // beyond the picture nothing is touched
  EXPECT_EQ(editor.pc.Row(25), "[ 1, 1]" + kStatusLegend);
  EXPECT_EQ(editor.CursorAt(), std::make_pair(1, 1));
  EXPECT_FALSE(std::filesystem::exists("!!!!!!!!.SCN"));
}

TEST(TitleEditor, ShowsThePromptBeforeLoading) {
  Editor editor;
  editor.pc.keyboard.Type("new.scn");  // no ENTER yet
  EXPECT_THROW(EditTitleScreen(), KeysExhausted);
  EXPECT_EQ(editor.pc.Row(1), "Type in filename of title screen (e.g. c:\\tunmil\\lied.scn)");
  EXPECT_EQ(editor.pc.Row(2), "Press ENTER to load \"screen\" from !!!!!!!!.SCN");
  EXPECT_EQ(editor.pc.Row(3), "new.scn");
}

TEST(TitleEditor, LoadsTheFirst1920BytesAndShowsControlCodesAsCells) {
  std::string picture = Patterned();
  picture[0] = 7;
  picture[1] = 8;
  picture[2] = 10;
  picture[3] = 13;
  picture[1919] = 0;
  Editor editor(picture + std::string(80, 'z'));
  editor.Run("");
  EXPECT_EQ(editor.Shown(), picture);
  EXPECT_EQ(editor.pc.screen().BellCount(), 0u);
  // The status row is intact: no cell moved the console's cursor.
  EXPECT_EQ(editor.pc.Row(25), "[ 1, 1]" + kStatusLegend);
}

TEST(TitleEditor, AShortFileIsAReadFailureOnACleanScreen) {
  Editor editor(std::string(1919, 'x'));
  editor.Run("\r", false);  // the ENTER answers the report
  EXPECT_EQ(editor.pc.Row(1), "Error reading");
  EXPECT_EQ(editor.pc.Row(2), "t.scn");
  EXPECT_EQ(editor.pc.Row(3), "Press ENTER to continue.");
  EXPECT_EQ(editor.pc.Row(24), "");
  EXPECT_EQ(editor.pc.screen().BellCount(), 1u);
  EXPECT_EQ(CurrentFileName, "t.scn");
}

TEST(TitleEditor, StatusLineShowsTheCursor) {
  struct Case {
    std::string keys;
    std::string coordinates;
  };
  const Case cases[] = {
      {"", "[ 1, 1]"},
      {Times(6, kRight) + Times(11, kDown), "[ 7,12]"},
      {kPgUp + Times(23, kDown), "[80,24]"},
      {kPgUp + kDown + kHome, "[ 1, 2]"},
  };
  for (const Case& c : cases) {
    Editor editor;
    editor.Run(c.keys);
    EXPECT_EQ(editor.pc.Row(25), c.coordinates + kStatusLegend) << c.coordinates;
    EXPECT_EQ(editor.pc.screen().RowBytes(25).substr(78), "  ");
  }
}

TEST(TitleEditor, StatusLineNamesTheOtherMode) {
  Editor editor;
  editor.RunUnfinished(kIns);
  EXPECT_EQ(editor.pc.Row(25).substr(43, 4), "txmd");
  EXPECT_EQ(editor.CursorAt(), std::make_pair(1, 1));

  Editor back;
  back.RunUnfinished(kRight + kIns + kIns);
  EXPECT_EQ(back.pc.Row(25), "[ 2, 1]" + kStatusLegend);
}

TEST(TitleEditor, TypingStoresTheCodeAndMovesOn) {
  struct Case {
    std::string keys;  // after them "A" is typed
    int column, row;   // where the A lands
    std::pair<int, int> cursor_after;
  };
  const Case cases[] = {
      {"", 1, 1, {2, 1}},
      {kPgUp + Times(4, kDown), 80, 5, {1, 6}},
      {kPgUp + Times(23, kDown), 80, 24, {80, 24}},
  };
  for (const Case& c : cases) {
    Editor editor;
    editor.Run(c.keys + "A");
    std::string picture = editor.Shown();
    EXPECT_EQ(picture[(c.row - 1) * 80 + c.column - 1], 'A') << c.column << "," << c.row;
    EXPECT_EQ(editor.CursorAt(), c.cursor_after);
  }

  // In the last cell the next character replaces the one just typed.
  Editor last;
  last.Run(kPgUp + Times(23, kDown) + "AB");
  EXPECT_EQ(last.Shown(), std::string(1919, ' ') + "B");

  // Every code that is no command is stored, the top ones and Ctrl+letters too.
  Editor codes;
  codes.Run(std::string("\x01\x06\x0b\x0c\x0e\x1a\x1c\x7f\x80\xcd\xff", 11));
  EXPECT_EQ(PictureRow(codes.Shown(), 1).substr(0, 11),
            std::string("\x01\x06\x0b\x0c\x0e\x1a\x1c\x7f\x80\xcd\xff", 11));
}

TEST(TitleEditor, BackspaceBlanksAndNeverLeavesTheRow) {
  std::string picture(1920, 'x');
  struct Case {
    std::string keys;
    int blanked_column;
  };
  const Case cases[] = {{"", 1}, {Times(9, kRight), 9}};
  for (const Case& c : cases) {
    Editor editor(picture);
    editor.Run(kDown + c.keys + "\b");
    std::string expected = picture;
    expected[80 + c.blanked_column - 1] = ' ';
    EXPECT_EQ(editor.Shown(), expected);
    EXPECT_EQ(editor.CursorAt(), std::make_pair(c.blanked_column, 2));
  }
}

TEST(TitleEditor, EnterGoesToTheNextRowAndShiftsInTheLast) {
  Editor editor;
  editor.Run(kPgUp + "\r");
  EXPECT_EQ(editor.CursorAt(), std::make_pair(1, 2));

  std::string picture = Patterned();
  Editor last(picture);
  last.Run(Times(23, kDown) + kPgUp + "\r");
  EXPECT_EQ(last.Shown(), picture.substr(80) + std::string(80, ' '));
  EXPECT_EQ(last.CursorAt(), std::make_pair(1, 24));
  EXPECT_EQ(last.pc.Row(25), "[ 1,24]" + kStatusLegend);
}

TEST(TitleEditor, CursorKeysAtTheEdgesShiftThePicture) {
  const std::string picture = Patterned();
  auto at = [&](int column, int row) { return picture[(row - 1) * 80 + column - 1]; };
  struct Case {
    const char* what;
    std::string keys;  // the last key makes the shift
    std::pair<int, int> cursor;
    // Where the cell (column, row) of the result comes from; 0 for a blank.
    std::function<char(int, int)> source;
  };
  const Case cases[] = {
      {"up in row 1",
       kRight + kUp,
       {2, 1},
       [&](int c, int r) { return r == 1 ? ' ' : at(c, r - 1); }},
      {"down in row 24",
       Times(23, kDown) + kDown,
       {1, 24},
       [&](int c, int r) { return r == 24 ? ' ' : at(c, r + 1); }},
      {"left in column 1",
       kDown + kLeft,
       {1, 2},
       [&](int c, int r) { return c == 1 ? ' ' : at(c - 1, r); }},
      {"right in column 80",
       kPgUp + kRight,
       {80, 1},
       [&](int c, int r) { return c == 80 ? ' ' : at(c + 1, r); }},
  };
  for (const Case& c : cases) {
    Editor editor(picture);
    editor.Run(c.keys);
    std::string expected;
    for (int row = 1; row <= 24; ++row) {
      for (int column = 1; column <= 80; ++column) expected.push_back(c.source(column, row));
    }
    EXPECT_EQ(editor.Shown(), expected) << c.what;
    EXPECT_EQ(editor.CursorAt(), c.cursor) << c.what;
    EXPECT_EQ(editor.pc.Row(25).substr(7), kStatusLegend) << c.what;
  }

  // Two presses push two rows over the edge.
  Editor twice(picture);
  twice.Run(kUp + kUp);
  EXPECT_EQ(twice.Shown(), std::string(160, ' ') + picture.substr(0, 1760));
}

TEST(TitleEditor, EndAndPgDnShiftOnlyTheCursorRow) {
  std::string picture = Patterned();
  std::string row = "X" + std::string(78, '-') + "Y";
  picture.replace(80 * 4, 80, row);  // row 5

  Editor end(picture);
  end.Run(Times(4, kDown) + Times(3, kRight) + kEnd);
  std::string expected = picture;
  expected.replace(80 * 4, 80, std::string(78, '-') + "Y ");
  EXPECT_EQ(end.Shown(), expected);
  EXPECT_EQ(end.CursorAt(), std::make_pair(4, 5));

  Editor pgdn(picture);
  pgdn.Run(Times(4, kDown) + kPgDn);
  expected = picture;
  expected.replace(80 * 4, 80, " X" + std::string(78, '-'));
  EXPECT_EQ(pgdn.Shown(), expected);
  EXPECT_EQ(pgdn.CursorAt(), std::make_pair(1, 5));
}

TEST(TitleEditor, DelDelClearsAndAnythingElseCancels) {
  const std::string picture = Patterned();
  struct Case {
    const char* what;
    std::string after_del;
    bool closing_esc;
    std::string expected_picture;
    std::pair<int, int> cursor;
  };
  const Case cases[] = {
      {"a letter", "q", true, picture, {3, 2}},
      {"an extended key", kRight, true, picture, {3, 2}},
      {"ESC, which ends the editor", "\x1b", false, picture, {3, 2}},
      {"Del", kDel, true, std::string(1920, ' '), {1, 1}},
  };
  for (const Case& c : cases) {
    Editor editor(picture);
    editor.Run(kDown + kRight + kRight + kDel + c.after_del, c.closing_esc);
    EXPECT_EQ(editor.Shown(), c.expected_picture) << c.what;
    EXPECT_EQ(editor.CursorAt(), c.cursor) << c.what;
    EXPECT_EQ(editor.pc.screen().BellCount(), 1u) << c.what;
  }
}

TEST(TitleEditor, IgnoredKeysChangeNothing) {
  const std::string picture = Patterned();
  Editor editor(picture);
  editor.Run(kDown + "\x07\x0a" + kF1 + Ext(62) + Ext(76));
  EXPECT_EQ(editor.Shown(), picture);
  EXPECT_EQ(editor.CursorAt(), std::make_pair(1, 2));
  EXPECT_EQ(editor.pc.screen().BellCount(), 0u);
}

TEST(TitleEditor, TabSavesExactly1920BytesAndEditingGoesOn) {
  std::string picture = Patterned();
  Editor editor(picture + std::string(80, 'z'));
  editor.Run(kDown + "\t" + "Q");
  picture[80] = 'Q';
  EXPECT_EQ(ReadWholeFile("t.scn"), Patterned());  // saved before the Q
  EXPECT_EQ(editor.Shown(), picture);
  EXPECT_EQ(editor.CursorAt(), std::make_pair(2, 2));
  EXPECT_EQ(FilesInFolder(), 1);
}

TEST(TitleEditor, TabCreatesTheDefaultFile) {
  Editor editor;
  editor.pc.keyboard.TypeLine("");
  editor.pc.keyboard.Type("Hi\t\x1b");
  EditTitleScreen();
  EXPECT_EQ(ReadWholeFile("!!!!!!!!.SCN"), "Hi" + std::string(1918, ' '));
}

TEST(TitleEditor, EscWithoutTabLeavesTheFileAsItWas) {
  std::string picture = Patterned() + "tail";
  Editor editor(picture);
  editor.Run("typed" + kDel + kDel);
  EXPECT_EQ(ReadWholeFile("t.scn"), picture);
}

// A failed save reports, and after its ENTER the picture is back as it was, the cursor where
// it stood, and editing goes on: once the disk has room, TAB saves the edits.
TEST(TitleEditor, AFailedSaveReportsAndGoesBackToThePicture) {
  const std::string picture = Patterned();
  Editor editor(picture);
  // A file size limit below 1920 bytes makes the write come up short.
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  auto previous_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  std::string report;
  int files_at_report = 0;
  std::string picture_at_report;
  editor.pc.keyboard.before_read = [&] {
    if (editor.pc.keyboard.Left() != 3) return;  // the report's ENTER, TAB, ESC
    report = editor.pc.ScreenText().substr(0, 45);
    files_at_report = FilesInFolder();
    picture_at_report = ReadWholeFile("t.scn");
    setrlimit(RLIMIT_FSIZE, &previous);
  };
  editor.Run("new\t\r\t");
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, previous_handler);

  EXPECT_EQ(report, "Error writing\nt.scn\nPress ENTER to continue.\n");
  EXPECT_EQ(picture_at_report, picture);
  EXPECT_EQ(files_at_report, 1);  // no temporary file left behind
  EXPECT_EQ(editor.pc.screen().BellCount(), 1u);
  const std::string edited = "new" + picture.substr(3);
  EXPECT_EQ(editor.Shown(), edited);
  EXPECT_EQ(editor.CursorAt(), std::make_pair(4, 1));
  EXPECT_EQ(ReadWholeFile("t.scn"), edited);
}

TEST(TitleEditor, SavingToADirectoryIsAWriteFailure) {
  Editor editor;
  std::filesystem::create_directory("t.scn");
  editor.Run("\t\r");  // cannot be opened: a blank picture
  EXPECT_EQ(editor.pc.screen().BellCount(), 1u);
  EXPECT_EQ(editor.Shown(), std::string(1920, ' '));
}

TEST(TitleEditor, BoxdrawIgnoresTheKeysThatEndOrSave) {
  Editor editor;
  editor.Run(kIns + "\x1b\tab\r\b" + kRight + kIns);
  EXPECT_EQ(editor.Shown(), "\xcd" + std::string(1919, ' '));
  EXPECT_EQ(editor.CursorAt(), std::make_pair(2, 1));
  EXPECT_FALSE(std::filesystem::exists("t.scn"));
}

// A pasted picture goes in row by row, its glyphs as they are: ♪ is 13 and ← is 27 in code
// page 437, and neither may act as ENTER or ESC.
TEST(TitleEditor, APasteIsTypedInRowByRow) {
  Editor editor;
  editor.TypeFileName();
  editor.pc.keyboard.Type(kRight);
  editor.pc.keyboard.Paste("ab\r\x08\x09\x1b\x07\n+-+\n");
  editor.pc.keyboard.Type("x");
  editor.RunQueued();
  std::string picture = editor.Shown();
  EXPECT_EQ(PictureRow(picture, 1).substr(0, 8), std::string(" ab\r\x08\x09\x1b\x07"));
  EXPECT_EQ(PictureRow(picture, 2).substr(0, 4), "+-+ ");
  EXPECT_EQ(PictureRow(picture, 3).substr(0, 2), "x ");
  EXPECT_EQ(editor.CursorAt(), std::make_pair(2, 3));
  EXPECT_EQ(editor.pc.screen().BellCount(), 0u);
}

TEST(TitleEditor, ACharacterCodePage437LacksRingsAndIsLeftOut) {
  Editor editor;
  editor.TypeFileName();
  editor.pc.keyboard.Type("a");
  editor.pc.keyboard.TypeUnmappable();
  editor.pc.keyboard.Paste("b");
  editor.pc.keyboard.TypeUnmappable();
  editor.pc.keyboard.Type("c");
  editor.RunQueued();
  EXPECT_EQ(PictureRow(editor.Shown(), 1).substr(0, 4), "abc ");
  EXPECT_EQ(editor.pc.screen().BellCount(), 2u);
}

// Boxdraw takes arrows only; a paste there, or at the Del question, is no key.
TEST(TitleEditor, APasteIsDroppedInBoxdrawAndAtTheClearQuestion) {
  const std::string picture = Patterned();
  Editor editor(picture);
  editor.TypeFileName();
  editor.pc.keyboard.Type(kIns);
  editor.pc.keyboard.Paste("xy\n\x1b");
  editor.pc.keyboard.Type(kIns + kDel);
  editor.pc.keyboard.Paste("\n");
  editor.RunQueued();  // the closing ESC cancels the clear and ends the editor
  EXPECT_EQ(editor.Shown(), picture);
  EXPECT_EQ(editor.CursorAt(), std::make_pair(1, 1));
}
