#pragma once

#include <filesystem>

// Every test program (unit tests, end-to-end tests, benchmarks) starts from a clean
// environment, set before main: the C.UTF-8 locale, TZ=UTC, and a HOME, XDG folders and
// runtime folder of its own, removed at exit; the variables by which a user points
// programs at their own settings are unset. So the peers a test runs (timidity, MuseScore,
// LilyPond, tmux, kitty, xterm, python, node) read nothing of the user's, and the program
// under test answers in English whatever the user's language.
namespace clean_environment {

// The private home folder, and the folder for sockets and other runtime files.
const std::filesystem::path& Home();
const std::filesystem::path& RuntimeFolder();

}  // namespace clean_environment
