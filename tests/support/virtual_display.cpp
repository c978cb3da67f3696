/*
 * Starts an X server in the background, learns its display number through a pipe, and runs X
 * commands with DISPLAY set to it. When the constructor cannot get a display it leaves the reason
 * in cannot_run_ and name_ empty, so CannotRun is to be checked before Run, Xdotool or
 * FocusWindow.
 */
#include "support/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

Background::Background(const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment,
                       const std::filesystem::path& folder, int keep_fd) {
  pid_ = fork();
  if (pid_ == 0) {
    // A process group of its own lets the destructor kill the program together with the children
    // it leaves in that group.
    setpgid(0, 0);
    if (chdir(folder.c_str()) != 0) _exit(126);
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    // Inherited pipe ends would otherwise stay open as long as this program runs, and their
    // readers would wait for an end that does not come.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != keep_fd) close(fd);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
}

Background::~Background() {
  // After a failed fork pid_ is -1, and the negated value below would send the signal to process
  // 1.
  if (pid_ <= 0) return;
  kill(-pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

// Zero means still running. The first call after the end reaps the program and gets its id, later
// ones get -1: both count as ended.
bool Background::Running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

bool OnPath(const std::string& program) {
  return RunCommand({"sh", "-c", "command -v " + ShellQuote(program)}).status == 0;
}

VirtualDisplay::VirtualDisplay(const std::filesystem::path& folder,
                               const std::vector<std::string>& programs) {
  std::vector<std::string> needed = {"Xvfb"};
  needed.insert(needed.end(), programs.begin(), programs.end());
  for (const std::string& program : needed) {
    if (!OnPath(program)) {
      cannot_run_ = program + " is not installed (scripts/deps.sh test)";
      return;
    }
  }
  // Xvfb picks a free display and writes its number down the pipe.
  int display_pipe[2];
  if (pipe(display_pipe) != 0) {
    cannot_run_ = "no pipe";
    return;
  }
  server_ = std::make_unique<Background>(
      std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(display_pipe[1]), "-screen",
                               "0", "1024x768x24", "-nolisten", "tcp"},
      std::vector<std::string>{}, folder, display_pipe[1]);
  // With the parent's copy closed, the read below ends at once if Xvfb dies without writing a
  // number.
  close(display_pipe[1]);
  std::string number;
  pollfd request{display_pipe[0], POLLIN, 0};
  char byte;
  // The 20 seconds are for each byte, not the whole number. "99" and a line feed give the name
  // ":99".
  while (poll(&request, 1, 20000) > 0 && read(display_pipe[0], &byte, 1) == 1 && byte != '\n') {
    number += byte;
  }
  close(display_pipe[0]);
  if (number.empty()) {
    cannot_run_ = "Xvfb cannot start a display here";
    return;
  }
  name_ = ":" + number;
}

CommandResult VirtualDisplay::Run(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"env", "DISPLAY=" + name_});
  return RunCommand(arguments);
}

CommandResult VirtualDisplay::Xdotool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "xdotool");
  return Run(arguments);
}

std::string VirtualDisplay::FocusWindow(const std::string& window_class) {
  // A window is found as soon as it exists, but takes the keyboard only once it is mapped,
  // which a loaded machine can delay: both are waited for, up to a deadline.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    CommandResult found = Xdotool({"search", "--onlyvisible", "--class", window_class});
    std::string window = found.output.substr(0, found.output.find('\n'));
    // The search can print several ids, one per line; the first is tried, and a failed focus leads
    // to a new search.
    if (found.status == 0 && !window.empty() &&
        Xdotool({"windowfocus", "--sync", window}).status == 0) {
      return window;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "";
}

bool VirtualDisplay::Focus(const std::string& window_class) {
  return !FocusWindow(window_class).empty();
}
