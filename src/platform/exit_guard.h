#pragma once

// What must be undone on every way out of the program (normal end, error, SIGINT, SIGTERM,
// SIGHUP): terminal modes, keyboard modes, a half-written temporary file. The actions run
// from a signal handler too, so each must restrict itself to async-signal-safe calls.
using RestoreAction = void (*)();

void AddRestoreAction(RestoreAction action);
void RemoveRestoreAction(RestoreAction action);
void RunRestoreActions();
void InstallExitSignalHandlers();

// The temporary file of a save in progress, removed if a signal ends the program.
// The path is copied; nullptr clears it.
void SetPendingTempFile(const char* path);
