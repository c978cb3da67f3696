#include "cli/output_file.h"

#include "cli/report.h"

bool OutputFile::Open() {
  bool opened =
      name_ == "-" ? file_.CreateOnStandardOutput() : file_.CreateReplacing(DiskFileName(name_));
  if (!opened) Fail();
  return opened;
}

bool OutputFile::Commit() {
  if (file_.Close()) return true;
  Fail();
  return false;
}

int OutputFile::Fail(std::string_view reason) {
  int error_number = file_.ErrorNumber();
  file_.Abandon();
  std::string_view shown = name_ == "-" ? std::string_view("standard output") : name_;
  if (!reason.empty()) return ReportFileError(shown, reason);
  return ReportFileError(shown, error_number);
}

int WriteOutput(const std::string& name, const std::function<bool(DosFile&)>& write) {
  OutputFile output(name);
  if (!output.Open()) return kExitFailure;
  if (!write(output.File())) return output.Fail();
  return output.Commit() ? 0 : kExitFailure;
}
