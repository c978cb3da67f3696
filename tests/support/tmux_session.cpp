/*
 * Drives a terminal program from outside: key presses, pastes, resizes and screen reads are
 * separate tmux commands, run through RunCommand against the one socket path a session holds. The
 * constructor starts the server and then the program; the destructor ends both. Sending a key does
 * not tell when the program has acted on it, so ReachMainMenu and OpenNoteEditor follow their keys
 * with WaitFor, which polls the captured screen.
 */
#include "support/tmux_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/clean_environment.h"

// The status is the exit code, 128 plus the signal number for a killed program (SIGKILL, 9, gives
// 137), 127 when the program cannot be executed, or -1 when a pipe cannot be made.
CommandResult RunCommand(const std::vector<std::string>& argv, std::string_view input,
                         bool capture_output) {
  int out_pipe[2];
  int in_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(in_pipe) != 0) return {-1, ""};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    // A tmux server started here lives on: it must not hold the output pipe open.
    if (capture_output) {
      dup2(out_pipe[1], 1);
    } else {
      int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 1);
    }
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in_pipe[0]);
  // The parent's copy of the write end has to go, or the read loop below would never see the end
  // of the output.
  close(out_pipe[1]);
  if (!input.empty()) {
    ssize_t ignored = write(in_pipe[1], input.data(), input.size());
    (void)ignored;
  }
  close(in_pipe[1]);
  std::string output;
  char buffer[4096];
  ssize_t count;
  while ((count = read(out_pipe[0], buffer, sizeof buffer)) > 0) output.append(buffer, count);
  close(out_pipe[0]);
  int status = 0;
  // Waited for only once the output is drained: a child blocked on a full pipe would never exit.
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), output};
}

std::string ShellQuote(std::string_view word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes, so this closes them, adds an escaped one
      // and opens them again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

TmuxSession::TmuxSession(const std::string& command, const std::filesystem::path& folder,
                         int columns, int rows) {
  static std::atomic<int> sessions{0};
  // A socket of its own, away from the user's tmux servers; no configuration file, so
  // that a user's prefix key, mouse mode or escape-time changes nothing here.
  socket_ = (clean_environment::RuntimeFolder() /
             ("tmux-" + std::to_string(getpid()) + "-" + std::to_string(sessions++)))
                .string();
  // The pane starts with a placeholder so that the options are set before the program runs:
  // without remain-on-exit, a program that ends at once would take its pane and exit status with
  // it.
  RunCommand(
      {"tmux", "-S", socket_, "-f", "/dev/null", "new-session", "-d", "-x", std::to_string(columns),
       "-y", std::to_string(rows), "-c", folder.string(), "sleep 600"},
      {}, false);
  Tmux({"set-option", "-g", "remain-on-exit", "on"});
  Tmux({"set-option", "-g", "status", "off"});
  Tmux({"set-option", "-g", "escape-time", "0"});
  // -k ends the placeholder. tmux gives this one string to a shell, so words in `command` with
  // special characters need ShellQuote.
  Tmux({"respawn-pane", "-k", "-c", folder.string(),
        "env LANG=C.UTF-8 LC_ALL=C.UTF-8 SDL_AUDIODRIVER=dummy " + command});
}

TmuxSession::~TmuxSession() {
  Tmux({"kill-server"});
  unlink(socket_.c_str());
}

// The exit status is dropped here, so to the callers a failed tmux command looks like empty
// output.
std::string TmuxSession::Tmux(std::vector<std::string> args) {
  args.insert(args.begin(), {"tmux", "-S", socket_});
  return RunCommand(args).output;
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

// With -l tmux looks up no key names: "Enter" is typed as five letters.
void TmuxSession::SendText(std::string_view text) { Tmux({"send-keys", "-l", std::string(text)}); }

void TmuxSession::Paste(std::string_view text) {
  RunCommand({"tmux", "-S", socket_, "load-buffer", "-b", "paste", "-"}, text);
  Tmux({"paste-buffer", "-p", "-d", "-b", "paste"});
}

void TmuxSession::Resize(int columns, int rows) {
  Tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string TmuxSession::Capture() { return Tmux({"capture-pane", "-p"}); }

// The capture has a line feed between rows, so text that wraps onto a second row is not found.
bool TmuxSession::WaitFor(std::string_view text, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Capture().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::optional<int> TmuxSession::WaitForExit(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string state = Tmux({"display-message", "-p", "#{pane_dead} #{pid} #{pane_dead_status}"});
    if (state.rfind("1 ", 0) == 0) {
      // In "1 4242 0" the search from index 2 finds the space at 6, so the status starts at 7.
      // With no status, a line feed stands there instead of a digit.
      size_t status_at = state.find(' ', 2) + 1;
      if (std::isdigit(static_cast<unsigned char>(state[status_at]))) {
        return std::stoi(state.substr(status_at));
      }
      // tmux 3.3 can see the pane's terminal close and then miss the program's SIGCHLD,
      // leaving it unreaped and the status empty; another SIGCHLD makes the server reap it.
      kill(std::stoi(state.substr(2)), SIGCHLD);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

int TmuxSession::ProgramPid() { return std::stoi(Tmux({"display-message", "-p", "#{pane_pid}"})); }

std::string TmuxSession::PaneFormat(const std::string& format) {
  std::string value = Tmux({"display-message", "-p", format});
  if (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

bool ReachMainMenu(TmuxSession& session) {
  if (!session.WaitFor("press ENTER to continue...")) return false;
  session.SendKeys({"Enter"});
  if (!session.WaitFor("Do you need instructions [y/n]?")) return false;
  session.SendKeys({"n"});
  return session.WaitFor("Q - Quit TUNEMILL 1.0");
}

bool OpenNoteEditor(TmuxSession& session, const std::string& name) {
  if (!ReachMainMenu(session)) return false;
  session.SendKeys({"B"});
  if (!session.WaitFor("Press ENTER to load \"notes\" from !!!!!!!!.NTZ")) return false;
  session.SendText(name);
  session.SendKeys({"Enter"});
  return session.WaitFor("COMMAND SUMMARY:");
}

int ProgramUnder(int pid) {
  std::vector<int> pids = {pid};
  // A breadth-first walk that starts with `pid` itself. The list grows while it is read, hence the
  // index: push_back would invalidate a range-for's iterators. A process that has gone by now adds
  // no children, as its files do not open.
  for (size_t i = 0; i < pids.size(); ++i) {
    const std::string proc = "/proc/" + std::to_string(pids[i]);
    std::ifstream comm(proc + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == "tunemill") return pids[i];
    std::ifstream children(proc + "/task/" + std::to_string(pids[i]) + "/children");
    for (int child; children >> child;) pids.push_back(child);
  }
  return 0;
}

std::string ScreenRow(const std::string& screen, int row) {
  std::istringstream lines(screen);
  std::string line;
  for (int i = 0; i < row; ++i) std::getline(lines, line);
  return line;
}
