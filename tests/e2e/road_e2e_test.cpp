// The whole road a new user takes, in a real terminal from an empty folder: record a tune,
// edit it, draw a title, build every output, quit. Every file the real binary writes must
// equal what the same commands write, given the same files and keys, inside this process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "noteedit/editor_state.h"
#include "shell/commands.h"
#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace fs = std::filesystem;

namespace {

const std::string kBinary = TUNEMILL_BINARY;
const char* const kMenuEnd = "Q - Quit TUNEMILL 1.0";

using Files = std::map<std::string, std::string>;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Runs a menu command here, on the fake PC, with these files and keys; gives the named file.
std::string RunHere(void (*command)(), const Files& inputs, std::string_view keys,
                    const std::string& output) {
  FakePc pc;
  for (const auto& [name, bytes] : inputs) WriteWholeFile(name, bytes);
  pc.keyboard.Type(keys);
  command();
  EXPECT_EQ(pc.keyboard.Left(), 0u) << output;
  return ReadWholeFile(output);
}

struct Road {
  // The keys come from tmux, not from a keyboard device of this machine: the session must
  // not count as local, or a readable /dev/input would be listened to instead.
  explicit Road(const fs::path& folder)
      : folder(folder),
        session("SSH_CONNECTION='127.0.0.1 1 127.0.0.1 22' " + ShellQuote(kBinary), folder) {}

  std::string File(const std::string& name) { return ReadWholeFile(folder / name); }
  void Type(std::string_view text) { session.SendText(text); }
  void Keys(const std::vector<std::string>& keys) { session.SendKeys(keys); }
  void Line(std::string_view text) {
    if (!text.empty()) session.SendText(text);
    session.SendKeys({"Enter"});
  }
  bool See(std::string_view text) { return session.WaitFor(text, 10000); }

  fs::path folder;
  TmuxSession session;
};

}  // namespace

TEST(RoadTiming, FromAnEmptyFolderToEveryOutput) {
  TempDir folder;
  Road road(folder.Path());
  ASSERT_TRUE(road.See("press ENTER to continue..."));
  road.Keys({"Enter"});
  ASSERT_TRUE(road.See("[y/n]?"));
  road.Type("n");
  ASSERT_TRUE(road.See(kMenuEnd));

  // Piano mode: Space held for about a second, a tap on Q, ESC, saved as tune.ntz. tmux sends
  // no key releases, so this is the typematic fallback at work.
  road.Type("A");
  ASSERT_TRUE(road.See("Press ESC to leave \"piano\" mode [this may occur automatically]"));
  Sleep(500);  // the key port asks the terminal for its keyboard protocol first
  for (int i = 0; i < 30; ++i) {
    road.Keys({"Space"});
    Sleep(40);
  }
  Sleep(500);
  road.Type("q");
  Sleep(500);
  road.Keys({"Escape"});
  ASSERT_TRUE(road.See("Press ENTER to save \"notes\" in !!!!!!!!.NTZ"));
  road.Line("tune.ntz");
  ASSERT_TRUE(road.See(kMenuEnd));
  const std::string tune = road.File("tune.ntz");
  ASSERT_GE(tune.size(), 40u);
  EXPECT_EQ(tune.front(), '\x8f');
  EXPECT_NE(tune.find('\x39'), std::string::npos);  // Space is 57, A of octave 4
  EXPECT_NE(tune.find('\x10'), std::string::npos);  // Q is 16

  // The note editor: to the second group, a half tone up in group mode, on to the third
  // group and double it, mark its first note as the block, copy that to the start, play
  // everything from there, save once the music is over, leave. The same keys run here first
  // tell where the cursor stands after the music.
  std::string edited;
  int cursor_after_music = 0;
  {
    FakePc pc;
    WriteWholeFile("tune.ntz", tune);
    pc.keyboard.Type("tune.ntz\r35830BK7C\r");
    pc.keyboard.Type("\t\x1b", 100000);  // not seen while the music plays
    EditNotes();
    edited = ReadWholeFile("tune.ntz");
    cursor_after_music = Cursor;
  }
  road.Type("B");
  ASSERT_TRUE(road.See("Press ENTER to load"));
  road.Line("tune.ntz");
  ASSERT_TRUE(road.See("COMMAND SUMMARY:"));
  for (const char* key : {"3", "5", "8", "3", "0", "B", "K", "7", "C"}) road.Type(key);
  road.Keys({"Enter"});
  char status[16];
  std::snprintf(status, sizeof status, "[%5d]", cursor_after_music);
  ASSERT_TRUE(road.See(status));
  road.Keys({"Tab", "Escape"});
  ASSERT_TRUE(road.See(kMenuEnd));
  EXPECT_EQ(road.File("tune.ntz"), edited);
  EXPECT_NE(edited, tune);

  // The title editor: a line of text, a box drawn round it in boxdraw mode, save, leave.
  road.Type("C");
  ASSERT_TRUE(road.See("Press ENTER to load \"screen\""));
  road.Line("tune.scn");
  ASSERT_TRUE(road.See("INS-bxmd"));
  road.Keys({"Down", "Right", "Right"});
  road.Type("Lied \xe2\x98\xba");  // "Lied ☺": code 1 in code page 437
  road.Keys({"Home", "Up", "Insert"});
  std::string title_script =
      "tune.scn\r" + std::string("\0P\0M\0M", 6) + "Lied \x01" + std::string("\0G\0H\0R", 6);
  auto arrow = [&](const char* name, char scan_code, int times) {
    for (int i = 0; i < times; ++i) {
      road.Keys({name});
      title_script += std::string{'\0', scan_code};
    }
  };
  arrow("Right", 'M', 9);
  arrow("Down", 'P', 2);
  arrow("Left", 'K', 9);
  arrow("Up", 'H', 2);
  road.Keys({"Insert", "Tab", "Escape"});
  title_script += std::string("\0R", 2) + "\t\x1b";
  ASSERT_TRUE(road.See(kMenuEnd));
  std::string title = RunHere(EditTitleScreen, {}, title_script, "tune.scn");
  ASSERT_EQ(title.size(), 1920u);
  EXPECT_EQ(title.substr(80, 9), "\xba Lied \x01 ");
  EXPECT_EQ(road.File("tune.scn"), title);

  // Every output, each compared with the same command run here.
  const Files inputs = {{"tune.scn", title}, {"tune.ntz", edited}};
  struct Output {
    const char* key;
    void (*command)();
    const char* name;
    const char* prompt;
  };
  const Output outputs[] = {
      {"D", WriteComProgram, "tune.com", ".com file"},
      {"H", WriteA86Source, "tune.asm", ".asm file"},
      {"E", WritePascalSource, "tune.pas", ".pas file"},
      {"F", WriteBasicSource, "tune.bas", ".bas file"},
      {"G", WritePowerCSource, "tune.c", ".c file"},
  };
  for (const Output& output : outputs) {
    SCOPED_TRACE(output.name);
    road.Type(output.key);
    ASSERT_TRUE(road.See("filename of title screen"));
    road.Line("tune.scn");
    ASSERT_TRUE(road.See("filename of note file"));
    road.Line("tune.ntz");
    ASSERT_TRUE(road.See(output.prompt));
    road.Line(output.name);
    ASSERT_TRUE(road.See(kMenuEnd));
    std::string keys = std::string("tune.scn\rtune.ntz\r") + output.name + "\r";
    EXPECT_EQ(road.File(output.name), RunHere(output.command, inputs, keys, output.name));
  }

  road.Type("I");
  ASSERT_TRUE(road.See("filename of note file"));
  road.Line("tune.ntz");
  ASSERT_TRUE(road.See(".sco file"));
  road.Line("tune.sco");
  ASSERT_TRUE(road.See(kMenuEnd));
  EXPECT_EQ(road.File("tune.sco"),
            RunHere(WriteSheetMusic, inputs, "tune.ntz\rtune.sco\r", "tune.sco"));

  road.Type("J");
  ASSERT_TRUE(road.See(".stf file"));
  road.Line("tune.stf");
  ASSERT_TRUE(road.See("Number of copies [1-32767]"));
  road.Line("2");
  ASSERT_TRUE(road.See(kMenuEnd));
  EXPECT_EQ(road.File("tune.stf"), RunHere(WriteStaffPaper, {}, "tune.stf\r2\r", "tune.stf"));

  road.Type("q");
  EXPECT_EQ(road.session.WaitForExit(), 0);
}
