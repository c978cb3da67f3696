/*
 * Checks which command lines InteractiveOptions accepts, giving back options, and which it
 * declines. A table of word lists goes through it as argc and argv, and the last test hands one of
 * the declined lines to RunCommandLine to see it reported. Arguments owns the strings that argv
 * points into, so it has to outlive the call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace {

// argv as main() gets it.
struct Arguments {
  explicit Arguments(std::vector<std::string> words) : words_(std::move(words)) {
    words_.insert(words_.begin(), "tunemill");
    // The pointers are taken once the program name is in, since the insert moves the strings and
    // would leave earlier pointers wrong.
    for (std::string& word : words_) argv_.push_back(word.data());
    argv_.push_back(nullptr);
  }
  // Counts the words without the closing null, as main() has it.
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return argv_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> argv_;
};

}  // namespace

TEST(InteractiveOptions, TakesTheSpeakerAloneAndLeavesTheRestToTheCommandLine) {
  struct Case {
    std::vector<std::string> words;
    bool interactive;
    std::optional<SpeakerKind> speaker;
  } const cases[] = {
      {{}, true, std::nullopt},
      {{"--speaker", "beeper"}, true, SpeakerKind::Beeper},
      {{"--speaker=off"}, true, SpeakerKind::Off},
      {{"--speaker", "card", "--speaker", "auto"}, true, SpeakerKind::Auto},
      {{"--speaker", "bepper"}, false, std::nullopt},
      {{"--speaker"}, false, std::nullopt},
      {{"--speaker", "beeper", "export", "com"}, false, std::nullopt},
      {{"export"}, false, std::nullopt},
      {{"--help"}, false, std::nullopt},
      {{"--version"}, false, std::nullopt},
      {{"-s"}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    Arguments arguments(c.words);
    SCOPED_TRACE(testing::PrintToString(c.words));
    std::optional<GlobalOptions> options = InteractiveOptions(arguments.argc(), arguments.argv());
    // A wrong row ends the whole test here, so the rows after it are not tried.
    ASSERT_EQ(options.has_value(), c.interactive);
    if (options) {
      EXPECT_EQ(options->speaker, c.speaker);
    }
  }
}

TEST(InteractiveOptions, AWrongSpeakerIsAUsageError) {
  Arguments arguments({"--speaker", "bepper"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunCommandLine(arguments.argc(), arguments.argv()), 2);
  const std::string error = testing::internal::GetCapturedStderr();
  // Only the first line is compared, so text printed after it may change freely.
  EXPECT_EQ(error.substr(0, error.find('\n')),
            "tunemill: --speaker: bepper not in {auto,card,beeper,off}");
}
