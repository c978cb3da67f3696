#pragma once

#include <signal.h>

#include <cstdint>

// What must be undone on every way out of the program (normal end, error, SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, and a crash): a sounding speaker, terminal modes, keyboard modes, a
// half-done save. The actions run from a signal handler too, so each must restrict itself
// to async-signal-safe calls.
using RestoreAction = void (*)();

void AddRestoreAction(RestoreAction action);
void RemoveRestoreAction(RestoreAction action);
// Runs the speaker's silencer, then the restore actions, each once; one that a signal cut
// short is done again by the signal's handler.
void RunRestoreActions();
// SIGINT, SIGTERM, SIGHUP and SIGQUIT run the actions and end the program with 128 + the
// signal's number. A crash signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) runs them and
// then takes its default action, so the crash still dumps core and reports itself. exit()
// runs them too. SIGPIPE is ignored: a write to a reader that has gone fails instead.
void InstallExitSignalHandlers();

// Stops a speaker that sounds by itself until told otherwise (the machine's beeper). It runs
// before every other action: a beeper left sounding after the program is gone is worse than
// a terminal left in raw mode, and a crash inside another action must not prevent it.
// nullptr clears it.
void SetSpeakerSilencer(RestoreAction silencer);

// Stop and continue. SIGTSTP silences the speaker, runs each stop action's `leave` (last
// added first) and stops the program as SIGTSTP would; SIGCONT, after it or after an
// uncatchable SIGSTOP, runs each `retake` (first added first) when the program is in the
// terminal's foreground again. Both run in the signal handler, on the main thread, so each
// must restrict itself to async-signal-safe calls. Installed by InstallExitSignalHandlers.
void AddStopAction(RestoreAction leave, RestoreAction retake);
void RemoveStopAction(RestoreAction leave);
// How often the program has been continued in the foreground: whoever draws or keeps time
// notices a change and redraws, re-measures, re-anchors.
uint64_t ContinueCount();
// True from a stop until the program is continued in the foreground: the terminal belongs
// to the shell meanwhile and nothing may be drawn on it.
bool StoppedOrInBackground();
// A continue that came while the program was in the background (the shell's `bg`) took
// nothing back, and the shell's `fg` sends no signal to a job that runs: whoever waits on
// the main thread calls this now and then, with stops held back, and once the program is in
// the terminal's foreground again it takes the terminal back as a continue would.
void RetakeIfBackInForeground();

// Holds SIGTSTP and SIGCONT back while it lives, so that a stop never cuts a screen update
// in half; they are handled when it ends. Only on the main thread.
class StopsHeldBack {
 public:
  StopsHeldBack();
  ~StopsHeldBack();
  StopsHeldBack(const StopsHeldBack&) = delete;
  StopsHeldBack& operator=(const StopsHeldBack&) = delete;

 private:
  sigset_t previous_;
};
