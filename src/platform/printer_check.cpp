/*
 * Looks first for the command's file and then for a destination, and returns as soon as one source
 * settles the answer. Environment variables are asked before lpstat, so a child process is started
 * only when neither names a printer. If lpstat cannot be started, the check still passes, with the
 * destination reported as unknown; if it runs but names no default, the check fails with a hint.
 */
#include "platform/printer_check.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace {

// The command's file as posix_spawnp would find it: "" when PATH has none.
std::string FoundOnPath(const std::string& command) {
  if (command.find('/') != std::string::npos) {
    return ::access(command.c_str(), X_OK) == 0 ? command : "";
  }
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    const size_t colon = folders.find(':');
    // At the last folder `colon` is npos, so substr takes all that is left, and that folder is
    // still tried before the loop gives up.
    std::string folder(folders.substr(0, colon));
    // An empty PATH entry means the current folder: "/bin::/usr/bin" is searched as "/bin", "."
    // and "/usr/bin".
    if (folder.empty()) folder = ".";
    const std::string file = folder + "/" + command;
    if (::access(file.c_str(), X_OK) == 0) return file;
    if (colon == std::string_view::npos) return "";
    folders.remove_prefix(colon + 1);
  }
}

// What `lpstat -d` prints, started directly (no shell); nothing when it cannot run.
bool AskLpstat(std::string& output) {
  int pipe_fds[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy that adddup2 makes on descriptor
  // 1 does not carry the flag and stays open.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char command[] = "lpstat";
  char option[] = "-d";
  char* argv[] = {command, option, nullptr};
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, command, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (failed == 0) {
    char bytes[512];
    // The parent's own write end must be closed by now, or read would never report the end of the
    // output.
    for (ssize_t count; (count = ::read(pipe_fds[0], bytes, sizeof bytes)) > 0;) {
      output.append(bytes, static_cast<size_t>(count));
    }
  }
  ::close(pipe_fds[0]);
  if (failed != 0) return false;
  int status = 0;
  // Reaps the child only after its output is drained, so it cannot block on a full pipe while
  // being waited for.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace

HostCheck CheckPrinter(const std::string& printer_command) {
  HostCheck check{.name = "printer"};
  const std::string found = FoundOnPath(printer_command);
  if (found.empty()) {
    check.detail = "no " + printer_command + " command on PATH: the name prn cannot print";
    check.fix = "install it (sudo apt install cups-client)";
    return check;
  }
  for (const char* setting : {"LPDEST", "PRINTER"}) {
    const char* value = std::getenv(setting);
    if (value != nullptr && *value != '\0') {
      check.ok = true;
      check.detail = found + " prints to " + value + ", named by " + setting;
      return check;
    }
  }
  std::string answer;
  if (!AskLpstat(answer)) {
    check.ok = true;
    check.detail = found + " is there; without lpstat its destination is not known";
    return check;
  }
  constexpr std::string_view kDefault = "system default destination: ";
  if (size_t at = answer.find(kDefault); at != std::string::npos) {
    std::string destination = answer.substr(at + kDefault.size());
    // Keeps the rest of that line only; without a newline, find gives npos and the whole rest
    // stays.
    destination = destination.substr(0, destination.find('\n'));
    check.ok = true;
    check.detail = found + " prints to " + destination;
    return check;
  }
  check.detail = found + " is there, but has no default destination: prn cannot print";
  check.fix = "choose a printer with lpoptions -d NAME (lpstat -p lists them), or set LPDEST";
  return check;
}
