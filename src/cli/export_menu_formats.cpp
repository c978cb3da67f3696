/*
 * Turns a tune, or blank staff pages, into an output file in one of several formats and gives the
 * exit status. Except for the staff pages, an exporter first loads its input and returns early if
 * that fails, so the output is not opened for a tune that cannot be read. WriteOutput then opens
 * the output, calls the format's writer once and commits the result.
 */
#include <string>

#include "cli/export_formats.h"
#include "cli/inputs.h"
#include "cli/output_file.h"
#include "cli/report.h"
#include "codegen/basic.h"
#include "codegen/generator_command.h"
#include "codegen/power_c.h"
#include "codegen/turbo_pascal.h"
#include "platform/dos_file.h"
#include "player/a86_writer.h"
#include "player/com_writer.h"
#include "printout/sheet_music.h"
#include "printout/staff_paper.h"

namespace {

int ExportSource(const ExportRequest& request, void (*write_program)(SourceBuffer&)) {
  int note_count = 0;
  // The load must be given a place for the count, but write_program takes only the SourceBuffer,
  // so the count goes no further here.
  if (!LoadOutputLayout(request.title_name, request.notes_name, note_count)) return kExitFailure;
  return WriteOutput(request.output_name,
                     [write_program](DosFile& file) { return WriteSourceTo(file, write_program); });
}

}  // namespace

int ExportCom(const ExportRequest& request) {
  int note_count = 0;
  if (!LoadOutputLayout(request.title_name, request.notes_name, note_count)) return kExitFailure;
  // The lambda copies note_count, so it has to be made after the load has filled it in.
  return WriteOutput(request.output_name,
                     [note_count](DosFile& file) { return WriteComProgramTo(file, note_count); });
}

int ExportA86(const ExportRequest& request) {
  int note_count = 0;
  if (!LoadOutputLayout(request.title_name, request.notes_name, note_count)) return kExitFailure;
  return WriteOutput(request.output_name,
                     [note_count](DosFile& file) { return WriteA86SourceTo(file, note_count); });
}

int ExportPascal(const ExportRequest& request) { return ExportSource(request, WritePascalProgram); }
int ExportBasic(const ExportRequest& request) { return ExportSource(request, WriteBasicProgram); }
int ExportPowerC(const ExportRequest& request) { return ExportSource(request, WritePowerCProgram); }

int ExportSheet(const ExportRequest& request) {
  int note_count = 0;
  // Only notes are loaded, in the editing layout, so a title name in the request plays no part.
  if (!LoadEditingLayout(request.notes_name, note_count)) return kExitFailure;
  // The listing's header names the note file as it was given.
  return WriteOutput(request.output_name, [&request, note_count](DosFile& file) {
    return WriteListingTo(file, request.notes_name, note_count);
  });
}

int ExportStaff(const ExportRequest& request) {
  return WriteOutput(request.output_name,
                     [&request](DosFile& file) { return WriteStaffPagesTo(file, request.pages); });
}
