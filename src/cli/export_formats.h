#pragma once

#include <span>
#include <string>
#include <string_view>

#include "exchange/arduino_sketch.h"
#include "exchange/tune_format.h"
#include "exchange/tune_beat.h"

// The formats of `tunemill export FORMAT`.

struct ExportRequest {
  std::string title_name;        // --title; empty when not given
  std::string notes_name;        // the note file; empty when not given
  std::string output_name;       // -o; "-" is the standard output
  int pages = 0;                 // --pages; 0 when not given
  std::string tune_name;         // --name; empty when not given
  int pin = kDefaultSpeakerPin;  // --pin, the Arduino sketch's speaker pin
  bool basic = false;            // --basic: PLAY strings as a BASIC program
  BeatRequest beat;              // --tempo, --meter, --exact, --quantize
};

// Whether a format reads a file of the request: a missing required one, and one given
// that the format does not read, are usage errors.
enum class ExportInput { kNone, kOptional, kRequired };

struct ExportFormat {
  std::string_view name;
  std::string_view summary;  // one line for --help
  ExportInput title;
  ExportInput notes;
  ExportInput pages;
  // Loads, writes and reports; gives the exit status, 0 or 1. nullptr for a format of
  // other music programs, which ExportTune writes with its `writer`.
  int (*run)(const ExportRequest& request);
  const TuneWriter* writer = nullptr;
};

// The options of one or a few formats that this one takes, such as "--name".
std::span<const std::string_view> OwnOptions(const ExportFormat& format);

std::span<const ExportFormat> ExportFormats();

// The formats of the menus, each writing exactly what its menu command writes for the same
// files (export_menu_formats.cpp).
int ExportCom(const ExportRequest& request);     // D
int ExportPascal(const ExportRequest& request);  // E
int ExportBasic(const ExportRequest& request);   // F
int ExportPowerC(const ExportRequest& request);  // G
int ExportA86(const ExportRequest& request);     // H
int ExportSheet(const ExportRequest& request);   // I
int ExportStaff(const ExportRequest& request);   // J

// A format of other music programs (export_exchange_formats.cpp): up to 62515 slots of the
// note file, loaded as the sheet-music listing loads it, written by the format's writer.
int ExportTune(const TuneWriter& writer, const ExportRequest& request);

// Loads, writes and reports `format`; gives the exit status, 0 or 1.
int RunExport(const ExportFormat& format, const ExportRequest& request);
