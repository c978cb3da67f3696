#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Runs a command in a real terminal: a tmux pane of its own server, 80 x 25 unless told
// otherwise. The tests type keys into it and read the screen back.
class TmuxSession {
 public:
  TmuxSession(const std::string& command, const std::filesystem::path& folder, int columns = 80,
              int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Key names as tmux knows them: "Enter", "Escape", "Up", "F8", "C-a", ...
  void SendKeys(const std::vector<std::string>& keys);
  // Text typed as it stands.
  void SendText(std::string_view text);
  // Text pasted as a terminal pastes it: bracketed, when the program asked for that, and
  // with each line feed sent as CR.
  void Paste(std::string_view text);
  void Resize(int columns, int rows);
  // The visible screen, one line per row.
  std::string Capture();
  // Waits until the screen shows `text`; false on timeout.
  bool WaitFor(std::string_view text, int timeout_ms = 5000);
  // The program's exit status once it has ended, or nothing on timeout.
  std::optional<int> WaitForExit(int timeout_ms = 5000);
  // The process id of the program in the pane.
  int ProgramPid();
  // A tmux format expanded for the pane, such as "#{alternate_on} #{cursor_flag}".
  std::string PaneFormat(const std::string& format);

 private:
  std::string Tmux(std::vector<std::string> args);

  std::string socket_;
};

// Answers the start-up screen (ENTER) and the instructions question ("n"); true once the main
// menu shows.
bool ReachMainMenu(TmuxSession& session);
// From the start to the note editor with `name` loaded; true once the editor shows.
bool OpenNoteEditor(TmuxSession& session, const std::string& name);
// Row `row` (from 1) of a captured screen.
std::string ScreenRow(const std::string& screen, int row);

// The process of the program among the descendants of `pid` (the pane's shell), or 0.
int ProgramUnder(int pid);

// Runs argv without a shell; gives the exit status and standard output.
struct CommandResult {
  int status;
  std::string output;
};
CommandResult RunCommand(const std::vector<std::string>& argv, std::string_view input = {},
                         bool capture_output = true);

// Quotes a word for the shell command line tmux runs.
std::string ShellQuote(std::string_view word);
