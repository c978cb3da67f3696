#include "player/com_writer.h"

#include "platform/console.h"
#include "platform/dos_file.h"
#include "player/program_blocks.h"
#include "shell/commands.h"
#include "shell/load_for_output.h"
#include "shell/prompts.h"

bool WriteComProgramTo(DosFile& file, int note_count) {
  for (std::span<const uint8_t> block : ProgramBlocks(note_count)) {
    size_t moved = 0;
    if (!file.Write(block.data(), block.size(), moved) || moved != block.size()) return false;
  }
  return true;
}

bool WriteComFile(const std::string& name, int note_count) {
  // Written beside the file and renamed into place when complete; a failure returns with
  // the file still open, and DosFile throws the unfinished copy away.
  DosFile file;
  return file.CreateReplacing(name) && WriteComProgramTo(file, note_count) && file.Close();
}

void WriteComProgram() {
  int note_count = LoadForOutput();
  if (note_count == 0) return;
  WriteLine("Type in filename of .com file (e.g. c:\\tunmil\\lied.com)");
  std::string name = ReadFileName();
  if (!WriteComFile(name, note_count)) ReportFailure(Failure::kWrite);
}
