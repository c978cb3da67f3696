#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/commands.h"
#include "shell/workspace.h"
#include "support/fake_pc.h"
#include "timing/capture_loop.h"

namespace {

// The fake tick makes exactly kMeasured measuring passes per tick, so a slot is kLoops
// passes and every port read can be named by the slot and pass whose byte it becomes.
constexpr uint64_t kReadsPerTick = 3841;
constexpr uint64_t kMeasured = kReadsPerTick - 1;
constexpr uint64_t kLoops = LoopsPerSlotFor(kMeasured);
static_assert(kLoops == 12 * 182);

// The port read whose byte pass `pass` (from 0) of slot `slot` (from 1) stores. Reads
// before it are the measuring passes and the first read of the CaptureLoop.
constexpr uint64_t ReadInSlot(int slot, uint64_t pass) {
  return kMeasured + static_cast<uint64_t>(slot - 1) * kLoops + pass;
}

constexpr uint8_t kEsc = 1, kSpace = 57, kDigitOne = 2;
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

}  // namespace

TEST(PianoCapture, IsTooSlowBelow3520MeasuringPasses) {
  {
    FakePc pc(10, 3519 + 1);
    pc.keyboard.TypeLine("");
    PianoCapture();
    EXPECT_EQ(Shown(pc), std::string(kPrompt) +
                             "\n\n"
                             "Sorry, your system appears to be too slow to run \"piano\" mode.\n"
                             "Please use the \"note\" editor to compose music.\n"
                             "Press ENTER to continue.");
    EXPECT_EQ(pc.screen().BellCount(), 1u);
    EXPECT_EQ(pc.keyboard.Left(), 0u);
    EXPECT_TRUE(pc.key_port.started && pc.key_port.stopped);
    EXPECT_TRUE(std::filesystem::is_empty(pc.folder.Path()));
  }
  {
    FakePc pc(10, 3520 + 1);
    pc.key_port.ShowFrom(0, kEsc);
    pc.keyboard.TypeLine("");
    PianoCapture();
    EXPECT_EQ(LoopsPerSlot, 11u * 182);
    EXPECT_EQ(pc.Row(1), kSavePrompt1);
    EXPECT_EQ(pc.screen().BellCount(), 0u);
    EXPECT_EQ(ReadWholeFile("!!!!!!!!.NTZ").size(), 1u);
  }
}

TEST(PianoCapture, SpaceHeldForOneSecondGives32SlotsOf57ThenRests) {
  FakePc pc(10, kReadsPerTick);
  pc.key_port.ShowFrom(0, Release(30));
  pc.key_port.ShowFrom(ReadInSlot(3, 1000), kSpace);
  pc.key_port.ShowFrom(ReadInSlot(35, 1000), Release(kSpace));
  pc.key_port.ShowFrom(ReadInSlot(37, 0), kDigitOne);
  pc.key_port.ShowFrom(ReadInSlot(38, 100), Release(kDigitOne));
  pc.key_port.ShowFrom(ReadInSlot(40, 500), kEsc);
  pc.keyboard.TypeLine("take.ntz");
  PianoCapture();

  // Release bytes above 143 become rests; the digit row's 130..143 stay as they are. The
  // slot in progress at the ESC counts and keeps the byte of its last pass before it.
  EXPECT_EQ(ReadWholeFile("take.ntz"),
            Bytes({{143, 2}, {kSpace, 32}, {143, 2}, {kDigitOne, 1}, {130, 3}}));
  // ESC stops the very pass that sees it: nothing is read after the ESC byte, and every
  // pass of both loops emptied the keyboard buffer.
  EXPECT_EQ(pc.key_port.Reads(), ReadInSlot(40, 500) + 1);
  EXPECT_EQ(pc.key_port.buffer_empties, ReadInSlot(40, 500) + 1);
  EXPECT_EQ(pc.zero_byte.Reads(), 1 + (ReadInSlot(40, 500) - kMeasured) + 1);
  EXPECT_TRUE(pc.key_port.started && pc.key_port.stopped);
}

TEST(PianoCapture, EscAtASlotBoundaryContinuesTheSlotBefore) {
  struct Case {
    int esc_slot;
    uint64_t esc_pass;
    std::string notes;
  } const cases[] = {
      {5, 0, Bytes({{kSpace, 5}})},
      {5, kLoops - 1, Bytes({{kSpace, 5}})},
      {5, 1, Bytes({{kSpace, 5}})},
      // ESC already down when the recording begins: one slot, silent.
      {1, 0, Bytes({{143, 1}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.esc_slot << " pass " << c.esc_pass);
    FakePc pc(10, kReadsPerTick);
    std::fill(std::begin(Workspace), std::end(Workspace), uint8_t{99});
    if (c.esc_slot > 1) pc.key_port.ShowFrom(0, kSpace);
    pc.key_port.ShowFrom(ReadInSlot(c.esc_slot, c.esc_pass), kEsc);
    pc.keyboard.TypeLine("");
    PianoCapture();
    EXPECT_EQ(ReadWholeFile("!!!!!!!!.NTZ"), c.notes);
  }
}

TEST(PianoCapture, AFullWorkspaceGoesToTheSavePromptByItself) {
  FakePc pc(10, 3520 + 1);
  pc.key_port.ShowFrom(0, kSpace);
  pc.keyboard.TypeLine("long.ntz");
  PianoCapture();
  EXPECT_EQ(ReadWholeFile("long.ntz"), Bytes({{kSpace, kWorkspaceSize}}));
  EXPECT_EQ(pc.Row(1), kSavePrompt1);
}

TEST(PianoCapture, EnterSavesTheDefaultAndAFailedSaveAsksAgainSilently) {
  FakePc pc(10, kReadsPerTick);
  WriteWholeFile("!!!!!!!!.NTZ", "an older recording");
  pc.key_port.ShowFrom(0, kSpace);
  pc.key_port.ShowFrom(ReadInSlot(3, 0), kEsc);
  pc.keyboard.TypeLine("no-such-folder/take.ntz");
  pc.keyboard.TypeLine("");
  PianoCapture();  // would throw KeysExhausted if it asked a third time

  EXPECT_EQ(ReadWholeFile("!!!!!!!!.NTZ"), Bytes({{kSpace, 3}}));
  // The screen is the second prompt alone: no message, nothing of the first answer.
  EXPECT_EQ(Shown(pc), std::string(kSavePrompt1) + "\n" + kSavePrompt2);
  EXPECT_EQ(pc.screen().BellCount(), 0u);
  EXPECT_EQ(pc.screen().Row(), 4);
  // Nothing of the failed attempt is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pc.folder.Path()),
                          std::filesystem::directory_iterator()),
            1);
}
