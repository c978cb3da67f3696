#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/commands.h"
#include "shell/workspace.h"
#include "support/fake_pc.h"
#include "timing/capture_loop.h"

namespace {

constexpr int64_t kMs = 1'000'000;
// Where FakeClock starts.
constexpr int64_t kStartNs = 1'000'000'000;

// When recording slot k (from 1) ends on the fake clock: the loop's first wake-up is one slot
// and a hand-over after it begins.
constexpr int64_t SlotEnd(int64_t k) { return kStartNs - kCaptureHandOverNs + k * kCaptureSlotNs; }

constexpr uint8_t kEsc = 1, kSpace = 57, kDigitOne = 2, kQ = 16;
constexpr uint8_t Release(uint8_t make_code) { return make_code + 128; }

const char* const kPrompt = "Press ESC to leave \"piano\" mode [this may occur automatically]";
const char* const kSavePrompt1 =
    "Type in filename to save \"notes\" to (e.g. c:\\tunmil\\lied.ntz)";
const char* const kSavePrompt2 = "Press ENTER to save \"notes\" in !!!!!!!!.NTZ";

std::string Bytes(std::initializer_list<std::pair<uint8_t, int>> runs) {
  std::string bytes;
  for (auto [code, count] : runs) bytes.append(static_cast<size_t>(count), static_cast<char>(code));
  return bytes;
}

// The screen's text without the empty rows below it.
std::string Shown(FakePc& pc) {
  std::string text = pc.ScreenText();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::vector<int64_t> SlotEnds(int64_t first, int64_t last) {
  std::vector<int64_t> ends;
  for (int64_t k = first; k <= last; ++k) ends.push_back(SlotEnd(k));
  return ends;
}

// A key port whose reader takes `stall_ns` when it is first asked up to `stall_at_ns`: the
// program loses the processor in the middle of a slot.
class StallingKeyPort : public ScriptedKeyPort {
 public:
  StallingKeyPort(FakeClock& clock, int64_t stall_at_ns, int64_t stall_ns)
      : clock_(clock), stall_at_ns_(stall_at_ns), stall_ns_(stall_ns) {}
  std::optional<PortChange> NextChange(int64_t until_ns) override {
    if (until_ns == stall_at_ns_ && stall_ns_ != 0) {
      clock_.Advance(stall_ns_);
      stall_ns_ = 0;
    }
    return ScriptedKeyPort::NextChange(until_ns);
  }

 private:
  FakeClock& clock_;
  int64_t stall_at_ns_;
  int64_t stall_ns_;
};

// Space held exactly one second from within slot 3; the digit one across a slot end; Q
// pressed and let go within slot 40; then ESC within slot 42.
void PlayTheTestPiece(ScriptedKeyPort& port) {
  port.ShowAt(kStartNs, Release(30));
  port.ShowAt(SlotEnd(2) + 1 * kMs, kSpace);
  port.ShowAt(SlotEnd(2) + 1 * kMs + 1000 * kMs, Release(kSpace));
  port.ShowAt(SlotEnd(36) + 5 * kMs, kDigitOne);
  port.ShowAt(SlotEnd(37) + 10 * kMs, Release(kDigitOne));
  port.ShowAt(SlotEnd(39) + 5 * kMs, kQ);
  port.ShowAt(SlotEnd(39) + 20 * kMs, Release(kQ));
  port.ShowAt(SlotEnd(41) + 3 * kMs, kEsc);
}

// Release bytes above 143 become rests; the digit row's 130..143 stay as they are. The slot
// of the ESC counts and keeps the byte before it.
const std::string kTestPieceNotes =
    Bytes({{143, 2}, {kSpace, 32}, {143, 2}, {kDigitOne, 1}, {130, 2}, {143, 3}});

}  // namespace

TEST(PianoCapture, EachSlotHoldsThePortByteAtItsEnd) {
  FakePc pc;
  PlayTheTestPiece(pc.key_port);
  pc.keyboard.TypeLine("take.ntz");
  PianoCapture();

  EXPECT_EQ(ReadWholeFile("take.ntz"), kTestPieceNotes);
  EXPECT_EQ(pc.key_port.asked_until_ns, SlotEnds(1, 42));
  // One sleep per slot, and ESC ends the recording at the first wake-up after its slot.
  EXPECT_EQ(pc.clock.Sleeps(), 42u);
  EXPECT_EQ(pc.clock.NowNs(), SlotEnd(42) + kCaptureHandOverNs);
  EXPECT_EQ(pc.key_port.buffer_empties, 42u);
  EXPECT_TRUE(pc.key_port.started && pc.key_port.stopped);
  EXPECT_EQ(pc.screen().BellCount(), 0u);
}

TEST(PianoCapture, LateWakeUpsChangeNoSlot) {
  struct Case {
    const char* what;
    int64_t oversleep_ns;
    int64_t stall_in_slot;
    int64_t stall_ns;
  } const cases[] = {
      {"every wake-up 1 ms late", 1 * kMs, 0, 0},
      {"every wake-up 20 ms late", 20 * kMs, 0, 0},
      {"every wake-up almost a slot late", 31 * kMs, 0, 0},
      {"200 ms lost within slot 10", 0, 10, 200 * kMs},
      {"200 ms lost within slot 36, as the digit is pressed", 0, 36, 200 * kMs},
      {"just under the lag limit lost within slot 3", 0, 3,
       kCaptureMaxLagNs + kCaptureSlotNs - kCaptureHandOverNs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePc pc;
    pc.clock.oversleep_ns = c.oversleep_ns;
    StallingKeyPort port(pc.clock, SlotEnd(c.stall_in_slot), c.stall_ns);
    Machine().key_port = &port;
    PlayTheTestPiece(port);
    pc.keyboard.TypeLine("take.ntz");
    PianoCapture();
    EXPECT_EQ(ReadWholeFile("take.ntz"), kTestPieceNotes);
    EXPECT_EQ(port.asked_until_ns, SlotEnds(1, 42));
  }
}

TEST(PianoCapture, AWakeUpFarBehindGoesOnFromNow) {
  // Stopped for two seconds within slot 10, with Space held; it was let go meanwhile.
  constexpr int64_t kStopNs = 2000 * kMs;
  // Slot 11 ends a hand-over before the wake-up, and the slots go on from there.
  constexpr int64_t kResumedNs = SlotEnd(10) + kStopNs;
  FakePc pc;
  StallingKeyPort port(pc.clock, SlotEnd(10), kStopNs);
  Machine().key_port = &port;
  port.ShowAt(SlotEnd(4) + 1 * kMs, kSpace);
  port.ShowAt(SlotEnd(10) + 1000 * kMs, Release(kSpace));
  port.ShowAt(kResumedNs + 10 * kMs, kQ);
  port.ShowAt(kResumedNs + kCaptureSlotNs + 20 * kMs, kEsc);
  pc.keyboard.TypeLine("take.ntz");
  PianoCapture();

  EXPECT_EQ(ReadWholeFile("take.ntz"), Bytes({{143, 4}, {kSpace, 6}, {143, 1}, {kQ, 2}}));
  std::vector<int64_t> ends = SlotEnds(1, 10);
  for (int64_t k = 0; k < 3; ++k) ends.push_back(kResumedNs + k * kCaptureSlotNs);
  EXPECT_EQ(port.asked_until_ns, ends);
}

TEST(PianoCapture, EscEndsTheRecordingInItsOwnSlot) {
  struct Case {
    const char* what;
    std::vector<PortChange> changes;
    std::string notes;
  } const cases[] = {
      {"esc exactly at the end of slot 5 is current there",
       {{kStartNs, kSpace}, {SlotEnd(5), kEsc}},
       Bytes({{kSpace, 5}})},
      {"esc at the first moment of slot 6 counts slot 6, continuing slot 5",
       {{kStartNs, kSpace}, {SlotEnd(5) + 1, kEsc}},
       Bytes({{kSpace, 6}})},
      {"esc pressed and let go within slot 5",
       {{kStartNs, kSpace}, {SlotEnd(4) + 5 * kMs, kEsc}, {SlotEnd(4) + 9 * kMs, Release(kEsc)}},
       Bytes({{kSpace, 5}})},
      {"esc after a key let go within its slot",
       {{SlotEnd(4) + 5 * kMs, kQ},
        {SlotEnd(4) + 9 * kMs, Release(kQ)},
        {SlotEnd(4) + 12 * kMs, kEsc}},
       Bytes({{143, 5}})},
      {"esc already down when the recording begins: one slot, silent",
       {{kStartNs, kEsc}},
       Bytes({{143, 1}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePc pc;
    for (const PortChange& change : c.changes) pc.key_port.ShowAt(change.at_ns, change.byte);
    pc.keyboard.TypeLine("");
    PianoCapture();
    EXPECT_EQ(ReadWholeFile("!!!!!!!!.NTZ"), c.notes);
    EXPECT_EQ(pc.clock.NowNs(), SlotEnd(static_cast<int64_t>(c.notes.size())) + kCaptureHandOverNs);
  }
}

TEST(PianoCapture, AFullWorkspaceEndsByItselfAtItsLastSlot) {
  FakePc pc;
  pc.key_port.ShowAt(kStartNs, kSpace);
  pc.key_port.ShowAt(SlotEnd(kWorkspaceSize) - 1, kQ);
  pc.key_port.ShowAt(SlotEnd(kWorkspaceSize) + 1, kEsc);
  pc.keyboard.TypeLine("long.ntz");
  PianoCapture();
  EXPECT_EQ(ReadWholeFile("long.ntz"), Bytes({{kSpace, kWorkspaceSize - 1}, {kQ, 1}}));
  EXPECT_EQ(pc.key_port.asked_until_ns.back(), SlotEnd(kWorkspaceSize));
  EXPECT_EQ(pc.clock.NowNs(), SlotEnd(kWorkspaceSize) + kCaptureHandOverNs);
  EXPECT_EQ(pc.Row(1), kSavePrompt1);
}

TEST(PianoCapture, IsTooSlowOnlyWithAClockCoarserThanAMillisecond) {
  {
    FakePc pc;
    pc.clock.resolution_ns = 4 * kMs;  // a kernel without high-resolution timers, at 250 Hz
    pc.keyboard.TypeLine("");
    PianoCapture();
    EXPECT_EQ(Shown(pc), std::string(kPrompt) +
                             "\n\n"
                             "Sorry, your system appears to be too slow to run \"piano\" mode.\n"
                             "Please use the \"note\" editor to compose music.\n"
                             "Press ENTER to continue.");
    EXPECT_EQ(pc.screen().BellCount(), 1u);
    EXPECT_EQ(pc.keyboard.Left(), 0u);
    EXPECT_FALSE(pc.key_port.started);
    EXPECT_TRUE(std::filesystem::is_empty(pc.folder.Path()));
  }
  {
    FakePc pc;
    pc.clock.resolution_ns = 1 * kMs;
    pc.key_port.ShowAt(kStartNs, kEsc);
    pc.keyboard.TypeLine("");
    PianoCapture();
    EXPECT_EQ(pc.Row(1), kSavePrompt1);
    EXPECT_EQ(pc.screen().BellCount(), 0u);
    EXPECT_EQ(ReadWholeFile("!!!!!!!!.NTZ").size(), 1u);
  }
}

// A failed save says why above the prompt and asks again; the default is still offered.
TEST(PianoCapture, EnterSavesTheDefaultAndAFailedSaveSaysWhyAndAsksAgain) {
  FakePc pc;
  WriteWholeFile("!!!!!!!!.NTZ", "an older recording");
  pc.key_port.ShowAt(kStartNs, kSpace);
  pc.key_port.ShowAt(SlotEnd(2) + 1, kEsc);
  pc.keyboard.TypeLine("no-such-folder/take.ntz");
  pc.keyboard.TypeLine("");
  PianoCapture();  // would throw KeysExhausted if it asked a third time

  EXPECT_EQ(ReadWholeFile("!!!!!!!!.NTZ"), Bytes({{kSpace, 3}}));
  EXPECT_EQ(Shown(pc), "Error writing no-such-folder/take.ntz: No such file or directory\n" +
                           std::string(kSavePrompt1) + "\n" + kSavePrompt2);
  EXPECT_EQ(pc.screen().BellCount(), 1u);
  EXPECT_EQ(pc.screen().Row(), 5);
  // Nothing of the failed attempt is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pc.folder.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

// Where not even the default can be written, ENTER alone gives the recording up: the
// prompt is never a trap. A typed name is still tried first.
TEST(PianoCapture, OnceTheDefaultHasFailedEnterLeavesWithoutSaving) {
  FakePc pc;
  std::filesystem::create_directory("!!!!!!!!.NTZ");
  pc.key_port.ShowAt(kStartNs, kSpace);
  pc.key_port.ShowAt(SlotEnd(2) + 1, kEsc);
  pc.keyboard.TypeLine("");
  pc.keyboard.TypeLine("missing/take.ntz");  // a typed name is tried
  pc.keyboard.TypeLine("");
  PianoCapture();
  EXPECT_EQ(pc.keyboard.Left(), 0u);
  EXPECT_EQ(Shown(pc), "Error writing missing/take.ntz: No such file or directory\n" +
                           std::string(kSavePrompt1) +
                           "\nPress ENTER to leave \"piano\" mode without saving \"notes\"");
  EXPECT_EQ(pc.screen().BellCount(), 2u);
  EXPECT_TRUE(std::filesystem::is_empty("!!!!!!!!.NTZ"));
}
