#include "printout/staff_paper.h"

#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/dos_file.h"
#include "printout/copy_count.h"
#include "printout/output_name.h"
#include "shell/commands.h"
#include "shell/prompts.h"

namespace {

constexpr std::string_view kPageHeader =
    " Title: __________________________________ Author: ________________ Page: ____";
static_assert(kPageHeader.size() == 78);

constexpr std::string_view kStaffLine =
    " -----------------------------------------------------------------------------";
static_assert(kStaffLine.size() == 78);

// The count is typed into the DOS line buffer, which keeps 127 characters.
constexpr size_t kCountLineLength = 127;

// One page of 58 lines: three systems of two five-line staves, and a form feed on a line of
// its own so that a continuous-paper printer ejects the page.
const std::string& StaffPage() {
  static const std::string page = [] {
    std::string text;
    auto lines = [&text](int count, std::string_view line) {
      for (int i = 0; i < count; ++i) {
        text += line;
        text += "\r\n";
      }
    };
    lines(1, "");
    lines(1, kPageHeader);
    lines(4, "");
    for (int system = 0; system < 3; ++system) {
      if (system > 0) lines(6, "");
      lines(5, kStaffLine);
      lines(3, "");
      lines(5, kStaffLine);
    }
    lines(1, "\f");
    return text;
  }();
  return page;
}

int AskForCopyCount() {
  for (;;) {
    Write("Number of copies [1-32767] ");
    std::optional<int> count = FirstWholeNumber(ReadLine(kCountLineLength));
    if (count && *count >= kMinStaffPages && *count <= kMaxStaffPages) return *count;
  }
}

}  // namespace

bool WriteStaffPagesTo(DosFile& paper, int copies) {
  for (int copy = 1; copy <= copies; ++copy) {
    if (!paper.WriteText(StaffPage())) return false;
  }
  return true;
}

void WriteStaffPaper() {
  ClearScreen();
  std::string name =
      ReadTextOutputName("Type in filename of .stf file (e.g. c:\\tunmil\\blank.stf)");
  // Written beside the file and renamed into place when complete: a signal that ends the
  // program on the way (a run of many copies takes a while) leaves no half file.
  DosFile paper;
  if (!paper.CreateReplacing(name)) {
    ReportFailure(Failure::kWrite);
    return;
  }
  int copies = AskForCopyCount();
  if (!WriteStaffPagesTo(paper, copies)) {
    paper.Abandon();
    ReportFailure(Failure::kWrite);
    return;
  }
  if (!paper.Close()) ReportFailure(Failure::kWrite);
}
