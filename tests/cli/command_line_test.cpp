/*
 * Holds the program to its command line contract by running it and comparing exit status and text:
 * 2 for wrong usage, 0 for help and version, 1 when standard output cannot be written. The first
 * two tests go through RunTunemill, which gives the two streams separately. The last starts the
 * binary through a shell, because its standard output has to be a device that refuses writes.
 * Tests whose commands name a note file write one first, so that a missing file does not hide the
 * result under test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/run_tunemill.h"
#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace {

// Both texts are compared as prefixes, so a row can stop before the part that lists allowed
// values, as "FORMAT: wav not in" does.
struct ArgumentCase {
  std::vector<std::string> args;
  int status;
  std::string message;  // the start of standard error's first line, after "tunemill: "
  std::string usage;    // the start of the usage shown after it
};

// Text without a newline comes back whole, since substr() accepts npos as a length.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

// Every usage error is one line naming the problem and the usage, on standard error, exit 2;
// none writes a file or needs a terminal.
TEST(CommandLine, UsageErrorsNameTheProblemAndShowTheUsage) {
  TempDir folder;
  WriteWholeFile("n.ntz", "\x30");
  WriteWholeFile("t.scn", std::string(1920, ' '));
  // Where a row has more than one thing wrong, it fixes which one is reported. The misspelt
  // --ouptut also leaves the output missing, yet the unknown option is what the user must read
  // about. The file m.ntz is not created: the surplus argument is refused by its position, not by
  // a failed read.
  const std::vector<ArgumentCase> cases = {
      {{"frob"}, 2, "unknown command 'frob'", "Usage: tunemill\n"},
      {{"frob", "n.ntz"}, 2, "unknown command 'frob'", "Usage: tunemill\n"},
      {{"--bogus"}, 2, "unrecognized option '--bogus'", "Usage: tunemill\n"},
      {{"--title", "t.scn"}, 2, "unrecognized option '--title'", "Usage: tunemill\n"},
      // An option before the command is the mistake, not what the command then lacks.
      {{"-o", "x", "export", "sheet", "n.ntz"}, 2, "unrecognized option '-o'", "Usage: tunemill\n"},
      {{"export"}, 2, "FORMAT is required", "Usage: tunemill export"},
      {{"export", "wav", "n.ntz", "-o", "x"}, 2, "FORMAT: wav not in", "Usage: tunemill export"},
      {{"export", "com", "n.ntz", "-o", "x"},
       2,
       "export com needs --title",
       "Usage: tunemill export"},
      {{"export", "a86", "--title", "t.scn", "-o", "x"},
       2,
       "export a86 needs a note file",
       "Usage: tunemill export"},
      {{"export", "com", "--title", "t.scn", "n.ntz", "--ouptut", "x"},
       2,
       "unrecognized option '--ouptut'",
       "Usage: tunemill export"},
      {{"export", "com", "--title", "t.scn", "n.ntz"},
       2,
       "--output is required",
       "Usage: tunemill export"},
      {{"export", "com", "--title", "t.scn", "n.ntz", "-o"},
       2,
       "--output: 1 required OUT missing",
       "Usage: tunemill export"},
      {{"export", "com", "--title", "", "n.ntz", "-o", "x"},
       2,
       "--title: the name is empty",
       "Usage: tunemill export"},
      {{"export", "sheet", "--title", "t.scn", "n.ntz", "-o", "x"},
       2,
       "export sheet takes no --title",
       "Usage: tunemill export"},
      {{"export", "sheet", "n.ntz", "m.ntz", "-o", "x"},
       2,
       "The following argument was not expected",
       "Usage: tunemill export"},
      // After "--" nothing is an option: -o there is no output, and "--" is no mistake.
      {{"export", "sheet", "--", "n.ntz", "-o", "x"},
       2,
       "--output is required",
       "Usage: tunemill export"},
      {{"export", "staff", "-o", "x"}, 2, "export staff needs --pages", "Usage: tunemill export"},
      {{"export", "staff", "n.ntz", "--pages", "1", "-o", "x"},
       2,
       "export staff takes no note file",
       "Usage: tunemill export"},
      {{"export", "staff", "--pages", "0", "-o", "x"},
       2,
       "--pages: Value 0 not in range",
       "Usage: tunemill export"},
      {{"export", "staff", "--pages", "32768", "-o", "x"},
       2,
       "--pages: Value 32768 not in range",
       "Usage: tunemill export"},
      {{"export", "staff", "--pages", "-5", "-o", "x"}, 2, "--pages", "Usage: tunemill export"},
      {{"export", "staff", "--pages", "two", "-o", "x"}, 2, "--pages", "Usage: tunemill export"},
      {{"export", "staff", "--pages", "0x10", "-o", "x"},
       2,
       "--pages: '0x10' is not a whole number",
       "Usage: tunemill export"},
  };
  for (const ArgumentCase& c : cases) {
    // The trace shows the whole command, so a failure in this long table can be run again by hand.
    std::string shown;
    for (const std::string& arg : c.args) shown += " " + arg;
    SCOPED_TRACE("tunemill" + shown);
    TunemillRun run = RunTunemill(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    std::string first = FirstLine(run.err);
    // The 10 is the length of "tunemill: ". For "unknown command 'frob'", 22 characters long, the
    // first 32 characters of the line are compared.
    EXPECT_EQ(first.substr(0, 10 + c.message.size()), "tunemill: " + c.message) << run.err;
    // The + 1 steps over the newline after the message, so the usage must start on the very next
    // line. The message has to end in a newline, or substr() would start past the end and throw.
    EXPECT_EQ(run.err.substr(first.size() + 1, c.usage.size()), c.usage) << run.err;
  }
  // One check after the loop covers the table: each row that names an output names x, and nothing
  // removes it between rows.
  EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  // Help wins over missing arguments: "export com" alone would be refused for lacking --title, but
  // with -h it ends with status 0.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--help"}, "Usage: tunemill\n"},
      {{"-h"}, "Usage: tunemill\n"},
      {{"export", "--help"}, "Usage: tunemill export FORMAT"},
      {{"export", "com", "-h"}, "Usage: tunemill export FORMAT"},
  };
  for (const auto& [args, usage] : cases) {
    SCOPED_TRACE(args.front() + " " + args.back());
    TunemillRun run = RunTunemill(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The usage is searched for and not compared at the start, so a description may stand before
    // it.
    EXPECT_NE(run.out.find(usage), std::string::npos) << run.out;
  }
  TunemillRun version = RunTunemill({"--version"});
  EXPECT_EQ(version.status, 0);
  // TUNEMILL_VERSION is joined to its neighbours as a string literal, so it must be defined as
  // one.
  EXPECT_EQ(version.out, "tunemill (TUNEMILL) " TUNEMILL_VERSION "\n");
}

// A write to standard output that fails is a failure with its reason, as for the commands'
// own output: help and the version included, which leave their text in the buffer.
TEST(CommandLine, AFailedWriteToStandardOutputIsAFailure) {
  TempDir folder;
  WriteWholeFile("a.ntz", "\x39\x39");
  const std::vector<std::vector<std::string>> cases = {
      {"--help"},           {"--version"},
      {"import", "--help"}, {"export", "com", "-h"},
      {"info", "a.ntz"},    {"export", "midi", "a.ntz", "-o", "-"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.front() + " " + args.back());
    // The order of the redirections matters: 2>&1 first ties standard error to the captured
    // output, and only then does standard output go to /dev/full, where writes fail for lack of
    // space. Swapped, both streams would go there and the message would be lost. The binary is
    // "$0" and its arguments "$@", so none needs quoting.
    std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" 2>&1 >/dev/full",
                                     TUNEMILL_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    CommandResult run = RunCommand(argv);
    EXPECT_EQ(run.status, 1);
    // Comparing the whole text also shows that the message appears once and that no usage follows
    // it.
    EXPECT_EQ(run.output, "tunemill: standard output: No space left on device\n");
  }
}
