#include "cli/play_speaker.h"

#include <unistd.h>

#include "sound/speaker_choice.h"

std::unique_ptr<Speaker> OpenPlaySpeaker(const GlobalOptions& globals, std::string& error) {
  // The terminal is standard error's, where the progress line goes.
  ChosenSpeaker chosen = ChosenSpeaker::Open(globals.speaker, STDERR_FILENO);
  if (!chosen.Sounds() && !chosen.SilenceAsked()) {
    error = "no sound device could be opened";
    return nullptr;
  }
  return chosen.Take();
}
