// The title screen editor loads a title file that may hold anything. A file of 1920 bytes or
// more gives the picture its first 1920 bytes, shown cell for cell whatever they are; a
// shorter one is a read failure; a missing one a blank picture. Nothing is written outside
// the picture, and the file stays as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/machine.h"
#include "shell/commands.h"
#include "shell/workspace.h"
#include "support/fake_pc.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Positions past the picture hold this while the editor runs; it must not touch them.
constexpr uint8_t kUntouched = 0xA5;

std::string Picture() {
  return std::string(reinterpret_cast<const char*>(&Workspace[1]), kTitleScreenSize);
}

std::string Shown() {
  std::string shown;
  for (int row = 1; row <= 24; ++row) shown += Machine().screen.RowBytes(row);
  return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Byte 0: with its low bit the file is missing; with the next one the data is repeated to
  // a whole title screen and more.
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  std::string title(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((choice & 2) != 0 && !title.empty()) {
    while (title.size() < size_t{kTitleScreenSize} + choice) title += title;
  }
  const bool missing = (choice & 1) != 0;

  static FakePc pc;
  Machine().screen = Screen();
  Workspace[0] = kUntouched;
  std::fill(&Workspace[kTitleScreenSize + 1], &Workspace[kWorkspaceSize + 2], kUntouched);
  std::filesystem::remove("t.scn");
  if (!missing) WriteWholeFile("t.scn", title);

  const bool loads = missing || title.size() >= kTitleScreenSize;
  // A failure report waits for ENTER.
  pc.keyboard.Type(loads ? "t.scn\r\x1b" : "t.scn\r\r");
  EditTitleScreen();
  Check(pc.keyboard.Left() == 0);
  if (missing) {
    Check(Picture() == std::string(kTitleScreenSize, ' '));
    Check(Shown() == Picture());
  } else if (loads) {
    Check(Picture() == title.substr(0, kTitleScreenSize));
    Check(Shown() == Picture());
  } else {
    Check(Machine().screen.RowText(1) == "Error reading");
    Check(Machine().screen.RowText(2) == "t.scn");
    Check(Machine().screen.BellCount() == 1);
  }
  if (!missing) Check(ReadWholeFile("t.scn") == title);
  Check(Workspace[0] == kUntouched);
  for (int position = kTitleScreenSize + 1; position <= kWorkspaceSize + 1; ++position) {
    Check(Workspace[position] == kUntouched);
  }
  return 0;
}
