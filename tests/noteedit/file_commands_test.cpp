/*
 * Drives the commands that type a file name, save the notes, write the block and read a file in,
 * against the fake PC and real files in its folder. A test queues its keys first, because the
 * command takes them from the keyboard while it runs, and then compares notes, marks, files and
 * screen. The fixture's keyboard hook takes a snapshot at key reads, which is the way to see a
 * report that is gone again once the command returns. Failures are provoked with folders, missing
 * paths and a file size limit.
 */
#include "noteedit/file_commands.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "noteedit/edit_commands_fixture.h"
#include "noteedit/editor_state.h"
#include "noteedit/pitch_length.h"
#include "platform/console.h"
#include "shell/prompts.h"

namespace {

using Notes = std::vector<uint8_t>;

std::string Bytes(const Notes& notes) { return std::string(notes.begin(), notes.end()); }

// The editor screen as far as these commands care: the file name on row 15 and something
// on the other rows, with the text cursor hidden.
struct FileCommandsTest : EditCommandsTest {
  // Loads 100 pattern notes and draws only the rows the checks look at. One test calls this again
  // inside its loop, so it also has to empty the snapshots of the pass before.
  void SetUp() override {
    StartPerformance(100);
    NoteFileName = "notes.ntz";
    WriteAt(1, 14, "[  status line");
    WriteAt(1, 15, NoteFileName);
    WriteAt(1, 16, "COMMAND SUMMARY:");
    HideCursor();
    shown.clear();
    pc.keyboard.before_read = [this] {
      shown.push_back({pc.ScreenText(), pc.screen().CursorVisible()});
    };
  }

  // What the screen showed as each key was read.
  struct Shown {
    std::string text;
    bool cursor_visible;
  };
  std::vector<Shown> shown;

  // A failed command: the common report stood alone on a cleared screen, with the text
  // cursor shown, while its ENTER was awaited; then the editor came back as it was.
  void ExpectFailureReport(const char* error, const std::string& name) {
    // An assertion in a helper leaves only the helper, which is enough here to keep back() from
    // being called on an empty vector.
    ASSERT_FALSE(shown.empty());
    const std::string report = std::string(error) + "\n" + name + "\nPress ENTER to continue.";
    // The blank rows below the report come out as trailing line feeds, so they are cut off before
    // the comparison. Any other text left on the screen would still make it fail.
    EXPECT_EQ(shown.back().text.substr(0, shown.back().text.find_last_not_of('\n') + 1), report);
    EXPECT_TRUE(shown.back().cursor_visible);
    EXPECT_EQ(pc.screen().BellCount(), 1u);
    // The two names part ways on a failure: CurrentFileName is the file that was tried,
    // NoteFileName the one being edited.
    EXPECT_EQ(CurrentFileName, name);
    EXPECT_EQ(NoteFileName, "notes.ntz");  // TAB still saves where it did
    ExpectEditingGoesOn();
  }

  // Shared by the successful and the failed commands. An empty keyboard shows that the command
  // took exactly the keys meant for it, including the ENTER that ends a report.
  void ExpectEditingGoesOn() {
    EXPECT_FALSE(pc.screen().CursorVisible());
    EXPECT_EQ(pc.Row(15), NoteFileName);
    EXPECT_EQ(pc.Row(16).rfind("COMMAND SUMMARY:", 0), 0u) << pc.Row(16);
    EXPECT_EQ(pc.keyboard.Left(), 0u);
  }
};

// Lets writes to files grow no further than a limit while it lives, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with an error that the command can report.
    saved_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, saved_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t saved_handler_;
};

}  // namespace

TEST_F(FileCommandsTest, TheNameIsTypedOnRow15) {
  struct Case {
    const char* what;
    std::string keys;
    std::string name;
  };
  // The third case gives its length, 7, because the zero byte that announces an extended key would
  // otherwise end the string; the zero and the ';' after it are one key. In the fifth, 85
  // characters are typed and 79 are kept.
  const Case cases[] = {
      {"backspace drops the last character", "ab\bc\r", "ac"},
      {"backspace on an empty name does nothing", "\b\bx\r", "x"},
      {"bell, line feed and extended keys are no characters", std::string("a\a\n\0;b\r", 7), "ab"},
      {"ESC and TAB are characters of the name", "a\x1b\tb\r", "a\x1b\tb"},
      {"an 80th character is not taken", std::string(85, 'n') + "\r", std::string(79, 'n')},
      {"ENTER alone", "\r", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This text is longer than most of the names typed, so remains of it would show up behind the
    // name in the check for blanks below.
    WriteAt(1, 15, "a long name that was on row 15 before");
    // The keys come a while after the entry starts waiting for them.
    pc.keyboard.Type(c.keys, 50);
    ReadCommandFileName();
    EXPECT_EQ(CommandFileName, c.name);
    std::string row = pc.screen().RowBytes(15);
    EXPECT_EQ(row.substr(0, c.name.size()), c.name);
    EXPECT_EQ(row.find_first_not_of(' ', c.name.size()), std::string::npos) << row;
    EXPECT_EQ(KeyHeld, 13);
    EXPECT_EQ(pc.keyboard.Left(), 0u);
  }
}

// The four bytes are 'a', 'b', and one extended key made of 0 and 13. KeyHeld takes the scan code,
// so the entry sees the same 13 that ENTER gives.
TEST_F(FileCommandsTest, TheScanCodeOfAnExtendedKeyIsHeld) {
  // An extended key whose scan code is 13 ends the name as ENTER does.
  pc.keyboard.Type(std::string("ab\0\r", 4));
  ReadCommandFileName();
  EXPECT_EQ(CommandFileName, "ab");
  EXPECT_EQ(pc.keyboard.Left(), 0u);
}

TEST_F(FileCommandsTest, SaveWritesTheWholePerformance) {
  WriteWholeFile("notes.ntz", "an earlier, longer version of the notes file");
  SaveNotes();
  EXPECT_EQ(ReadWholeFile("notes.ntz"), Bytes(PatternPerformance(100)));
  ExpectEditingGoesOn();
  ExpectSilent(pc);

  // Deleting in file mode leaves one note of code 0, so the file must shrink from 100 bytes to a
  // single zero byte with nothing of the longer save behind it.
  CurrentEditMode = EditMode::File;
  DeleteByMode();
  SaveNotes();
  EXPECT_EQ(ReadWholeFile("notes.ntz"), std::string(1, '\0'));
}

TEST_F(FileCommandsTest, AFailedSaveGoesBackToTheEditor) {
  // A folder of that name makes the write fail. ExpectFailureReport does not fit here, since it
  // expects notes.ntz to be the file of TAB.
  std::filesystem::create_directory("a folder");
  NoteFileName = "a folder";
  WriteAt(1, 15, NoteFileName);
  Cursor = 7;
  BlockStart = 3;
  BlockEnd = 9;
  CurrentEditMode = EditMode::Group;
  // This ENTER answers the report; the save itself asks for no key.
  pc.keyboard.TypeLine("");
  SaveNotes();
  EXPECT_EQ(CurrentFileName, "a folder");
  EXPECT_EQ(NoteFileName, "a folder");
  EXPECT_EQ(shown.back().text.rfind("Error writing\na folder\nPress ENTER to continue.", 0), 0u);
  ExpectEditingGoesOn();
  EXPECT_EQ(Performance(), PatternPerformance(100));
  EXPECT_EQ(Cursor, 7);
  ExpectBlock(3, 9);
  EXPECT_EQ(CurrentEditMode, EditMode::Group);
  ExpectSilent(pc);
}

TEST_F(FileCommandsTest, AFailedSaveKeepsTheEarlierFile) {
  WriteWholeFile("notes.ntz", "saved before");
  pc.keyboard.TypeLine("");
  {
    // The limit holds for the whole process, so the braces end it as soon as the save returns and
    // before anything else is written.
    FileSizeLimit full_disk(10);  // the 100 notes do not fit
    SaveNotes();
  }
  ExpectFailureReport("Error writing", "notes.ntz");
  EXPECT_EQ(ReadWholeFile("notes.ntz"), "saved before");
  // No half-written replacement is left beside it.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(pc.folder.Path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(FileCommandsTest, WriteTheBlockAndReadItBackIn) {
  BlockStart = 20;
  BlockEnd = 29;
  Cursor = 5;
  CurrentEditMode = EditMode::Block;
  pc.keyboard.TypeLine("block.ntz");
  WriteBlock();
  // Both marks belong to the block, hence the + 1 for the end of the range: 20..29 gives 10 bytes.
  EXPECT_EQ(ReadWholeFile("block.ntz"), Bytes(Notes(&Note(20), &Note(29) + 1)));
  EXPECT_EQ(NoteFileName, "notes.ntz");
  EXPECT_EQ(Performance(), PatternPerformance(100));
  ExpectBlock(20, 29);
  EXPECT_EQ(Cursor, 5);
  EXPECT_EQ(CurrentEditMode, EditMode::Block);
  ExpectEditingGoesOn();
  // The tone is that of the note under the cursor, not of the block that was written.
  ExpectConfirmTone(pc, PatternNote(5));

  ResetSpeaker();
  Cursor = 50;
  pc.keyboard.TypeLine("block.ntz");
  ReadFileIn();
  EXPECT_EQ(NoteCount, 110);
  Notes expected = PatternPerformance(100);
  expected.insert(expected.begin() + 49, expected.begin() + 19, expected.begin() + 29);
  EXPECT_EQ(Performance(), expected);
  // The 10 notes read in stand from the cursor on, at 50..59, and become the new block, while the
  // cursor now stands on the first of them.
  ExpectBlock(50, 59);
  EXPECT_EQ(Cursor, 50);
  EXPECT_EQ(NoteFileName, "notes.ntz");
  ExpectEditingGoesOn();
  ExpectConfirmTone(pc, PatternNote(20));
}

TEST_F(FileCommandsTest, WriteWithoutABlockOrANameDoesNothing) {
  // No keys are queued for this call: without both marks the command must return before it asks
  // for a name, leaving row 15 as it was.
  BlockStart = 20;  // one mark only
  WriteBlock();
  EXPECT_EQ(pc.Row(15), "notes.ntz");
  ExpectEditingGoesOn();

  BlockEnd = 29;
  pc.keyboard.TypeLine("");
  WriteBlock();
  ExpectEditingGoesOn();
  ExpectSilent(pc);
  // Equal to the end iterator means that the folder is empty. The fixture only sets the name
  // notes.ntz and creates no such file.
  EXPECT_EQ(std::filesystem::directory_iterator(pc.folder.Path()),
            std::filesystem::directory_iterator());
}

TEST_F(FileCommandsTest, WriteAnEmptyBlock) {
  // An end one below the start is an empty block, which is still a block: it is written as a file
  // of no bytes, unlike the missing mark above.
  BlockStart = 30;
  BlockEnd = 29;
  pc.keyboard.TypeLine("empty.ntz");
  WriteBlock();
  EXPECT_EQ(ReadWholeFile("empty.ntz"), "");
  EXPECT_TRUE(std::filesystem::exists("empty.ntz"));
  ExpectEditingGoesOn();
}

TEST_F(FileCommandsTest, AFailedWriteGoesBackToTheEditorWithItsWork) {
  SaveNotes();
  const std::string saved = ReadWholeFile("notes.ntz");
  CurrentEditMode = EditMode::File;
  DeleteByMode();  // changed since, and kept through the failure
  // The marks are set after the deletion because deleting everything clears them.
  BlockStart = 1;
  BlockEnd = 1;
  pc.keyboard.TypeLine("missing/block.ntz");
  pc.keyboard.TypeLine("");
  WriteBlock();
  ExpectFailureReport("Error writing", "missing/block.ntz");
  EXPECT_EQ(Performance(), Notes{0});
  ExpectBlock(1, 1);
  EXPECT_EQ(ReadWholeFile("notes.ntz"), saved);
  EXPECT_FALSE(std::filesystem::exists("missing"));
  ExpectSilent(pc);
}

TEST_F(FileCommandsTest, ReadAFileIn) {
  struct Case {
    const char* what;
    std::string bytes;
    int note_count;
    int cursor;
    int expected_start, expected_end;  // also the marks when nothing is read
    Notes inserted;
    bool sounds;
  };
  // A file that is read puts the marks at the cursor and at cursor + length - 1: 4 bytes at 7 give
  // 7..10, and none at 5 give 5..4. With 9 places left, 9 bytes fit and 10 are refused as a whole,
  // so the marks stay at 2..4 and no tone sounds.
  const int full = kMaxNoteCount;
  // clang-format off
  const Case cases[] = {
      {"bytes above 143 arrive as 143", "\x90\xff\x05\x8f", 100, 7, 7, 10, {143, 143, 5, 143}, true},
      {"before the first note", "\x30\x31", 100, 1, 1, 2, {48, 49}, true},
      {"an empty file on note 1 marks no block", "", 100, 1, 1, 0, {}, true},
      {"an empty file elsewhere marks an empty block", "", 100, 5, 5, 4, {}, true},
      {"exactly the room left", std::string(9, '\x07'), full - 9, 3, 3, 11, Notes(9, 7), true},
      {"larger than the room left", std::string(10, '\x07'), full - 9, 3, 2, 4, {}, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSpeaker();
    StartPerformance(c.note_count);
    Cursor = c.cursor;
    BlockStart = 2;
    BlockEnd = 4;
    WriteWholeFile("in.ntz", c.bytes);
    pc.keyboard.TypeLine("in.ntz");
    ReadFileIn();
    Notes expected = PatternPerformance(c.note_count);
    expected.insert(expected.begin() + c.cursor - 1, c.inserted.begin(), c.inserted.end());
    EXPECT_EQ(Performance(), expected);
    ExpectBlock(c.expected_start, c.expected_end);
    EXPECT_EQ(Cursor, c.cursor);
    ExpectEditingGoesOn();
    if (c.sounds) {
      ExpectConfirmTone(pc, Note(c.cursor));
    } else {
      ExpectSilent(pc);
    }
  }
}

TEST_F(FileCommandsTest, ReadWithoutANameDoesNothing) {
  Cursor = 40;
  pc.keyboard.TypeLine("");
  ReadFileIn();
  EXPECT_EQ(Performance(), PatternPerformance(100));
  ExpectBlock(0, 0);
  ExpectEditingGoesOn();
  ExpectSilent(pc);
}

// Inserting in file mode asks for a name and reads that file at the cursor, so one byte at note 3
// makes 101 notes and the block 3..3.
TEST_F(FileCommandsTest, ZeroInFileModeReadsAFileIn) {
  CurrentEditMode = EditMode::File;
  Cursor = 3;
  WriteWholeFile("in.ntz", "\x10");
  pc.keyboard.TypeLine("in.ntz");
  InsertByMode();
  EXPECT_EQ(NoteCount, 101);
  EXPECT_EQ(Note(3), 0x10);
  ExpectBlock(3, 3);
}

TEST_F(FileCommandsTest, AFailedReadGoesBackToTheEditorWithItsWork) {
  std::filesystem::create_directory("a folder");
  for (const char* name : {"missing.ntz", "a folder"}) {
    SCOPED_TRACE(name);
    // A new screen starts the bell count again; the report check wants exactly one bell for each
    // name.
    pc.screen() = Screen();
    SetUp();
    Cursor = 40;
    BlockStart = 2;
    BlockEnd = 4;
    pc.keyboard.TypeLine(name);
    pc.keyboard.TypeLine("");
    ReadFileIn();
    ExpectFailureReport("Error reading", name);
    EXPECT_EQ(Performance(), PatternPerformance(100));
    EXPECT_EQ(Cursor, 40);
    ExpectBlock(2, 4);
    ExpectSilent(pc);
  }
}
