/*
 * Runs a program in a desktop terminal on a private X display and drives it from outside. The
 * constructor starts the display, then the terminal, then looks for its window; input goes through
 * xdotool, while output is read from the file that script keeps in the folder. seen_ marks how far
 * that file has been matched, so waits consume the output in order. The waits poll every 50 ms
 * against a steady clock. A paste leaves an xclip child in started_ for the destructor to end.
 */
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
#include <utility>

namespace {

// A file that cannot be opened reads as empty, so a wait that begins before script has made its
// file simply polls on.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

XTerminal::XTerminal(Kind kind, const std::string& program, const std::filesystem::path& folder)
    : kind_(kind),
      folder_(folder),
      display_(folder, {kind == Kind::kKitty ? "kitty" : "xterm", "xdotool", "xclip", "script"}) {
  const char* terminal = kind == Kind::kKitty ? "kitty" : "xterm";
  cannot_run_ = display_.CannotRun();
  // From here terminal_ stays null and window_ empty, so a caller has to look at CannotRun()
  // before it uses the other methods.
  if (!cannot_run_.empty()) return;
  std::filesystem::create_directories(folder_ / "xdg-config");
  std::filesystem::create_directories(folder_ / "xdg-data");
  std::vector<std::string> environment = {
      "DISPLAY=" + display_.Name(), "HOME=" + folder_.string(),
      "XDG_CONFIG_HOME=" + (folder_ / "xdg-config").string(),
      "XDG_DATA_HOME=" + (folder_ / "xdg-data").string(), "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
      "LIBGL_ALWAYS_SOFTWARE=1", "SDL_AUDIODRIVER=dummy",
      // Not local: a readable keyboard device of this machine must not be listened to.
      "SSH_CONNECTION=127.0.0.1 1 127.0.0.1 22",
      // No resources but xterm's own defaults and those given here.
      "XENVIRONMENT=/dev/null", "XUSERFILESEARCHPATH=" + (folder_ / "%N").string(),
      "XAPPLRESDIR=" + folder_.string()};
  // -f makes script flush after each write; without it WaitForOutput could miss text still held in
  // a buffer. -c takes one shell command line, hence the quoting.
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
  // xterm takes everything after -e as the command, so the command has to come last.
  argv.insert(argv.end(), run.begin(), run.end());
  terminal_ = std::make_unique<Background>(argv, environment, folder_);
  // The name searched for must equal the class given in argv above; for xterm the -xrm resource
  // begins with it too.
  window_ = display_.FocusWindow(kind == Kind::kKitty ? "tunemill-e2e" : "TunemillE2e");
  if (window_.empty()) cannot_run_ = std::string(terminal) + " shows no window";
}

XTerminal::~XTerminal() {
  for (auto pid = started_.rbegin(); pid != started_.rend(); ++pid) {
    // The negative pid reaches the whole group that the child made for itself in Paste; waitpid
    // then reaps the child. The members are destroyed after this body, so the display is still
    // there.
    kill(-*pid, SIGKILL);
    waitpid(*pid, nullptr, 0);
  }
}

CommandResult XTerminal::Xdotool(std::vector<std::string> arguments) {
  return display_.Xdotool(std::move(arguments));
}

bool XTerminal::WaitForOutput(std::string_view text, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string output = ReadAll(folder_ / "typescript");
    // A 5-byte text found at offset 100 sets seen_ to 105, so the same text must be written again
    // to satisfy a second wait.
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
    // Were the write end left open here, xclip would hold its own input open and never reach its
    // end.
    close(text_pipe[1]);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    setenv("DISPLAY", display_.Name().c_str(), 1);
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
  // Reading the selection back shows that xclip serves it; a paste sent sooner could take what was
  // there before.
  while (
      display_.Run({"xclip", "-o", "-selection", selection}).output !=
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
    if (!terminal_->Running()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}
