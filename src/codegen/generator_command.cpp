#include "codegen/generator_command.h"

#include <string>

#include "platform/console.h"
#include "platform/dos_file.h"
#include "shell/load_for_output.h"
#include "shell/prompts.h"

void RunSourceGenerator(std::string_view output_prompt, void (*write_program)(SourceBuffer&)) {
  if (LoadForOutput() == 0) return;
  WriteLine(output_prompt);
  WriteLine(kPrinterHintLine1);
  WriteLine(kPrinterHintLine2);
  std::string name = ReadFileName();

  DosFile file;
  if (!file.Create(name)) {
    ReportFailure(Failure::kWrite);
    return;
  }
  SourceBuffer out(file);
  write_program(out);
  if (!out.Finish()) {
    file.Close();
    ReportFailure(Failure::kWrite);
    return;
  }
  if (!file.Close()) ReportFailure(Failure::kWrite);
}
