/*
 * Turns a note file into a sound file. Parsing fills a RenderRequest, the command's callback
 * checks it, and the returned run function hands it to Render. Render loads the notes into the
 * Workspace, opens the output and a writer on its descriptor, and passes the samples from
 * RenderNotes to that writer. The writer has to finish before the output is committed.
 */
#include <chrono>
#include <memory>
#include <span>
#include <string>

#include "cli/inputs.h"
#include "cli/output_file.h"
#include "cli/progress_line.h"
#include "cli/report.h"
#include "cli/subcommand.h"
#include "cli/validators.h"
#include "render/sound_file.h"
#include "render/speaker_render.h"
#include "shell/workspace.h"

namespace {

struct RenderRequest {
  std::string notes_name;
  std::string output_name;
  std::string format_name;  // --format; empty: from the output's extension
  int rate_hz = kSynthRateHz;
  std::string slot_ms = "31";
};

int Render(const RenderRequest& request) {
  // The dereferences rely on the checks made while parsing: the callback refuses a name without a
  // known extension, and --format takes only the three listed names.
  SoundFormat format = request.format_name.empty() ? *SoundFormatOfFile(request.output_name)
                                                   : *SoundFormatNamed(request.format_name);
  // The option check lets only 31 and 31.25 through, so a text other than 31 means the recording
  // slot.
  const SlotLength slot = request.slot_ms == "31" ? kPlaybackSlot : kRecordingSlot;
  int note_count = 0;
  if (!LoadEditingLayout(request.notes_name, note_count)) return kExitFailure;
  // A view into the Workspace, not a copy: the notes start at position 1, so the last one is at
  // position note_count.
  std::span<const uint8_t> notes(&Workspace[1], static_cast<size_t>(note_count));

  OutputFile output(request.output_name);
  if (!output.Open()) return kExitFailure;
  int fd = output.SeekableDescriptor();
  if (fd < 0) return kExitFailure;
  std::string error;
  std::unique_ptr<SoundFileWriter> writer =
      SoundFileWriter::Open(fd, format, request.rate_hz, error);
  if (!writer) return output.Fail(error);

  // A render that takes longer than a second shows how far it has come.
  ProgressLine progress(std::chrono::seconds(1));
  // The sample callback hands the writer the same error string that output.Fail reports once
  // RenderNotes has returned false.
  bool rendered = RenderNotes(
      notes, slot, request.rate_hz,
      [&](std::span<const float> samples) { return writer->Write(samples, error); },
      [&](double done) {
        if (progress.Due()) progress.Show("rendering  " + ProgressBar(done, 40));
      });
  // Cleared before the results are looked at, so that an error message does not land behind the
  // bar.
  progress.Clear();
  if (!rendered) return output.Fail(error);
  if (!writer->Finish(error)) return output.Fail(error);
  return output.Commit() ? 0 : kExitFailure;
}

}  // namespace

Subcommand AddRenderCommand(CLI::App& program, const GlobalOptions&) {
  // Shared ownership, because the parser fills these fields and the run function reads them after
  // this function has returned.
  auto request = std::make_shared<RenderRequest>();
  CLI::App* command = program.add_subcommand(
      "render", "Write the sound of a note file, as the speaker plays it, to a sound file");
  SetUsage(*command,
           "tunemill render NOTES.NTZ -o OUT.wav [--format wav|flac|ogg] [--rate HZ] "
           "[--slot-ms 31|31.25]");
  AddInputFile(*command, "NOTES.NTZ", request->notes_name, "The note file");
  AddOutputFile(*command, request->output_name, "The sound file");
  command
      ->add_option("--format", request->format_name,
                   "wav, flac or ogg; without it, the output's extension tells")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"wav", "flac", "ogg"}, CLI::ignore_case));
  command->add_option("--rate", request->rate_hz, "Samples a second, 8000 to 192000 (48000)")
      ->type_name("HZ")
      ->transform(Decimal())
      ->check(CLI::Range(8000, 192000));
  command
      ->add_option("--slot-ms", request->slot_ms,
                   "31, the note editor's playback slot (the default), or 31.25, the "
                   "recording's own 1/32 s")
      ->type_name("MS")
      ->check(CLI::IsMember({"31", "31.25"}));

  command->callback([request] {
    // The extension matters only without --format; an explicit format is used whatever the output
    // is called.
    if (request->format_name.empty() && !SoundFormatOfFile(request->output_name)) {
      throw CLI::ValidationError("--format",
                                 "needed: the output's name does not end in .wav, .flac or .ogg");
    }
  });
  return {command, [request] { return Render(*request); }};
}
