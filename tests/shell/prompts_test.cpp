#include "shell/prompts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/console.h"
#include "support/fake_pc.h"

// A pasted name is taken as if typed, its line break as ENTER; what the name cannot hold
// rings the bell and is left out, never dropped without a sound.
TEST(Prompts, TakeAPastedNameUpToItsLineBreak) {
  FakePc pc;
  pc.keyboard.Paste("lied.ntz\nnext");
  EXPECT_EQ(ReadFileName(), "lied.ntz");
  EXPECT_EQ(pc.Row(1), "lied.ntz");
  EXPECT_EQ(pc.keyboard.Left(), 4u);
  EXPECT_EQ(pc.screen().BellCount(), 0u);
}

TEST(Prompts, RefuseWhatANameCannotHoldWithTheBell) {
  struct Case {
    const char* what;
    std::function<void(ScriptedKeyboard&)> script;
    std::string name;
    uint64_t bells;
  };
  const Case cases[] = {
      {"a typed character that code page 437 lacks",
       [](ScriptedKeyboard& keys) {
         keys.TypeUnmappable();
         keys.TypeUnmappable();
         keys.TypeLine(".ntz");
       },
       ".ntz", 2},
      {"pasted glyphs of ENTER, Backspace, TAB and ESC",
       [](ScriptedKeyboard& keys) {
         keys.Paste(
             "a\r\x08\x09\x1b\x07"
             "b");
         keys.TypeLine("");
       },
       "ab", 5},
      {"a pasted character that code page 437 lacks",
       [](ScriptedKeyboard& keys) {
         keys.Paste("\x82t");
         keys.TypeUnmappable();
         keys.Paste("\n");
       },
       "\x82t", 1},
  };
  for (const Case& c : cases) {
    FakePc pc;
    c.script(pc.keyboard);
    EXPECT_EQ(ReadFileName(), c.name) << c.what;
    EXPECT_EQ(pc.screen().BellCount(), c.bells) << c.what;
    EXPECT_EQ(pc.keyboard.Left(), 0u) << c.what;
  }
}

// The line never wraps: behind a prompt it takes what fits on the row, and the row shows
// exactly the name kept, also after Backspace.
TEST(Prompts, TakeWhatTheRowShows) {
  struct Case {
    int column;         // where the name starts
    std::string typed;  // \b is Backspace
    std::string name;
    uint64_t bells;
  } const cases[] = {
      {1, std::string(100, 'a') + ".ntz", std::string(79, 'a'), 25},
      {18, std::string(70, 'b'), std::string(62, 'b'), 8},
      {18, std::string(70, 'c') + "\b\b.n", std::string(60, 'c') + ".n", 8},
  };
  for (const Case& c : cases) {
    FakePc pc;
    GoTo(c.column, 5);
    pc.keyboard.TypeLine(c.typed);
    EXPECT_EQ(ReadFileName(), c.name) << c.typed;
    EXPECT_EQ(pc.screen().BellCount(), c.bells) << c.typed;
    EXPECT_EQ(pc.Row(5).substr(static_cast<size_t>(c.column - 1)), c.name) << c.typed;
    EXPECT_EQ(pc.Row(6), "") << c.typed;
  }
}
