// Unusual but valid file names typed at the prompts of every command: each reaches the
// system as typed and the command works as with any other name.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "faults/fault_support.h"
#include "shell/commands.h"

namespace {

using namespace faults;

const std::string kTitle(1920, '\xb1');
const std::string kNotes = "\x30\x30\x34\x37";

// One kind of name; `tag` tells apart the files of one command.
struct NameKind {
  const char* what;
  std::string (*typed)(char tag);
  // The name the system sees: the keyboard gives code page 437 characters, the system's
  // names are UTF-8.
  std::string (*on_disk)(char tag);
};

std::string Long(char tag) { return tag + std::string(78, 'x'); }
std::string Spaced(char tag) { return std::string("my ") + tag + " tune .x"; }
std::string Accented(char tag) { return tag + std::string("-\x82t\x82 \x94"); }
std::string AccentedOnDisk(char tag) { return tag + std::string("-\xc3\xa9t\xc3\xa9 \xc3\xb6"); }
std::string Dashed(char tag) { return std::string("-") + tag; }

const NameKind kNameKinds[] = {
    {"79 characters", Long, Long},
    {"spaces", Spaced, Spaced},
    {"accented letters", Accented, AccentedOnDisk},
    {"a leading dash", Dashed, Dashed},
};

std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : ContentsOf(folder).entries) names.insert(name);
  return names;
}

using Command = void (*)();

}  // namespace

TEST(FileNames, TheEditorsLoadAndSaveUnderTheNameAsTyped) {
  for (const NameKind& kind : kNameKinds) {
    SCOPED_TRACE(kind.what);
    {
      FakePc pc;
      WriteWholeFile(kind.on_disk('n'), kNotes);
      WriteWholeFile(kind.on_disk('r'), "\x3c");
      // Raise note 1, write it as the block, read a file in before it, save, leave.
      pc.keyboard.Type(kind.typed('n') + "\r8BKW" + kind.typed('w') + "\rR" + kind.typed('r') +
                       "\r\t\x1b");
      EditNotes();
      EXPECT_EQ(pc.Row(15), kind.typed('n'));
      EXPECT_EQ(pc.screen().BellCount(), 0u);
      EXPECT_EQ(ReadWholeFile(kind.on_disk('n')), "\x3c\x31\x30\x34\x37");
      EXPECT_EQ(ReadWholeFile(kind.on_disk('w')), "\x31");
      EXPECT_EQ(NamesIn(pc.folder.Path()),
                (std::set{kind.on_disk('n'), kind.on_disk('r'), kind.on_disk('w')}));
    }
    {
      FakePc pc;
      WriteWholeFile(kind.on_disk('t'), kTitle);
      pc.keyboard.Type(kind.typed('t') + "\rX\t\x1b");
      EditTitleScreen();
      EXPECT_EQ(pc.screen().BellCount(), 0u);
      EXPECT_EQ(ReadWholeFile(kind.on_disk('t')), "X" + kTitle.substr(1));
      EXPECT_EQ(NamesIn(pc.folder.Path()), std::set{kind.on_disk('t')});
    }
  }
}

TEST(FileNames, TheOutputCommandsReadAndWriteUnderTheNameAsTyped) {
  struct Case {
    const char* key;
    Command command;
    bool reads_title;
    const char* more_keys;  // after the output name
  };
  const Case cases[] = {
      {"D", WriteComProgram, true, ""},     {"E", WritePascalSource, true, ""},
      {"F", WriteBasicSource, true, ""},    {"G", WritePowerCSource, true, ""},
      {"H", WriteA86Source, true, ""},      {"I", WriteSheetMusic, false, ""},
      {"J", WriteStaffPaper, false, "1\r"},
  };
  for (const Case& c : cases) {
    // The same command with plain names gives the output the unusual names must give too.
    std::string plain_output;
    {
      FakePc pc;
      WriteWholeFile("t", kTitle);
      WriteWholeFile("n", kNotes);
      std::string keys = c.reads_title ? "t\rn\r" : (c.command == WriteSheetMusic ? "n\r" : "");
      pc.keyboard.Type(keys + "o\r" + c.more_keys);
      c.command();
      plain_output = ReadWholeFile("o");
      ASSERT_FALSE(plain_output.empty()) << c.key;
    }
    for (const NameKind& kind : kNameKinds) {
      SCOPED_TRACE(std::string(c.key) + ", " + kind.what);
      FakePc pc;
      WriteWholeFile(kind.on_disk('t'), kTitle);
      WriteWholeFile(kind.on_disk('n'), kNotes);
      std::string keys;
      if (c.reads_title) keys += kind.typed('t') + "\r";
      if (c.reads_title || c.command == WriteSheetMusic) keys += kind.typed('n') + "\r";
      pc.keyboard.Type(keys + kind.typed('o') + "\r" + c.more_keys);
      c.command();
      EXPECT_EQ(pc.screen().BellCount(), 0u);
      EXPECT_EQ(pc.keyboard.Left(), 0u);
      std::string output = ReadWholeFile(kind.on_disk('o'));
      if (c.command == WriteSheetMusic) {
        // The listing's header names the note file as it was typed.
        std::string expected = plain_output;
        expected.replace(expected.find("\r\nn\r\n") + 2, 1, kind.typed('n'));
        EXPECT_EQ(output, expected);
      } else {
        EXPECT_EQ(output, plain_output);
      }
      EXPECT_EQ(NamesIn(pc.folder.Path()),
                (std::set{kind.on_disk('t'), kind.on_disk('n'), kind.on_disk('o')}));
    }
  }
}
