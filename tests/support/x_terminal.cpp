#include "support/x_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

bool OnPath(const std::string& program) {
  return RunCommand({"sh", "-c", "command -v " + ShellQuote(program)}).status == 0;
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

pid_t XTerminal::Start(const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment, int keep_fd) {
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir(folder_.c_str()) != 0) _exit(126);
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    clearenv();
    setenv("PATH", path.c_str(), 1);
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != keep_fd) close(fd);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (pid > 0) started_.push_back(pid);
  return pid;
}

XTerminal::XTerminal(Kind kind, const std::string& program, const std::filesystem::path& folder)
    : kind_(kind), folder_(folder) {
  const char* terminal = kind == Kind::kKitty ? "kitty" : "xterm";
  for (const char* needed : {terminal, "Xvfb", "xdotool", "xclip", "script"}) {
    if (!OnPath(needed)) {
      cannot_run_ = std::string(needed) + " is not installed (scripts/deps.sh test)";
      return;
    }
  }
  // Xvfb picks a free display and writes its number down the pipe.
  int display_pipe[2];
  if (pipe(display_pipe) != 0) {
    cannot_run_ = "no pipe";
    return;
  }
  Start({"Xvfb", "-displayfd", std::to_string(display_pipe[1]), "-screen", "0", "1024x768x24",
         "-nolisten", "tcp"},
        {}, display_pipe[1]);
  close(display_pipe[1]);
  std::string number;
  pollfd request{display_pipe[0], POLLIN, 0};
  char byte;
  while (poll(&request, 1, 20000) > 0 && read(display_pipe[0], &byte, 1) == 1 && byte != '\n') {
    number += byte;
  }
  close(display_pipe[0]);
  if (number.empty()) {
    cannot_run_ = "Xvfb cannot start a display here";
    return;
  }
  display_ = ":" + number;

  std::filesystem::create_directories(folder_ / "xdg-config");
  std::filesystem::create_directories(folder_ / "xdg-data");
  std::vector<std::string> environment = {
      "DISPLAY=" + display_, "HOME=" + folder_.string(),
      "XDG_CONFIG_HOME=" + (folder_ / "xdg-config").string(),
      "XDG_DATA_HOME=" + (folder_ / "xdg-data").string(), "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
      "LIBGL_ALWAYS_SOFTWARE=1", "SDL_AUDIODRIVER=dummy",
      // Not local: a readable keyboard device of this machine must not be listened to.
      "SSH_CONNECTION=127.0.0.1 1 127.0.0.1 22",
      // No resources but xterm's own defaults and those given here.
      "XENVIRONMENT=/dev/null", "XUSERFILESEARCHPATH=" + (folder_ / "%N").string(),
      "XAPPLRESDIR=" + folder_.string()};
  const std::vector<std::string> run = {
      "script", "-q", "-f", "-c", ShellQuote(program), (folder_ / "typescript").string()};
  std::vector<std::string> argv;
  if (kind == Kind::kKitty) {
    argv = {"kitty",
            "--config",
            "NONE",
            "--class",
            "tunemill-e2e",
            "-o",
            "initial_window_width=100c",
            "-o",
            "initial_window_height=30c",
            "-o",
            "remember_window_size=no"};
  } else {
    // Alt+key as ESC and the key, as users of Alt in terminal programs set it.
    // A font that scripts/deps.sh installs: the X server's own "fixed" may be missing.
    argv = {"xterm", "-u8", "-class",    "TunemillE2e", "-fa",  "DejaVu Sans Mono",
            "-fs",   "10",  "-geometry", "100x30",      "-xrm", "TunemillE2e*metaSendsEscape: true",
            "-e"};
  }
  argv.insert(argv.end(), run.begin(), run.end());
  terminal_ = Start(argv, environment);
  CommandResult found = Xdotool({"search", "--sync", "--class", "tunemill-e2e|TunemillE2e"});
  window_ = found.output.substr(0, found.output.find('\n'));
  // There is no window manager to give the window the keyboard.
  if (found.status != 0 || window_.empty() ||
      Xdotool({"windowfocus", "--sync", window_}).status != 0) {
    cannot_run_ = std::string(terminal) + " shows no window";
  }
}

XTerminal::~XTerminal() {
  for (auto pid = started_.rbegin(); pid != started_.rend(); ++pid) {
    kill(-*pid, SIGKILL);
    waitpid(*pid, nullptr, 0);
  }
}

CommandResult XTerminal::Xdotool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"env", "DISPLAY=" + display_, "xdotool"});
  return RunCommand(arguments);
}

bool XTerminal::WaitForOutput(std::string_view text, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string output = ReadAll(folder_ / "typescript");
    if (size_t at = output.find(text, seen_); at != std::string::npos) {
      seen_ = at + text.size();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool XTerminal::Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"key", "--delay", "30"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  return Xdotool(arguments).status == 0;
}

bool XTerminal::Type(const std::string& text) {
  return Xdotool({"type", "--delay", "30", text}).status == 0;
}

bool XTerminal::Paste(const std::string& text) {
  // xclip serves the selection until the test ends.
  const char* selection = kind_ == Kind::kKitty ? "clipboard" : "primary";
  int text_pipe[2];
  if (pipe(text_pipe) != 0) return false;
  pid_t xclip = fork();
  if (xclip == 0) {
    setpgid(0, 0);
    dup2(text_pipe[0], 0);
    close(text_pipe[0]);
    close(text_pipe[1]);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    setenv("DISPLAY", display_.c_str(), 1);
    execlp("xclip", "xclip", "-quiet", "-selection", selection, "-i", nullptr);
    _exit(127);
  }
  close(text_pipe[0]);
  ssize_t written = write(text_pipe[1], text.data(), text.size());
  close(text_pipe[1]);
  if (xclip < 0 || written != static_cast<ssize_t>(text.size())) return false;
  started_.push_back(xclip);
  // xclip owns the selection once it has read all of its input and reached the X server.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (
      RunCommand({"env", "DISPLAY=" + display_, "xclip", "-o", "-selection", selection}).output !=
      text) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (kind_ == Kind::kKitty) return Keys({"ctrl+shift+v"});
  return Xdotool({"mousemove", "--window", window_, "20", "20", "click", "2"}).status == 0;
}

bool XTerminal::WaitForClose(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(terminal_, nullptr, WNOHANG) == terminal_) {
      std::erase(started_, terminal_);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}
