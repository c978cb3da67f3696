/*
 * Checks how a beeper device is found and opened, against a root folder built for the purpose
 * instead of the machine's own /dev and /sys. A test first puts nodes, links and sysfs folders
 * into a FakeSystemTree; Find then searches that root, with a probe that answers from the same
 * tree. Back comes a beeper or a failure text, and the tests compare the beeper's path and
 * protocol, the bytes left in the node files, or the exact wording of the failure. Each case
 * builds a tree of its own, so no node or capability carries over.
 */
#include "sound/beeper_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "support/fake_pc.h"

namespace fs = std::filesystem;

namespace {

// Masks with one bit per SND_ code, the form in which the probe reports a node's sounds: SND_TONE
// is 2, so this is 4, and the bell and click below make 3.
constexpr uint32_t kTone = 1u << SND_TONE;
constexpr uint32_t kBellAndClick = (1u << SND_BELL) | (1u << SND_CLICK);

// A /dev/input of plain files, whose capability bits the probe answers by file name, and
// as much of /sys as a case needs.
class FakeSystemTree {
 public:
  FakeSystemTree() : root_(folder_.Path() / "root"), input_(root_ / "dev/input") {
    fs::create_directories(input_ / "by-path");
  }
  ~FakeSystemTree() { close(console_); }

  // A node; without bits it is no evdev node at all.
  void Node(const std::string& name, std::optional<uint32_t> bits) {
    // Created empty, so whatever Sent reads back later was written by the code under test.
    WriteWholeFile(input_ / name, "");
    if (bits) bits_[name] = *bits;
  }
  // A node nobody can open for writing, whoever runs the test: a folder in its place. Its
  // capabilities show in sysfs, as for anyone.
  void UnwritableNode(const std::string& name, uint32_t bits) {
    // Opening a folder for writing fails with EISDIR even for root, which is why the expected
    // messages say "Is a directory".
    fs::create_directory(input_ / name);
    bits_[name] = bits;
    const fs::path capabilities = root_ / "sys/class/input" / name / "device/capabilities";
    fs::create_directories(capabilities);
    std::ostringstream hex;
    // Hexadecimal without a prefix, as sysfs prints capability masks: tone, bell and click
    // together give "7".
    hex << std::hex << bits << "\n";
    WriteWholeFile(capabilities / "snd", hex.str());
  }
  void PcspkrLink(const std::string& target) {
    // The target is relative to by-path, where the link lies, so "event7" becomes ../event7 and
    // resolves to dev/input/event7.
    fs::create_symlink("../" + target, input_ / "by-path/platform-pcspkr-event-spkr");
  }
  // The platform's devices, with or without the PC speaker; the pcspkr module loaded.
  void PlatformDevices(bool pc_speaker) {
    // Another device is there in both cases, so a missing pcspkr means a machine without the
    // speaker, not a /sys that tells nothing.
    fs::create_directories(root_ / "sys/bus/platform/devices/serial8250");
    if (pc_speaker) fs::create_directories(root_ / "sys/bus/platform/devices/pcspkr");
  }
  void PcspkrModule() { fs::create_directories(root_ / "sys/module/pcspkr/drivers"); }
  std::string Sent(const std::string& name) { return ReadWholeFile(input_ / name); }

  BeeperOpening Find(bool virtual_console = false) {
    BeeperProbe probe{
        [this](int fd) -> std::optional<uint32_t> {
          // The probe gets only a descriptor, so the name comes from its /proc link. That link
          // shows the resolved file: a node opened through by-path is looked up as event7, not by
          // the link's name.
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
  const fs::path& Input() const { return input_; }

 private:
  // Must stay ahead of root_ and input_: members are initialised in the order of declaration, and
  // both paths are built from this one.
  TempDir folder_;
  fs::path root_;
  fs::path input_;
  std::map<std::string, uint32_t> bits_;
  // Stands in for the terminal, which the probe answers for.
  int console_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
};

// The bytes of one tone event with value 0, which is off. The zeroed struct also fixes the
// timestamp at zero, so a comparison with a node's content covers that too.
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
    FakeSystemTree tree;
    for (const auto& [name, bits] : c.nodes) tree.Node(name, bits);
    if (c.pcspkr) tree.PcspkrLink(c.pcspkr);
    // The console is on offer in every case, so a search that missed the node would show up as a
    // wrong path and protocol.
    BeeperOpening opening = tree.Find(/*virtual_console=*/true);
    ASSERT_NE(opening.beeper, nullptr) << opening.failure;
    EXPECT_EQ(opening.beeper->Path(), (tree.Input() / c.found).string());
    EXPECT_EQ(opening.beeper->Protocol(), BeeperProtocol::InputEvents);
    // Opening sent off, to the chosen node only.
    const std::string chosen = fs::canonical(tree.Input() / c.found).filename().string();
    // The path keeps the link's name, while the bytes land in the file behind it, hence the
    // canonical name. Equality also demands that the off is sent exactly once.
    for (const auto& [name, bits] : c.nodes) {
      EXPECT_EQ(tree.Sent(name), name == chosen ? OffEvent() : "") << name;
    }
  }
}

TEST(FindBeeper, FallsBackOnTheVirtualConsole) {
  FakeSystemTree tree;
  tree.Node("event0", kBellAndClick);
  BeeperOpening opening = tree.Find(/*virtual_console=*/true);
  ASSERT_NE(opening.beeper, nullptr);
  EXPECT_EQ(opening.beeper->Protocol(), BeeperProtocol::ConsoleIoctl);
  EXPECT_EQ(opening.beeper->Path(), "the console");
}

TEST(FindBeeper, SaysWhichCaseItIsAndWhatToDo) {
  const std::string may_not_write =
      " (Is a directory): join the input group, or give the node to your user with a udev rule "
      "that adds TAG+=\"uaccess\"";
  // Shared by the cases below, whose lambdas hold these strings by reference.
  const std::string not_loaded =
      "the pcspkr module is not loaded (load it with: sudo modprobe pcspkr)";
  const std::string no_speaker =
      "this machine has no PC speaker (most laptops have none; use --speaker card)";
  struct Case {
    const char* what;
    std::function<void(FakeSystemTree&)> build;
    std::function<std::string(const FakeSystemTree&)> failure;
  } const cases[] = {
      {"a PC speaker, its module not loaded; keyboards only root may open do not count",
       [](FakeSystemTree& tree) {
         tree.Node("event0", kBellAndClick);
         // Unwritable but without any sound bits, so it must not turn the answer into "cannot
         // write to".
         tree.UnwritableNode("event1", 0);
         tree.PlatformDevices(/*pc_speaker=*/true);
       },
       [&](const FakeSystemTree&) { return not_loaded; }},
      {"no PC speaker, whatever is loaded",
       [](FakeSystemTree& tree) {
         tree.PlatformDevices(/*pc_speaker=*/false);
         // The loaded module must not change the answer: without the platform device there is
         // nothing for it to drive.
         tree.PcspkrModule();
       },
       [&](const FakeSystemTree&) { return no_speaker; }},
      {"the pcspkr node, which this user may not write",
       [](FakeSystemTree& tree) {
         tree.UnwritableNode("event5", kTone);
         // The failure is expected to name the link, not event5 behind it.
         tree.PcspkrLink("event5");
         tree.PlatformDevices(true);
         tree.PcspkrModule();
       },
       [&](const FakeSystemTree& tree) {
         return "cannot write to " +
                (tree.Input() / "by-path/platform-pcspkr-event-spkr").string() + may_not_write;
       }},
      {"another node that sounds tones, by its capabilities in sysfs",
       [](FakeSystemTree& tree) {
         // Comes first and cannot be written either, but its mask of 3 lacks the tone bit, so the
         // message must name event3. The platform here lists no PC speaker, yet the unwritable
         // tone node takes precedence over that verdict.
         tree.UnwritableNode("event0", kBellAndClick);
         tree.UnwritableNode("event3", kTone | kBellAndClick);
         tree.PlatformDevices(false);
       },
       [&](const FakeSystemTree& tree) {
         return "cannot write to " + (tree.Input() / "event3").string() + may_not_write;
       }},
      {"module loaded, no node: a /dev without the input devices",
       [](FakeSystemTree& tree) {
         tree.PlatformDevices(true);
         tree.PcspkrModule();
       },
       [](const FakeSystemTree& tree) {
         return "the pcspkr module is loaded, but no device under " + tree.Input().string() +
                " sounds tones";
       }},
      {"no /sys to ask", [](FakeSystemTree& tree) { tree.Node("event0", kBellAndClick); },
       [](const FakeSystemTree& tree) {
         return "no device under " + tree.Input().string() +
                " sounds tones (is the pcspkr module loaded?)";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSystemTree tree;
    c.build(tree);
    // No virtual console here, since falling back on it would give a beeper and no failure to
    // compare.
    BeeperOpening opening = tree.Find();
    EXPECT_EQ(opening.beeper, nullptr);
    EXPECT_EQ(opening.failure, c.failure(tree));
  }
  {
    SCOPED_TRACE("nothing at all under the root");
    TempDir folder;
    // Neither the root nor a console exists; the text is the same as for a tree without /sys.
    BeeperOpening opening = FindBeeper(
        folder.Path() / "none", -1, {[](int) { return std::nullopt; }, [](int) { return false; }});
    EXPECT_EQ(opening.beeper, nullptr);
    EXPECT_EQ(opening.failure, "no device under " + (folder.Path() / "none/dev/input").string() +
                                   " sounds tones (is the pcspkr module loaded?)");
  }
}

TEST(OpenNamedBeeper, NeedsOnlyToWriteTheNode) {
  TempDir folder;
  WriteWholeFile("beeper", "");
  // Takes no probe, so a plain file will do; like the search, it sends off on opening.
  BeeperOpening opening = OpenNamedBeeper(folder.Path() / "beeper");
  ASSERT_NE(opening.beeper, nullptr) << opening.failure;
  EXPECT_EQ(ReadWholeFile("beeper"), OffEvent());

  EXPECT_EQ(OpenNamedBeeper("/no-such-folder/beeper").failure,
            "cannot write to /no-such-folder/beeper (No such file or directory)");
}
