/*
 * Runs the block mark, copy, move and delete commands on known performances and checks the notes,
 * marks, cursor and sound they leave. The commands take no arguments: they work on the globals
 * NoteCount, Cursor, BlockStart and BlockEnd and on the notes themselves. Each case therefore sets
 * these anew, calling StartPerformance before it places the marks and the cursor, because that
 * call resets them. The table tests hand a command to RunBlockCases and spell the expected notes
 * with Stretches. Move is also compared with a step-by-step reference on random performances.
 */
#include "noteedit/block_commands.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "noteedit/edit_commands_fixture.h"
#include "noteedit/editor_state.h"
#include "noteedit/step_by_step_move.h"

namespace {

using Notes = std::vector<uint8_t>;

// The pattern notes of the given stretches of positions, one after the other: what a
// performance of pattern notes holds after a block command has rearranged it.
Notes Stretches(std::initializer_list<std::pair<int, int>> stretches) {
  Notes notes;
  for (auto [first, last] : stretches) {
    // Both ends belong to the stretch, so {50, 50} is one note. Stretches may overlap, as after a
    // copy: {1, 29}, {20, 29}, {30, 100} gives 29 + 10 + 71 = 110 notes.
    for (int p = first; p <= last; ++p) notes.push_back(PatternNote(p));
  }
  return notes;
}

using BlockMarksTest = EditCommandsTest;
using BlockCommandsTest = EditCommandsTest;

// Positions count from 1 and both marks belong to the block, so 20 and 29 enclose ten notes. A
// mark of 0 is not set.
struct BlockCase {
  const char* what;
  int note_count;
  int start, end;
  int cursor;
  // What follows; for a command that does nothing, the stretch {1, note_count} and the marks
  // and cursor as they were.
  Notes expected;
  int expected_start, expected_end;
  // Differs from cursor only when a delete removes notes before it: from 40 to 30 when ten go.
  int expected_cursor;
};

void RunBlockCases(EditCommandsTest& test, void (*command)(), const std::vector<BlockCase>& cases) {
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The fake PC lives through all cases; without this, the tones and clock time of earlier cases
    // would count against this one.
    test.ResetSpeaker();
    StartPerformance(c.note_count);
    BlockStart = c.start;
    BlockEnd = c.end;
    Cursor = c.cursor;
    command();
    EXPECT_EQ(Performance(), c.expected);
    ExpectBlock(c.expected_start, c.expected_end);
    EXPECT_EQ(Cursor, c.expected_cursor);
    // Whether a tone is due is read from what the command did, which the checks above have
    // compared with the table. Notes and marks must both be unchanged: a copy with the cursor on
    // 20 leaves the marks 20 and 29 as they were but adds ten notes, so it has to sound.
    bool unchanged = Performance() == PatternPerformance(c.note_count) && c.start == BlockStart &&
                     c.end == BlockEnd;
    if (unchanged) {
      ExpectSilent(test.pc);
    } else {
      ExpectConfirmTone(test.pc, Note(Cursor));
    }
  }
}

}  // namespace

TEST_F(BlockMarksTest, TheSmallerPositionAlwaysBecomesTheStart) {
  // The cursor is put at this position before the key acts; b and k may then move it.
  struct Step {
    char key;
    int cursor;
  };
  struct Case {
    std::vector<Step> steps;
    int start, end;
    int cursor;
  };
  // A mark set beyond the other one makes the two change roles: with 20..30 marked, B at 35 gives
  // 30..35. K at 25 stays on its side and only replaces the end, giving 20..25.
  const Case cases[] = {
      {{{'K', 20}, {'B', 30}}, 20, 30, 30},
      {{{'B', 30}, {'K', 20}}, 20, 30, 20},
      {{{'B', 20}, {'K', 30}, {'B', 35}}, 30, 35, 35},
      {{{'B', 20}, {'K', 30}, {'K', 25}}, 20, 25, 25},
      {{{'B', 20}, {'K', 30}, {'U', 40}}, 0, 0, 40},
      {{{'B', 20}, {'K', 30}, {'b', 40}}, 20, 30, 20},
      {{{'B', 20}, {'K', 30}, {'k', 40}}, 20, 30, 30},
      {{{'B', 20}, {'b', 40}, {'k', 40}}, 20, 0, 40},  // one mark: b and k stay
      {{{'K', 30}, {'b', 40}, {'k', 40}}, 0, 30, 40},
  };
  for (const Case& c : cases) {
    std::string keys;
    StartPerformance(50);
    for (const Step& step : c.steps) {
      keys += step.key;
      Cursor = step.cursor;
      switch (step.key) {
        case 'B':
          MarkBlockStart();
          break;
        case 'K':
          MarkBlockEnd();
          break;
        case 'U':
          Unmark();
          break;
        case 'b':
          CursorToBlockStart();
          break;
        case 'k':
          CursorToBlockEnd();
          break;
      }
    }
    // The trace is set only here because keys is now complete and names the whole sequence.
    SCOPED_TRACE(keys);
    ExpectBlock(c.start, c.end);
    EXPECT_EQ(Cursor, c.cursor);
  }
  // The speaker is not cleared between cases, so this one check covers them all: these keys
  // neither sound nor take time.
  ExpectSilent(pc);
}

TEST_F(BlockCommandsTest, CopyGoesInBeforeTheCursor) {
  // The limit is tested from both sides: full - 9 notes and a block of ten would make full + 1, so
  // nothing happens, while full - 10 notes end up as exactly full. The marks follow the copy, not
  // the original.
  const int full = kMaxNoteCount;
  RunBlockCases(
      *this, CopyBlock,
      {
          {"after the block", 100, 20, 29, 50, Stretches({{1, 49}, {20, 29}, {50, 100}}), 50, 59,
           50},
          {"before the block", 100, 20, 29, 10, Stretches({{1, 9}, {20, 29}, {10, 100}}), 10, 19,
           10},
          {"on the block's first note", 100, 20, 29, 20, Stretches({{1, 19}, {20, 29}, {20, 100}}),
           20, 29, 20},
          {"right after the block", 100, 20, 29, 30, Stretches({{1, 29}, {20, 29}, {30, 100}}), 30,
           39, 30},
          {"inside the block", 100, 20, 29, 25, Stretches({{1, 100}}), 20, 29, 25},
          {"on the block's last note", 100, 20, 29, 29, Stretches({{1, 100}}), 20, 29, 29},
          {"one mark only", 100, 20, 0, 50, Stretches({{1, 100}}), 20, 0, 50},
          {"no room", full - 9, 1, 10, 1, Stretches({{1, full - 9}}), 1, 10, 1},
          {"room for exactly the block", full - 10, 1, 10, full - 10,
           Stretches({{1, full - 11}, {1, 10}, {full - 10, full - 10}}), full - 10, full - 1,
           full - 10},
      });
}

// The block's first note lands on the cursor, which keeps its position. Moving 20..29 to 50 shifts
// notes 30..59 down to 20..49 and puts the block at 50..59. With only 55 notes it would reach 59,
// so it stops at 46..55 and the cursor at 50 ends up inside it.
TEST_F(BlockCommandsTest, MoveCarriesTheBlockToTheCursor) {
  RunBlockCases(
      *this, MoveBlock,
      {
          {"left", 100, 20, 29, 10, Stretches({{1, 9}, {20, 29}, {10, 19}, {30, 100}}), 10, 19, 10},
          {"left to the first note", 100, 20, 29, 1, Stretches({{20, 29}, {1, 19}, {30, 100}}), 1,
           10, 1},
          {"right", 100, 20, 29, 50, Stretches({{1, 19}, {30, 59}, {20, 29}, {60, 100}}), 50, 59,
           50},
          {"right after the block", 100, 20, 29, 30,
           Stretches({{1, 19}, {30, 39}, {20, 29}, {40, 100}}), 30, 39, 30},
          {"against the end", 55, 20, 29, 50, Stretches({{1, 19}, {30, 55}, {20, 29}}), 46, 55, 50},
          {"on the block's first note", 100, 20, 29, 20, Stretches({{1, 100}}), 20, 29, 20},
          {"inside the block", 100, 20, 29, 25, Stretches({{1, 100}}), 20, 29, 25},
          {"on the block's last note", 100, 20, 29, 29, Stretches({{1, 100}}), 20, 29, 29},
          {"one mark only", 100, 0, 29, 50, Stretches({{1, 100}}), 0, 29, 50},
      });
}

// A block over the whole performance holds the cursor wherever it stands, so it is not deleted and
// at least one note remains.
TEST_F(BlockCommandsTest, DeleteNeedsTheCursorOutsideTheBlock) {
  RunBlockCases(
      *this, DeleteBlock,
      {
          {"cursor after the block", 100, 20, 29, 40, Stretches({{1, 19}, {30, 100}}), 0, 0, 30},
          {"cursor before the block", 100, 20, 29, 10, Stretches({{1, 19}, {30, 100}}), 0, 0, 10},
          {"the block at the end", 100, 91, 100, 5, Stretches({{1, 90}}), 0, 0, 5},
          {"the block at the end, cursor right before it", 100, 91, 100, 90, Stretches({{1, 90}}),
           0, 0, 90},
          {"on the block's first note", 100, 20, 29, 20, Stretches({{1, 100}}), 20, 29, 20},
          {"inside the block", 100, 20, 29, 25, Stretches({{1, 100}}), 20, 29, 25},
          {"on the block's last note", 100, 20, 29, 29, Stretches({{1, 100}}), 20, 29, 29},
          {"the whole performance", 100, 1, 100, 100, Stretches({{1, 100}}), 1, 100, 100},
          {"one mark only", 100, 20, 0, 50, Stretches({{1, 100}}), 20, 0, 50},
      });
}

// An empty block (its end mark just before its start, as R of an empty file leaves it) on
// the last note: deleting it removes nothing, not the last note.
TEST_F(BlockCommandsTest, DeletingAnEmptyBlockKeepsEveryNote) {
  // The block holds 99 - 100 + 1 = 0 notes and the cursor is past its end mark, so it counts as
  // outside. The command still completes: it clears the marks and sounds the tone.
  StartPerformance(100);
  BlockStart = 100;
  BlockEnd = 99;
  Cursor = 100;
  DeleteBlock();
  EXPECT_EQ(Performance(), PatternPerformance(100));
  EXPECT_EQ(Cursor, 100);
  ExpectBlock(0, 0);
  ExpectConfirmTone(pc, PatternNote(100));
}

// The rotation must give exactly what carrying the block one position at a time gives.
TEST_F(BlockCommandsTest, MoveEqualsTheStepByStepMove) {
  // The fixed seed repeats the same trials, so a failing one can be run again.
  std::mt19937 random(20261222);
  auto uniform = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  int moved = 0;
  for (int trial = 0; trial < 5000; ++trial) {
    // One trial in ten may be long; short performances bring the block and cursor to the ends more
    // often.
    const int note_count = trial % 10 == 0 ? uniform(1, 5000) : uniform(1, 120);
    Notes notes(note_count);
    for (uint8_t& note : notes) note = static_cast<uint8_t>(uniform(0, 143));
    int start = uniform(1, note_count);
    int end = uniform(start, note_count);
    // A start of 1 is left out, since its end would become 0, which means no mark.
    if (trial % 8 == 0 && start > 1) end = start - 1;  // an empty block
    const int cursor = uniform(1, note_count);
    SCOPED_TRACE(::testing::Message() << "trial " << trial << ": " << note_count << " notes, block "
                                      << start << ".." << end << ", cursor " << cursor);

    StartPerformance(notes);
    BlockStart = start;
    BlockEnd = end;
    Cursor = cursor;
    bool inside = start <= cursor && cursor <= end;
    // With the cursor inside the block MoveBlock must do nothing, so the reference is not run and
    // the state just set is the expected one.
    if (!inside) StepByStepMoveBlock();
    // The results are copied out because the second run overwrites the same globals.
    const Notes expected = Performance();
    const int expected_start = BlockStart, expected_end = BlockEnd;

    StartPerformance(notes);
    BlockStart = start;
    BlockEnd = end;
    Cursor = cursor;
    MoveBlock();
    ASSERT_EQ(NoteCount, note_count);
    ASSERT_EQ(Cursor, cursor);
    ASSERT_EQ(BlockStart, expected_start);
    ASSERT_EQ(BlockEnd, expected_end);
    ASSERT_EQ(Performance(), expected);
    // Counts only trials that changed the notes, so the minimum below fails if too many trials
    // have nothing to move.
    if (!inside && expected != notes) ++moved;
  }
  EXPECT_GT(moved, 2000);  // the trials did move blocks, most of them
}
