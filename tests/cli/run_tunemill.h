#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

// Runs the real tunemill binary with arguments, without a shell or a terminal: standard
// input from /dev/null, standard output and error caught whole.
struct TunemillRun {
  int status;  // the exit status, or 128 + the signal
  std::string out;
  std::string err;
};

// `environment` entries ("NAME=value") are added to the test's own environment.
inline TunemillRun RunTunemill(const std::vector<std::string>& args,
                               const std::vector<std::string>& environment = {});

namespace run_tunemill_detail {

// A file, not a pipe: a big output cannot block the program while the test waits for it.
inline std::string TakeFile(int fd) {
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char buffer[65536];
  ssize_t count;
  while ((count = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, count);
  close(fd);
  return text;
}

inline int AnonymousFile() {
  char name[] = "/tmp/tunemill-run-XXXXXX";
  int fd = mkstemp(name);
  unlink(name);
  return fd;
}

}  // namespace run_tunemill_detail

inline TunemillRun RunTunemill(const std::vector<std::string>& args,
                               const std::vector<std::string>& environment) {
  using namespace run_tunemill_detail;
  std::string binary = TUNEMILL_BINARY;
  std::vector<char*> argv = {binary.data()};
  std::vector<std::string> arg_copies = args;
  for (std::string& arg : arg_copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_copies = environment;
  // The additions first: a name's first entry is the one that counts.
  std::vector<char*> envp;
  for (std::string& entry : env_copies) envp.push_back(entry.data());
  for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
  envp.push_back(nullptr);

  int out_fd = AnonymousFile();
  int err_fd = AnonymousFile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  pid_t pid = -1;
  int failed = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return {-1, "", "cannot start " + binary};
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), TakeFile(out_fd),
          TakeFile(err_fd)};
}
