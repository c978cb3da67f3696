#include "cli/export_formats.h"

#include <array>

namespace {

using enum ExportInput;

// One entry per format: its name on the command line, what it reads (title, notes, pages),
// the function that writes it, and the options of its own. A new format is one line here and
// its function in a file of its own (cli/export_<format>.cpp), declared in export_formats.h.
constexpr std::array kExportFormats = {
    // clang-format off
    ExportFormat{"com",    "self-playing DOS program, as menu D writes it",      kRequired, kRequired, kNone, ExportCom},
    ExportFormat{"a86",    "its source for the A86 assembler (menu H)",          kRequired, kRequired, kNone, ExportA86},
    ExportFormat{"pascal", "Turbo Pascal program (menu E)",                      kRequired, kRequired, kNone, ExportPascal},
    ExportFormat{"basic",  "BASIC program (menu F)",                             kRequired, kRequired, kNone, ExportBasic},
    ExportFormat{"c",      "Power C program (menu G)",                           kRequired, kRequired, kNone, ExportPowerC},
    ExportFormat{"sheet",  "sheet-music listing to transcribe from (menu I)",    kNone,     kRequired, kNone, ExportSheet},
    ExportFormat{"staff",  "pages of blank staff paper (menu J)",                kNone,     kNone,     kRequired, ExportStaff},
    ExportFormat{"midi",   "Standard MIDI File for sequencers and synthesizers", kNone,     kRequired, kNone,     ExportMidiFile, "--tempo --meter --exact --quantize"},
    ExportFormat{"musicxml", "MusicXML 3.1 score for notation programs",         kNone,     kRequired, kNone,     ExportMusicXmlFile, "--tempo --meter --exact"},
    ExportFormat{"abc",    "ABC tune for folk musicians, abcm2ps and abc2midi",  kNone,     kRequired, kNone,     ExportAbcFile, "--name --tempo --meter --exact"},
    ExportFormat{"beep",   "shell script that plays it with beep(1)",            kNone,     kRequired, kNone,     ExportBeepScript},
    ExportFormat{"rtttl",  "RTTTL ringtone line for buzzers, at the tune's beat", kNone,     kRequired, kNone,     ExportRtttlFile, "--name --tempo --meter --exact --quantize"},
    ExportFormat{"arduino", "Arduino sketch that plays it with tone()",          kOptional, kRequired, kNone, ExportArduinoFile, "--pin"},
    ExportFormat{"play",   "BASIC PLAY strings, or with --basic a program",      kNone,     kRequired, kNone,     ExportPlayFile, "--basic --tempo --meter --exact --quantize"},
    // clang-format on
};

}  // namespace

std::span<const ExportFormat> ExportFormats() { return kExportFormats; }
