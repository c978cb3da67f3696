#pragma once

// `tunemill` with arguments: the subcommands (export, play, render, info), --help and
// --version. Gives the exit status: 0 done, 1 a file or device error (reported on standard
// error), 2 a usage error. Needs no terminal and no sound device for help, version and
// usage errors.
int RunCommandLine(int argc, char** argv);
