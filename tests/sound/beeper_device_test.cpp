#include "sound/beeper_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <map>
#include <string>

#include "support/fake_pc.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kTone = 1u << SND_TONE;
constexpr uint32_t kBellAndClick = (1u << SND_BELL) | (1u << SND_CLICK);

// A /dev/input of plain files, whose capability bits the probe answers by file name.
class FakeInputTree {
 public:
  FakeInputTree() : root_(folder_.Path() / "input") { fs::create_directories(root_ / "by-path"); }
  ~FakeInputTree() { close(console_); }

  // A node; without bits it is no evdev node at all.
  void Node(const std::string& name, std::optional<uint32_t> bits) {
    WriteWholeFile(root_ / name, "");
    if (bits) bits_[name] = *bits;
  }
  // A node nobody can open for writing, whoever runs the test: a folder in its place.
  void UnwritableNode(const std::string& name, uint32_t bits) {
    fs::create_directory(root_ / name);
    bits_[name] = bits;
  }
  void PcspkrLink(const std::string& target) {
    fs::create_symlink("../" + target, root_ / "by-path/platform-pcspkr-event-spkr");
  }
  std::string Sent(const std::string& name) { return ReadWholeFile(root_ / name); }

  BeeperOpening Find(bool virtual_console = false) {
    BeeperProbe probe{
        [this](int fd) -> std::optional<uint32_t> {
          auto bits = bits_.find(
              fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).filename().string());
          if (bits == bits_.end()) return std::nullopt;
          return bits->second;
        },
        [virtual_console](int) { return virtual_console; },
    };
    return FindBeeper(root_, console_, probe);
  }

  const fs::path& Root() const { return root_; }

 private:
  TempDir folder_;
  fs::path root_;
  std::map<std::string, uint32_t> bits_;
  // Stands in for the terminal, which the probe answers for.
  int console_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
};

std::string OffEvent() {
  input_event event{};
  event.type = EV_SND;
  event.code = SND_TONE;
  return std::string(reinterpret_cast<const char*>(&event), sizeof event);
}

}  // namespace

TEST(FindBeeper, TakesTheFirstWritableNodeThatSoundsTonesAndSilencesIt) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::optional<uint32_t>>> nodes;
    const char* pcspkr;  // the link's target, or nullptr
    const char* found;
  } const cases[] = {
      {"the pcspkr link first",
       {{"event2", kTone}, {"event7", kTone}},
       "event7",
       "by-path/platform-pcspkr-event-spkr"},
      {"bell and click are no tones; no evdev node is skipped",
       {{"event0", kBellAndClick}, {"event1", std::nullopt}, {"event3", kTone | kBellAndClick}},
       nullptr,
       "event3"},
      {"in the kernel's order", {{"event10", kTone}, {"event9", kTone}}, nullptr, "event9"},
      {"other names are no nodes",
       {{"mice", kTone}, {"eventx", kTone}, {"event4", kTone}},
       nullptr,
       "event4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeInputTree tree;
    for (const auto& [name, bits] : c.nodes) tree.Node(name, bits);
    if (c.pcspkr) tree.PcspkrLink(c.pcspkr);
    BeeperOpening opening = tree.Find(/*virtual_console=*/true);
    ASSERT_NE(opening.beeper, nullptr) << opening.failure;
    EXPECT_EQ(opening.beeper->Path(), (tree.Root() / c.found).string());
    EXPECT_EQ(opening.beeper->Protocol(), BeeperProtocol::InputEvents);
    // Opening sent off, to the chosen node only.
    const std::string chosen = fs::canonical(tree.Root() / c.found).filename().string();
    for (const auto& [name, bits] : c.nodes) {
      EXPECT_EQ(tree.Sent(name), name == chosen ? OffEvent() : "") << name;
    }
  }
}

TEST(FindBeeper, FallsBackOnTheVirtualConsole) {
  FakeInputTree tree;
  tree.Node("event0", kBellAndClick);
  BeeperOpening opening = tree.Find(/*virtual_console=*/true);
  ASSERT_NE(opening.beeper, nullptr);
  EXPECT_EQ(opening.beeper->Protocol(), BeeperProtocol::ConsoleIoctl);
  EXPECT_EQ(opening.beeper->Path(), "the console");
}

TEST(FindBeeper, SaysWhyThereIsNone) {
  const std::string not_console = ", and the terminal is no Linux virtual console";
  {
    FakeInputTree tree;
    tree.Node("event0", kBellAndClick);
    EXPECT_EQ(tree.Find().failure, "no device under " + tree.Root().string() +
                                       " sounds tones (is the pcspkr module loaded?)" +
                                       not_console);
  }
  {
    FakeInputTree tree;
    tree.UnwritableNode("event0", kTone);
    tree.UnwritableNode("event1", kBellAndClick);
    EXPECT_EQ(tree.Find().failure, "no device under " + tree.Root().string() +
                                       " sounds tones (2 could not be opened for writing: Is a "
                                       "directory)" +
                                       not_console);
  }
  {
    // The pcspkr node is there: what to do about it is the thing to say.
    FakeInputTree tree;
    tree.UnwritableNode("event5", kTone);
    tree.PcspkrLink("event5");
    EXPECT_EQ(tree.Find().failure,
              "cannot write to " + (tree.Root() / "by-path/platform-pcspkr-event-spkr").string() +
                  " (Is a directory); join the input group or give the node to your user with a "
                  "udev rule");
  }
  {
    TempDir folder;
    BeeperOpening opening = FindBeeper(
        folder.Path() / "none", -1, {[](int) { return std::nullopt; }, [](int) { return false; }});
    EXPECT_EQ(opening.beeper, nullptr);
    EXPECT_EQ(opening.failure, "no device under " + (folder.Path() / "none").string() +
                                   " sounds tones (is the pcspkr module loaded?)" + not_console);
  }
}

TEST(OpenNamedBeeper, NeedsOnlyToWriteTheNode) {
  TempDir folder;
  WriteWholeFile("beeper", "");
  BeeperOpening opening = OpenNamedBeeper(folder.Path() / "beeper");
  ASSERT_NE(opening.beeper, nullptr) << opening.failure;
  EXPECT_EQ(ReadWholeFile("beeper"), OffEvent());

  EXPECT_EQ(OpenNamedBeeper("/no-such-folder/beeper").failure,
            "cannot write to /no-such-folder/beeper (No such file or directory)");
}
