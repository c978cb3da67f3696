/*
 * Plays a range of a note file's slots while watching the keyboard and showing progress. Play
 * lends its own clock and speaker to the shared Machine(), runs PlayNotes with a callback that can
 * stop it, waits for the sound still to be heard, and takes both back before returning. The range
 * is checked in two stages: the options against each other at parsing, then against the file's
 * length once it is loaded.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "cli/inputs.h"
#include "cli/play_speaker.h"
#include "cli/progress_line.h"
#include "cli/report.h"
#include "cli/stdin_keys.h"
#include "cli/subcommand.h"
#include "cli/validators.h"
#include "noteedit/playback.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/monotonic_clock.h"
#include "shell/slot_length.h"
#include "shell/workspace.h"

namespace {

struct PlayRequest {
  std::string notes_name;
  int from = 1;
  int to = 0;  // 0: to the end
};

constexpr double kPlaybackSlotSeconds = kPlaybackSlot.Seconds();
constexpr unsigned char kCtrlC = 3;
// The exit status of a program that SIGINT ended, which a shell's loop takes as "stop".
constexpr int kExitInterrupted = 130;

// "0:12.3 / 1:03.0  [########            ]  slot 397"
std::string PlayProgress(int first, int last, int next) {
  // Both ends are played, hence the 1: slots 5 to 8 are four slots. Since last is not below first,
  // total is above zero and can be divided by.
  double total = (last - first + 1) * kPlaybackSlotSeconds;
  double elapsed = (next - first) * kPlaybackSlotSeconds;
  // When next is one past last, elapsed equals total and the bar is full; std::min keeps the slot
  // shown at last.
  return MinutesSeconds(elapsed) + " / " + MinutesSeconds(total) + "  " +
         ProgressBar(elapsed / total, 30) + "  slot " + std::to_string(std::min(next, last));
}

int Play(const PlayRequest& request, const GlobalOptions& globals) {
  int note_count = 0;
  if (!LoadEditingLayout(request.notes_name, note_count)) return kExitFailure;
  // The file's length is known only now, so the parser could not refuse this.
  if (request.from > note_count) {
    return ReportFileError(request.notes_name, "--from " + std::to_string(request.from) +
                                                   " is past its last slot, " +
                                                   std::to_string(note_count));
  }
  // An end past the file is cut without a word: with 500 slots, --to 900 plays up to 500.
  int last = request.to == 0 ? note_count : std::min(request.to, note_count);

  std::string error;
  std::unique_ptr<Speaker> speaker = OpenPlaySpeaker(globals, error);
  if (!speaker) return ReportError(error);
  MonotonicClock clock;
  Pc& pc = Machine();
  pc.clock = &clock;
  pc.speaker = speaker.get();

  StdinKeys keys;
  ProgressLine progress;
  bool interrupted = false;
  PlayNotes(request.from, last, [&](int next) {
    // Takes all waiting keys, so that others typed earlier do not hold back a stop key.
    while (std::optional<unsigned char> key = keys.Poll()) {
      if (*key == ' ' || *key == 'q' || *key == 'Q' || *key == kCtrlC) {
        interrupted = *key == kCtrlC;
        return false;
      }
    }
    if (progress.Due()) progress.Show(PlayProgress(request.from, last, next));
    return true;
  });
  // The speaker sounds each call its latency after the call's time: the end of the music is
  // still to be heard when PlayNotes returns.
  SleepUntilNs(ClockNs() + SpeakerLatencyNs());
  progress.Clear();
  // The clock and speaker belong to this function, so the shared machine must not keep pointers to
  // them after it returns.
  pc.speaker = nullptr;
  pc.clock = nullptr;
  // 130 is 128 plus 2, the number of SIGINT. SPACE and q are an ordinary end and give 0.
  return interrupted ? kExitInterrupted : 0;
}

}  // namespace

Subcommand AddPlayCommand(CLI::App& program, const GlobalOptions& globals) {
  auto request = std::make_shared<PlayRequest>();
  CLI::App* command = program.add_subcommand(
      "play", "Play a note file through the sound card at the note editor's tempo");
  SetUsage(*command, "tunemill play NOTES.NTZ [--from N] [--to M]");
  AddInputFile(*command, "NOTES.NTZ", request->notes_name, "The note file");
  command->add_option("--from", request->from, "The first slot to play, from 1 (1)")
      ->type_name("N")
      ->transform(Decimal())
      ->check(CLI::Range(1, kWorkspaceSize));
  // The range starts at 1, so a 0 in the request can only mean that --to was not given.
  command->add_option("--to", request->to, "The last slot to play (the file's last)")
      ->type_name("M")
      ->transform(Decimal())
      ->check(CLI::Range(1, kWorkspaceSize));
  command->footer(
      "On a terminal a progress line shows on standard error; SPACE, q or Ctrl-C stops.\n");
  // The check waits for the callback, which CLI11 runs after parsing, because --from and --to may
  // come in either order.
  command->callback([request] {
    if (request->to != 0 && request->to < request->from) {
      throw CLI::ValidationError("--to", "comes before --from");
    }
  });
  // request is shared, but globals is held by reference and must outlive the returned Subcommand.
  return {command, [request, &globals] { return Play(*request, globals); }};
}
