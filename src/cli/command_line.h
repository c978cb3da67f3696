#pragma once

// cli/: the command line, CLI11's only room; its subcommands call the menus' code. It may
// include every program room, platform/ and sound/'s speaker choice.

#include <optional>

#include "cli/global_options.h"

// `tunemill` with arguments: the subcommands (export, import, play, render, info), --help
// and --version. Gives the exit status: 0 done, 1 a file or device error (reported on
// standard error), 2 a usage error, 130 when Ctrl-C stopped play. Needs no terminal and no
// sound device for help, version and usage errors.
int RunCommandLine(int argc, char** argv);

// The interactive program's options when the arguments hold nothing else (none at all, or
// `--speaker beeper`); nothing when they are the command line's, help and mistakes included.
std::optional<GlobalOptions> InteractiveOptions(int argc, char** argv);
