#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace {

const std::string kBinary = TUNEMILL_BINARY;

// The program with a fake `lp` first on its PATH, which keeps what it is sent in "printed".
std::string WithFakePrinter(const std::filesystem::path& folder) {
  std::filesystem::create_directory(folder / "bin");
  WriteWholeFile(folder / "bin" / "lp",
                 "#!/bin/sh\nexec cat > " + ShellQuote((folder / "printed").string()) + "\n");
  // The search along PATH passes over a file without execute permission, so a real `lp` further on
  // could run instead.
  chmod((folder / "bin" / "lp").c_str(), 0755);
  const char* path = getenv("PATH");
  return "PATH=" + ShellQuote((folder / "bin").string() + ":" + (path != nullptr ? path : "")) +
         " " + ShellQuote(kBinary);
}

void TypeLine(TmuxSession& session, std::string_view text) {
  session.SendText(text);
  session.SendKeys({"Enter"});
}

}  // namespace

TEST(PrintoutInTerminal, WritesTheListingAndTheStaffPaper) {
  TempDir folder;
  WriteWholeFile(folder.Path() / "lied.ntz", std::string(72, '\x30') + "\x8f");
  TmuxSession session(WithFakePrinter(folder.Path()), folder.Path());
  ASSERT_TRUE(ReachMainMenu(session));

  session.SendKeys({"I"});
  ASSERT_TRUE(session.WaitFor("Type in filename of note file (e.g. c:\\tunmil\\lied.ntz)"));
  TypeLine(session, "lied.ntz");
  ASSERT_TRUE(session.WaitFor("use the filename: prn"));
  TypeLine(session, "lied.sco");
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  std::string listing = ReadWholeFile(folder.Path() / "lied.sco");
  // The marker is 12 characters long, so the comparison starts at the first note: 72 slots are w +
  // w + q, 32 + 32 + 8, and the single rest is t.
  EXPECT_EQ(listing.substr(listing.find("seconds.\r\n\r\n") + 12), "C4wwq        B;t        ");

  session.SendKeys({"j"});
  ASSERT_TRUE(session.WaitFor("Type in filename of .stf file (e.g. c:\\tunmil\\blank.stf)"));
  TypeLine(session, "PRN");
  ASSERT_TRUE(session.WaitFor("Number of copies [1-32767]"));
  TypeLine(session, "none");
  // The prompt alone is already on screen from the first time; waiting for both lines proves that
  // it was asked again.
  ASSERT_TRUE(session.WaitFor("Number of copies [1-32767] none\nNumber of copies [1-32767]"));
  TypeLine(session, "2");
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  std::string printed = ReadWholeFile(folder.Path() / "printed");
  // The script's `>` empties the file at each run, so both copies must come through one run of
  // `lp`.
  EXPECT_EQ(printed.size(), 2u * 2535u);
  EXPECT_EQ(printed.substr(0, 2535), printed.substr(2535));

  session.SendKeys({"I"});
  ASSERT_TRUE(session.WaitFor("(e.g. c:\\tunmil\\lied.ntz)"));
  TypeLine(session, "missing.ntz");
  ASSERT_TRUE(session.WaitFor("Error reading\nmissing.ntz\nPress ENTER to continue."));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  session.SendKeys({"q"});
  EXPECT_EQ(session.WaitForExit(), 0);
}
