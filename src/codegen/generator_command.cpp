#include "codegen/generator_command.h"

#include <string>

#include "platform/console.h"
#include "platform/dos_file.h"
#include "shell/load_for_output.h"
#include "shell/prompts.h"

bool WriteSourceTo(DosFile& file, void (*write_program)(SourceBuffer&)) {
  SourceBuffer out(file);
  write_program(out);
  return out.Finish();
}

void RunSourceGenerator(std::string_view output_prompt, void (*write_program)(SourceBuffer&)) {
  if (LoadForOutput() == 0) return;
  WriteLine(output_prompt);
  WriteLine(kPrinterHintLine1);
  WriteLine(kPrinterHintLine2);
  std::string name = ReadFileName();

  // Written beside the file and renamed into place when complete: a failure leaves an older
  // file as it was and no half file.
  DosFile file;
  if (!file.CreateReplacing(name)) {
    ReportFailure(Failure::kWrite);
    return;
  }
  if (!WriteSourceTo(file, write_program)) {
    file.Abandon();
    ReportFailure(Failure::kWrite);
    return;
  }
  if (!file.Close()) ReportFailure(Failure::kWrite);
}
