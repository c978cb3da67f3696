#include "cli/export_formats.h"

#include <array>
#include <vector>

namespace {

using enum ExportInput;

// One entry per format of the menus: its name on the command line, what it reads (title,
// notes, pages) and the function that writes it. The formats of other music programs follow
// them, one for each writer of the exchange's table.
constexpr std::array kMenuFormats = {
    // clang-format off
    ExportFormat{"com",    "self-playing DOS program, as menu D writes it",      kRequired, kRequired, kNone, ExportCom},
    ExportFormat{"a86",    "its source for the A86 assembler (menu H)",          kRequired, kRequired, kNone, ExportA86},
    ExportFormat{"pascal", "Turbo Pascal program (menu E)",                      kRequired, kRequired, kNone, ExportPascal},
    ExportFormat{"basic",  "BASIC program (menu F)",                             kRequired, kRequired, kNone, ExportBasic},
    ExportFormat{"c",      "Power C program (menu G)",                           kRequired, kRequired, kNone, ExportPowerC},
    ExportFormat{"sheet",  "sheet-music listing to transcribe from (menu I)",    kNone,     kRequired, kNone, ExportSheet},
    ExportFormat{"staff",  "pages of blank staff paper (menu J)",                kNone,     kNone,     kRequired, ExportStaff},
    // clang-format on
};

}  // namespace

std::span<const ExportFormat> ExportFormats() {
  static const std::vector<ExportFormat> formats = [] {
    std::vector<ExportFormat> all(kMenuFormats.begin(), kMenuFormats.end());
    for (const TuneWriter& writer : TuneWriters()) {
      all.push_back({writer.name, writer.summary, writer.takes_title ? kOptional : kNone, kRequired,
                     kNone, nullptr, &writer});
    }
    return all;
  }();
  return formats;
}

std::span<const std::string_view> OwnOptions(const ExportFormat& format) {
  if (format.writer == nullptr) return {};
  return format.writer->options;
}

int RunExport(const ExportFormat& format, const ExportRequest& request) {
  if (format.writer != nullptr) return ExportTune(*format.writer, request);
  return format.run(request);
}
