#include "platform/dos_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <vector>

#include "support/fake_pc.h"

namespace fs = std::filesystem;

namespace {

bool Save(const std::string& name, std::string_view text) {
  DosFile file;
  return file.CreateReplacing(name) && file.WriteText(text) && file.Close();
}

size_t EntriesIn(const fs::path& folder) {
  return static_cast<size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(DosFile, AReplacementAppearsOnlyWhenItIsComplete) {
  FakePc pc;
  WriteWholeFile("song.ntz", "old");
  chmod("song.ntz", 0640);
  {
    DosFile file;
    ASSERT_TRUE(file.CreateReplacing("song.ntz"));
    ASSERT_TRUE(file.WriteText("new content"));
    EXPECT_EQ(ReadWholeFile("song.ntz"), "old");  // not yet
    ASSERT_TRUE(file.Close());
  }
  EXPECT_EQ(ReadWholeFile("song.ntz"), "new content");
  struct stat info {};
  stat("song.ntz", &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(EntriesIn(pc.folder.Path()), 1u);  // no temporary file left behind

  {
    DosFile abandoned;
    ASSERT_TRUE(abandoned.CreateReplacing("song.ntz"));
    ASSERT_TRUE(abandoned.WriteText("half"));
  }
  EXPECT_EQ(ReadWholeFile("song.ntz"), "new content");
  EXPECT_EQ(EntriesIn(pc.folder.Path()), 1u);
}

TEST(DosFile, AFailedWriteIsNeverCommitted) {
  FakePc pc;
  WriteWholeFile("song.ntz", "old");
  DosFile file;
  ASSERT_TRUE(file.CreateReplacing("song.ntz"));
  // Writing from an unreadable address fails like a full disk does.
  size_t moved = 0;
  EXPECT_FALSE(file.Write(reinterpret_cast<const uint8_t*>(8), 100, moved));
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(ReadWholeFile("song.ntz"), "old");
  EXPECT_EQ(EntriesIn(pc.folder.Path()), 1u);
}

TEST(DosFile, AnAbandonedReplacementLeavesTheOldFile) {
  FakePc pc;
  WriteWholeFile("song.ntz", "old");
  DosFile file;
  ASSERT_TRUE(file.CreateReplacing("song.ntz"));
  ASSERT_TRUE(file.WriteText("all written, yet not to be kept"));
  file.Abandon();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadWholeFile("song.ntz"), "old");
  EXPECT_EQ(EntriesIn(pc.folder.Path()), 1u);
}

// The reason a caller can show: the system's errno of the operation that failed.
TEST(DosFile, AFailureKeepsTheSystemsReason) {
  FakePc pc;
  fs::create_directory("folder");
  struct Case {
    std::function<bool(DosFile&)> operation;
    int error_number;
  };
  const std::vector<Case> cases = {
      {[](DosFile& f) { return f.OpenRead("missing"); }, ENOENT},
      {[](DosFile& f) { return f.OpenRead("folder"); }, EISDIR},
      {[](DosFile& f) { return f.Create("folder"); }, EISDIR},
      {[](DosFile& f) { return f.CreateReplacing("no/such/dir/file"); }, ENOENT},
      {[](DosFile& f) { return f.Create("/dev/full") && f.WriteText("x"); }, ENOSPC},
  };
  for (const Case& c : cases) {
    DosFile file;
    EXPECT_FALSE(c.operation(file));
    EXPECT_EQ(file.ErrorNumber(), c.error_number);
  }
}

TEST(DosFile, NamesFromTheSystemPassUnchanged) {
  FakePc pc;
  Machine().cp437_file_names = false;
  EXPECT_TRUE(Save("Lied \xc3\xbc", "z"));
  Machine().cp437_file_names = true;
  EXPECT_EQ(ReadWholeFile(pc.folder.Path() / "Lied \xc3\xbc"), "z");
}

TEST(DosFile, DevicesAreWrittenDirectlyAndTheirErrorsReported) {
  FakePc pc;
  EXPECT_FALSE(Save("/dev/full", "x"));
  EXPECT_TRUE(Save("/dev/null", "x"));
  DosFile full;
  ASSERT_TRUE(full.Create("/dev/full"));
  EXPECT_FALSE(full.WriteText("x"));
}

TEST(DosFile, FoldersAndMissingFilesCannotBeOpened) {
  FakePc pc;
  fs::create_directory("folder");
  DosFile file;
  EXPECT_FALSE(file.OpenRead("folder"));
  EXPECT_FALSE(file.OpenRead("missing"));
  EXPECT_FALSE(file.Create("folder"));
  EXPECT_FALSE(file.CreateReplacing("folder"));
  EXPECT_FALSE(file.CreateReplacing("no/such/dir/file"));
  EXPECT_FALSE(file.Close());  // closing what is not open is an error
}

TEST(DosFile, NamesGoToTheSystemAsTyped) {
  FakePc pc;
  for (std::string name : {"-dash", "with space", "*.ntz", "$HOME"}) {
    EXPECT_TRUE(Save(name, "x")) << name;
    EXPECT_EQ(ReadWholeFile(pc.folder.Path() / name), "x") << name;
  }
  // The keyboard types code page 437; the system sees the same characters in UTF-8.
  EXPECT_TRUE(Save("\x82t\x82 \xcd", "y"));
  EXPECT_EQ(ReadWholeFile(pc.folder.Path() / "\xc3\xa9t\xc3\xa9 \xe2\x95\x90"), "y");
  DosFile file;
  EXPECT_TRUE(file.OpenRead("\x82t\x82 \xcd"));
}

TEST(DosFile, TheEmptyNameIsTheConsole) {
  FakePc pc;
  pc.keyboard.TypeLine("typed");
  DosFile in;
  ASSERT_TRUE(in.OpenRead(""));
  uint8_t buffer[100];
  size_t moved = 0;
  ASSERT_TRUE(in.Read(buffer, sizeof buffer, moved));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), moved), "typed\r\n");
  ASSERT_TRUE(in.Read(buffer, sizeof buffer, moved));
  EXPECT_EQ(moved, 0u);
  EXPECT_TRUE(in.Close());

  DosFile out;
  ASSERT_TRUE(out.Create(""));
  EXPECT_TRUE(out.WriteText("on the screen\r\n"));
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(pc.Row(2), "on the screen");
}
