#include "platform/dos_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <thread>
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

namespace {

bool SaveOwn(const std::string& name, std::string_view text) {
  DosFile file;
  return file.CreateReplacing(name, DosFile::Replacement::kSameFile) && file.WriteText(text) &&
         file.Close();
}

struct stat StatOf(const char* path) {
  struct stat info {};
  EXPECT_EQ(stat(path, &info), 0) << path;
  return info;
}

}  // namespace

// A save writes the file a symbolic link names, also one that does not exist yet, and
// the link stays a link; the file keeps its mode, its owner and its other names.
TEST(DosFile, ASaveKeepsTheFileWhatItWas) {
  FakePc pc;
  fs::create_directory("songs");
  WriteWholeFile("songs/real.ntz", "old");
  chmod("songs/real.ntz", 0604);
  fs::create_symlink("songs/real.ntz", "link.ntz");
  fs::create_symlink("link.ntz", "link to link.ntz");
  fs::create_symlink("songs/new.ntz", "dangling.ntz");
  for (DosFile::Replacement replacement :
       {DosFile::Replacement::kNewFile, DosFile::Replacement::kSameFile}) {
    DosFile file;
    ASSERT_TRUE(file.CreateReplacing("link to link.ntz", replacement));
    ASSERT_TRUE(file.WriteText("through two links"));
    ASSERT_TRUE(file.Close());
    EXPECT_TRUE(fs::is_symlink("link to link.ntz"));
    EXPECT_TRUE(fs::is_symlink("link.ntz"));
    EXPECT_EQ(ReadWholeFile("songs/real.ntz"), "through two links");
    EXPECT_EQ(StatOf("songs/real.ntz").st_mode & 07777, 0604u);
  }
  EXPECT_TRUE(SaveOwn("dangling.ntz", "made where the link points"));
  EXPECT_TRUE(fs::is_symlink("dangling.ntz"));
  EXPECT_EQ(ReadWholeFile("songs/new.ntz"), "made where the link points");

  // A second name of the file sees the saved content.
  fs::create_hard_link("songs/real.ntz", "other name.ntz");
  const ino_t inode = StatOf("songs/real.ntz").st_ino;
  EXPECT_TRUE(SaveOwn("songs/real.ntz", "seen by both names"));
  EXPECT_EQ(ReadWholeFile("other name.ntz"), "seen by both names");
  EXPECT_EQ(StatOf("songs/real.ntz").st_ino, inode);
  EXPECT_EQ(StatOf("songs/real.ntz").st_nlink, 2u);
  EXPECT_EQ(EntriesIn("songs"), 2u);  // no copy of the old content left behind
  EXPECT_EQ(EntriesIn(pc.folder.Path()), 5u);
}

// A link that loops names no file: the save fails with the system's reason and neither
// link is replaced.
TEST(DosFile, ALinkThatLoopsIsAWriteFailure) {
  FakePc pc;
  fs::create_symlink("b.ntz", "a.ntz");
  fs::create_symlink("a.ntz", "b.ntz");
  for (DosFile::Replacement replacement :
       {DosFile::Replacement::kNewFile, DosFile::Replacement::kSameFile}) {
    DosFile file;
    EXPECT_FALSE(file.CreateReplacing("a.ntz", replacement));
    EXPECT_EQ(file.ErrorNumber(), ELOOP);
    EXPECT_TRUE(fs::is_symlink("a.ntz"));
    EXPECT_TRUE(fs::is_symlink("b.ntz"));
    EXPECT_EQ(EntriesIn(pc.folder.Path()), 2u);
  }
}

// Written in place, a failure puts the old content back.
TEST(DosFile, AFailedSaveInPlaceLeavesTheOldContent) {
  FakePc pc;
  WriteWholeFile("song.ntz", "the last good copy");
  fs::create_hard_link("song.ntz", "second name.ntz");
  {
    DosFile file;
    ASSERT_TRUE(file.CreateReplacing("song.ntz", DosFile::Replacement::kSameFile));
    ASSERT_TRUE(file.WriteText("half"));
    EXPECT_EQ(ReadWholeFile("second name.ntz"), "half");  // in place, as it is written
    size_t moved = 0;
    EXPECT_FALSE(file.Write(reinterpret_cast<const uint8_t*>(8), 100, moved));
    EXPECT_FALSE(file.Close());
  }
  EXPECT_EQ(ReadWholeFile("second name.ntz"), "the last good copy");
  {
    DosFile abandoned;
    ASSERT_TRUE(abandoned.CreateReplacing("song.ntz", DosFile::Replacement::kSameFile));
    ASSERT_TRUE(abandoned.WriteText("never closed"));
  }
  EXPECT_EQ(ReadWholeFile("song.ntz"), "the last good copy");
  EXPECT_EQ(EntriesIn(pc.folder.Path()), 2u);
}

// As root, a save over another user's file leaves it theirs. A user who may not give a
// file away writes it in place instead, so that it stays the owner's.
TEST(DosFile, ASaveKeepsTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  FakePc pc;
  constexpr uid_t kOther = 4321;
  constexpr gid_t kOtherGroup = 4322;
  WriteWholeFile("theirs.ntz", "old");
  ASSERT_EQ(chown("theirs.ntz", kOther, kOtherGroup), 0);
  chmod("theirs.ntz", 0666);
  for (DosFile::Replacement replacement :
       {DosFile::Replacement::kNewFile, DosFile::Replacement::kSameFile}) {
    DosFile file;
    ASSERT_TRUE(file.CreateReplacing("theirs.ntz", replacement));
    ASSERT_TRUE(file.WriteText("saved by root"));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(StatOf("theirs.ntz").st_uid, kOther);
    EXPECT_EQ(StatOf("theirs.ntz").st_gid, kOtherGroup);
  }

  const ino_t inode = StatOf("theirs.ntz").st_ino;
  // The folder is nobody's, so a new file could be made there: only the owner stops it.
  ASSERT_EQ(chown(pc.folder.Path().c_str(), 65534, 65534), 0);
  pid_t child = fork();
  if (child == 0) {
    // As nobody, who may write the file but not give it away.
    if (setegid(65534) != 0 || seteuid(65534) != 0) _exit(2);
    _exit(SaveOwn("theirs.ntz", "saved by nobody") ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadWholeFile("theirs.ntz"), "saved by nobody");
  EXPECT_EQ(StatOf("theirs.ntz").st_uid, kOther);
  EXPECT_EQ(StatOf("theirs.ntz").st_ino, inode);
  EXPECT_EQ(EntriesIn(pc.folder.Path()), 1u);
}

// Opening never waits for the other end of a FIFO: without a reader it is a write failure
// with the system's reason; without a writer it reads as empty. An open FIFO is then read
// and written as any file, waiting for its peer's bytes.
TEST(DosFile, AFifoWithoutAPeerDoesNotBlock) {
  FakePc pc;
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  for (DosFile::Replacement replacement :
       {DosFile::Replacement::kNewFile, DosFile::Replacement::kSameFile}) {
    DosFile out;
    EXPECT_FALSE(out.CreateReplacing("pipe", replacement));
    EXPECT_EQ(out.ErrorNumber(), ENXIO);
  }
  DosFile out;
  EXPECT_FALSE(out.Create("pipe"));
  EXPECT_EQ(out.ErrorNumber(), ENXIO);

  DosFile in;
  ASSERT_TRUE(in.OpenRead("pipe"));
  uint8_t buffer[16];
  size_t moved = 1;
  EXPECT_TRUE(in.Read(buffer, sizeof buffer, moved));
  EXPECT_EQ(moved, 0u);
  EXPECT_TRUE(in.Close());

  // With a reader, the writer's bytes arrive whole, and reading waits for them.
  DosFile reader;
  ASSERT_TRUE(reader.OpenRead("pipe"));
  DosFile writer;
  ASSERT_TRUE(writer.Create("pipe"));
  std::string sent(100000, 'x');  // more than a pipe holds: the writes must wait
  std::thread peer([&] { EXPECT_TRUE(writer.WriteText(sent) && writer.Close()); });
  std::string received;
  do {
    ASSERT_TRUE(reader.Read(buffer, sizeof buffer, moved));
    received.append(reinterpret_cast<char*>(buffer), moved);
  } while (moved != 0);
  peer.join();
  EXPECT_EQ(received, sent);
  EXPECT_TRUE(fs::is_fifo("pipe"));
}
