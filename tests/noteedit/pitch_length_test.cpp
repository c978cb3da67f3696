/*
 * Checks the commands that raise or lower notes and that insert or delete them, along with what
 * happens to the cursor and the block marks. The tests set the performance, mode, cursor and marks
 * as shared editor state, call one command, and compare the state and the speaker afterwards.
 * Positions count from 1 while the vectors count from 0, hence the - 1 in many places.
 * StartPerformance comes before the mode, cursor and marks are set, and tables that check the tone
 * reset the speaker for each case.
 */
#include "noteedit/pitch_length.h"

#include <gtest/gtest.h>

#include <vector>

#include "noteedit/edit_commands_fixture.h"
#include "noteedit/editor_state.h"

namespace {

using Notes = std::vector<uint8_t>;

using PitchTest = EditCommandsTest;
using LengthTest = EditCommandsTest;
using MarkFollowTest = EditCommandsTest;

}  // namespace

// The span is the whole file, the note or group at the cursor, or the marked block. Codes stay
// within 0..143: raising {50, 143, 0, 142} gives {51, 143, 1, 143}. The tone is that of the span's
// first note after the change, and it sounds even if the limit kept the note as it was; only a
// mode without a span is silent.
TEST_F(PitchTest, HalfTonesMoveTheModesSpanAndSoundItsFirstNote) {
  struct Case {
    const char* what;
    EditMode mode;
    Notes notes;
    int cursor;
    int block_start, block_end;
    bool up;
    Notes expected;
    int sounded;  // position of the ConfirmTone, 0 for none
  };
  // clang-format off
  const Case cases[] = {
      {"file mode raises all but 143", EditMode::File, {50, 143, 0, 142}, 3, 0, 0, true,
       {51, 143, 1, 143}, 1},
      {"file mode lowers all but 0", EditMode::File, {50, 0, 1, 143}, 2, 0, 0, false,
       {49, 0, 0, 142}, 1},
      {"a note splits its group in three", EditMode::Note, {50, 50, 50}, 2, 0, 0, true,
       {50, 51, 50}, 2},
      {"a group joins its neighbour", EditMode::Group, {50, 50, 49, 49, 49, 51}, 4, 0, 0, true,
       {50, 50, 50, 50, 50, 51}, 3},
      {"143 stays, the tone follows", EditMode::Note, {143}, 1, 0, 0, true, {143}, 1},
      {"0 stays, the tone follows", EditMode::Note, {0, 7}, 1, 0, 0, false, {0, 7}, 1},
      {"the marked block", EditMode::Block, {50, 60, 70, 80}, 1, 2, 3, false, {50, 59, 69, 80}, 2},
      {"block mode, no block", EditMode::Block, {50, 60, 70}, 1, 2, 0, true, {50, 60, 70}, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSpeaker();
    StartPerformance(c.notes);
    CurrentEditMode = c.mode;
    Cursor = c.cursor;
    BlockStart = c.block_start;
    BlockEnd = c.block_end;
    if (c.up) {
      HalfToneUp();
    } else {
      HalfToneDown();
    }
    EXPECT_EQ(Performance(), c.expected);
    EXPECT_EQ(Cursor, c.cursor);
    if (c.sounded == 0) {
      ExpectSilent(pc);
    } else {
      ExpectConfirmTone(pc, c.expected[c.sounded - 1]);
    }
  }
}

// The marks of the block 20..30 as one note goes in or out at a position.
TEST_F(MarkFollowTest, MarksMoveWithTheirNotes) {
  // An insertion moves a mark at or after its position, a deletion only a mark after it. Inserting
  // at 20 therefore gives 21..31, and inserting at 30 stretches the block to 20..31. Deleting at
  // 30 leaves 20..30: the note that was at 31 slides under the end mark.
  struct Case {
    bool insert;
    int at;
    int start, end;
  };
  // clang-format off
  const Case cases[] = {
      {true, 19, 21, 31},  {true, 20, 21, 31},  {true, 25, 20, 31},  {true, 30, 20, 31},
      {true, 31, 20, 30},  {false, 19, 19, 29}, {false, 20, 20, 29}, {false, 25, 20, 29},
      {false, 30, 20, 30}, {false, 31, 20, 30},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.insert ? "insert at " : "delete at ") << c.at);
    StartPerformance(40);
    BlockStart = 20;
    BlockEnd = 30;
    Cursor = c.at;
    Notes expected = PatternPerformance(40);
    if (c.insert) {
      InsertAtCursor();
      // The inserted note is a copy of the one at the cursor.
      expected.insert(expected.begin() + c.at - 1, PatternNote(c.at));
    } else {
      DeleteAtCursor();
      expected.erase(expected.begin() + c.at - 1);
    }
    EXPECT_EQ(Performance(), expected);
    EXPECT_EQ(Cursor, c.at);
    ExpectBlock(c.start, c.end);
  }
}

// Halving the group of 6 takes 3 notes at position 10, so 20 notes become 17. A lone mark at 12
// does not shift, though one of a pair would; a mark at 20 is pulled back to 17, the new last
// note.
TEST_F(MarkFollowTest, ASingleMarkStaysPutButNeverPastTheLastNote) {
  struct Case {
    const char* what;
    int start, end;
    int expected_start, expected_end;
  };
  // clang-format off
  const Case cases[] = {
      {"end mark on the last note", 0, 20, 0, 17},
      {"start mark on the last note", 20, 0, 17, 0},
      {"a mark with room to spare", 0, 12, 0, 12},
      {"a mark before the deletions", 5, 0, 5, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Notes notes(20, 30);
    for (int p = 10; p <= 15; ++p) notes[p - 1] = 60;  // a group of 6 at 10..15
    StartPerformance(notes);
    CurrentEditMode = EditMode::Group;
    Cursor = 10;
    BlockStart = c.start;
    BlockEnd = c.end;
    DeleteByMode();  // three notes go, one at a time
    EXPECT_EQ(NoteCount, 17);
    ExpectBlock(c.expected_start, c.expected_end);
  }
  // A single mark left in range makes a block within the performance.
  StartPerformance(20);
  // Two deletions bring the count from 20 to 18 and the mark down with it. The insertion then
  // makes 19 notes, but the mark stays at 18.
  BlockEnd = 20;
  Cursor = 3;
  DeleteAtCursor();
  DeleteAtCursor();
  EXPECT_EQ(BlockEnd, 18);
  // Only the marks follow: with one mark set it stays where it stood.
  InsertAtCursor();
  EXPECT_EQ(BlockEnd, 18);
}

TEST_F(LengthTest, InsertByMode) {
  // Doubling adds as many copies as fit: a group of 3 with room for two grows by 2. At capacity
  // the modes differ: note mode stays silent, while group mode adds nothing and still sounds its
  // tone.
  struct Case {
    const char* what;
    EditMode mode;
    int note_count;  // a group of 3 notes of code 70 stands at 2..4 among notes of code 30
    int cursor;
    int expected_count;
    bool sounds;
  };
  // clang-format off
  const Case cases[] = {
      {"note mode adds one same note", EditMode::Note, 10, 3, 11, true},
      {"note mode at capacity", EditMode::Note, kMaxNoteCount, 3, kMaxNoteCount, false},
      {"group mode doubles the group", EditMode::Group, 10, 4, 13, true},
      {"group mode with room for two", EditMode::Group, kMaxNoteCount - 2, 2, kMaxNoteCount, true},
      {"group mode at capacity", EditMode::Group, kMaxNoteCount, 2, kMaxNoteCount, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSpeaker();
    Notes notes(c.note_count, 30);
    notes[1] = notes[2] = notes[3] = 70;
    StartPerformance(notes);
    CurrentEditMode = c.mode;
    Cursor = c.cursor;
    InsertByMode();
    EXPECT_EQ(NoteCount, c.expected_count);
    EXPECT_EQ(Cursor, c.cursor);
    int added = c.expected_count - c.note_count;
    // All notes of the group are equal, so copies put at its front give the same result as copies
    // put at the cursor.
    notes.insert(notes.begin() + 1, added, 70);
    EXPECT_EQ(Performance(), notes);
    if (c.sounds) {
      ExpectConfirmTone(pc, 70);
    } else {
      ExpectSilent(pc);
    }
  }
}

TEST_F(LengthTest, DeleteByMode) {
  // Groups: 10 at 1..2, 20 at 3..7 (five), 30 at 8 (one), 40 at 9..12, 50 at 13..14.
  const Notes notes = {10, 10, 20, 20, 20, 20, 20, 30, 40, 40, 40, 40, 50, 50};
  // Group mode removes half the group's length, rounded down but at least one: 2 of 5, and 1 of 1.
  // The removals happen one after another at the cursor, so they can run past the group's end. The
  // last note of the performance is not removed; there note mode is silent, but group mode still
  // sounds the tone.
  struct Case {
    const char* what;
    EditMode mode;
    int cursor;
    Notes expected;
    int sounded;  // position of the ConfirmTone, 0 for none
  };
  // clang-format off
  const Case cases[] = {
      {"note mode removes one note", EditMode::Note, 1,
       {10, 20, 20, 20, 20, 20, 30, 40, 40, 40, 40, 50, 50}, 1},
      {"note mode on the last note", EditMode::Note, 14, notes, 0},
      {"a group of 5 from its first note", EditMode::Group, 3,
       {10, 10, 20, 20, 20, 30, 40, 40, 40, 40, 50, 50}, 3},
      {"a group of 1", EditMode::Group, 8, {10, 10, 20, 20, 20, 20, 20, 40, 40, 40, 40, 50, 50}, 8},
      {"from the group's last note into the next", EditMode::Group, 12,
       {10, 10, 20, 20, 20, 20, 20, 30, 40, 40, 40, 50}, 12},
      {"on the last note nothing goes, the tone follows", EditMode::Group, 14, notes, 14},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSpeaker();
    StartPerformance(notes);
    CurrentEditMode = c.mode;
    Cursor = c.cursor;
    DeleteByMode();
    EXPECT_EQ(Performance(), c.expected);
    EXPECT_EQ(Cursor, c.cursor);
    if (c.sounded == 0) {
      ExpectSilent(pc);
    } else {
      ExpectConfirmTone(pc, c.expected[c.sounded - 1]);
    }
  }
  // Halving stops at the last note, however many removals are left.
  ResetSpeaker();
  // The group of 4 calls for two removals. The first leaves the cursor on the last of 4 notes, so
  // the second has no effect.
  StartPerformance(Notes{10, 20, 20, 20, 20});
  CurrentEditMode = EditMode::Group;
  Cursor = 4;
  DeleteByMode();
  EXPECT_EQ(Performance(), (Notes{10, 20, 20, 20}));
  ExpectConfirmTone(pc, 20);
}

TEST_F(LengthTest, HalvingAtTheEndOfAGroupTakesTheNextGroupsFirstNote) {
  Notes notes(20, 30);
  for (int p = 10; p <= 13; ++p) notes[p - 1] = 60;
  for (int p = 14; p <= 16; ++p) notes[p - 1] = 70;
  StartPerformance(notes);
  CurrentEditMode = EditMode::Group;
  // The length 4 counts the whole group, though the cursor stands on its last note. The first
  // removal takes the 60 at 13, the second the 70 that slid there, leaving 60 at 10..12 and 70 at
  // 13..14.
  Cursor = 13;
  DeleteByMode();
  Notes expected(18, 30);
  for (int p = 10; p <= 12; ++p) expected[p - 1] = 60;
  for (int p = 13; p <= 14; ++p) expected[p - 1] = 70;
  EXPECT_EQ(Performance(), expected);
  ExpectConfirmTone(pc, 70);
}

TEST_F(LengthTest, DeleteAllLeavesOneSilentNoteAndNoBlock) {
  StartPerformance(100);
  CurrentEditMode = EditMode::File;
  Cursor = 60;
  BlockStart = 20;
  BlockEnd = 30;
  DeleteByMode();
  EXPECT_EQ(Performance(), Notes{0});
  EXPECT_EQ(Cursor, 1);
  ExpectBlock(0, 0);
  ExpectSilent(pc);
}

TEST_F(LengthTest, BlockModeCopiesAndDeletesTheBlock) {
  StartPerformance(10);
  CurrentEditMode = EditMode::Block;
  BlockStart = 2;
  BlockEnd = 3;
  // The copy of 2..3 goes in at the cursor and takes over the marks as 6..7.
  Cursor = 6;
  InsertByMode();
  EXPECT_EQ(NoteCount, 12);
  ExpectBlock(6, 7);
  // With the cursor away from the block, the deletion must go by the marks. It takes out the copy,
  // which brings back the 10 original notes.
  Cursor = 1;
  DeleteByMode();
  EXPECT_EQ(Performance(), PatternPerformance(10));
  ExpectBlock(0, 0);
}
